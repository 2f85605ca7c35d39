// A folder to unpack into that nothing else has written: made empty beside the target, and put in
// its place only once the unpack has succeeded; otherwise removed with all it holds.
#pragma once

#include <string>

namespace unpack {

class CFreshFolder {
 public:
  // Makes "<target>.part-XXXXXX"; Path() is empty when it cannot be made (errno tells why).
  explicit CFreshFolder(std::string target);
  ~CFreshFolder();
  CFreshFolder(const CFreshFolder&) = delete;
  CFreshFolder& operator=(const CFreshFolder&) = delete;

  const std::string& Path() const { return m_strPath; }

  // The fresh folder becomes the target; of an earlier target only the plain files at its top
  // that the new tree lacks (an analyser's report, a summary's text) stay, the rest (links
  // included, never followed) goes. A target that is not a plain folder is refused. False with
  // a message when the fresh folder could not be put in place.
  bool PutInPlace(std::string& message);

 private:
  std::string m_strTarget;
  std::string m_strPath;
};

}  // namespace unpack
