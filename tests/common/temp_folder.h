// A fresh folder under the system's temporary folder, removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class CTempFolder {
 public:
  // mkdtemp overwrites the six X's in place, so it needs a writable buffer. On failure the path
  // stays empty, which callers can test through Path().
  CTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-common-XXXXXX").string();
    if (::mkdtemp(pattern.data())) m_path = pattern;
  }
  // The error_code form reports failure without throwing, as a destructor must not throw.
  ~CTempFolder() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  // A copy would remove the folder while the other object still uses it.
  CTempFolder(const CTempFolder&) = delete;
  CTempFolder& operator=(const CTempFolder&) = delete;
  const std::string& Path() const { return m_path; }
  std::string Join(const std::string& name) const { return m_path + "/" + name; }
  // Missing parent folders are created, so a name may contain subfolders; an existing file is
  // replaced.
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = Join(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string m_path;
};
