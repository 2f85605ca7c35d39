// A folder to unpack into that nothing else has written: made empty beside the target, and put in
// its place only once the unpack has succeeded; otherwise removed with all it holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace unpack {

// The plain file an unpack leaves at the top of the tree it puts in place: only a folder that
// holds it is an earlier unpack, which a later one may replace.
inline constexpr std::string_view kUnpackMark = ".ostrell-unpack";

// Empty when an unpack may take the target's place: nothing is there, or a folder of an earlier
// unpack, or a folder holding nothing but its own "<name>.txt" (the report or summary text the
// log-analysis page leaves there, kept in newTree when given, so newTree must lack it). Otherwise
// why not, naming the target.
std::string TargetRefusal(const std::string& target, const std::string& newTree = {});

class CFreshFolder {
 public:
  // Makes "<target>.part-XXXXXX" (six letters or digits; the target without trailing
  // separators), and the folders above it that are missing, as the umask leaves a new folder;
  // Path() is empty when it cannot be made (errno tells why).
  explicit CFreshFolder(std::string target);
  ~CFreshFolder();
  CFreshFolder(const CFreshFolder&) = delete;
  CFreshFolder& operator=(const CFreshFolder&) = delete;

  const std::string& Path() const { return m_strPath; }

  // The fresh folder, marked, becomes the target; of an earlier target only the plain files at
  // its top that the new tree lacks (an analyser's report, a summary's text) stay, the rest
  // (links included, never followed) goes. A target TargetRefusal refuses stays as it is. False
  // with a message when the fresh folder could not be put in place.
  bool PutInPlace(std::string& message);

 private:
  std::string m_strTarget;
  std::string m_strPath;
  // The folders above the target this made, outermost first: they go again, when empty, unless
  // the unpack took the target's place.
  std::vector<std::string> m_arrMadeParents;
};

}  // namespace unpack
