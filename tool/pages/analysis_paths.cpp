#include "pages/analysis_paths.h"

#include <string_view>

#include "common/dir_list.h"

namespace {

// Every occurrence of from in text, as the Windows tool's string replacement does.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains from is not
  // replaced again. from must not be empty, since an empty string is found at every position and
  // the loop would not end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Folds ASCII letters only, whatever the locale, so the bytes of multibyte characters stay as they
// are.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool IsTarTar(const std::string& name) { return name.find("tar.gz.tar") != std::string::npos; }

// The device's name: the archive's file name without its last ".tar.gz"; empty when that leaves
// no name of a folder of its own.
std::string DeviceNameOf(const std::string& archiveName) {
  const size_t at = archiveName.rfind(".tar.gz");
  if (at == std::string::npos) return {};
  const std::string name = archiveName.substr(0, at);
  return name == "." || name == ".." ? std::string() : name;
}

bool IsMkdtempSuffix(std::string_view text) {
  if (text.size() != 6) return false;
  for (char c : text) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The longer ending is tested first: replacing just "tar.gz" in "a.tar.gz.tar" would leave
// "a.txt.tar".
std::string ReportNameOf(const std::string& archiveName) {
  return IsTarTar(archiveName) ? ReplaceAll(archiveName, "tar.gz.tar", "txt") : ReplaceAll(archiveName, "tar.gz", "txt");
}

std::string ReportPathOf(const std::string& archivePath) {
  const std::string folder = DeviceFolderOf(archivePath);
  return folder.empty() ? std::string() : folder + "/" + ReportNameOf(FileNameOf(archivePath));
}

std::string DeviceFolderOf(const std::string& archivePath) {
  const std::string name = DeviceNameOf(FileNameOf(archivePath));
  return name.empty() ? std::string() : FolderOf(archivePath) + name;
}

bool IsPartialUnpackOf(const std::string& deviceFolder, const std::string& entryName) {
  const std::string head = FileNameOf(deviceFolder) + ".part-";
  return entryName.size() == head.size() + 6 && entryName.compare(0, head.size(), head) == 0 &&
         IsMkdtempSuffix(std::string_view(entryName).substr(head.size()));
}

std::string ResultFolderName(std::time_t time) {
  std::tm local{};
  if (!localtime_r(&time, &local)) return {};
  char buf[64];
  const size_t n = std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S_Dirode_Result", &local);
  return std::string(buf, n);
}

std::vector<std::string> LogFilesOf(const std::string& folder) {
  std::vector<std::string> names;
  for (const tessaly::SDirEntry& e : tessaly::ListFolder(folder, tessaly::EDirFilter::Files)) {
    if (e.m_strName.find(".tar.gz") != std::string::npos) names.push_back(e.m_strName);
  }
  return names;
}

std::string FullPathOf(const std::string& entry, const std::string& folder) {
  return entry.find('/') != std::string::npos ? entry : folder + "/" + entry;
}

bool TakesDroppedPath(const std::vector<std::string>& entries, const std::string& folder, const std::string& path) {
  if (path.find("tar.gz") == std::string::npos) return false;
  // Entries may be bare names or full paths. The second comparison matters when both the entry and
  // the dropped path are bare names.
  for (const std::string& e : entries) {
    if (EqualNoCase(FullPathOf(e, folder), path) || EqualNoCase(e, path)) return false;
  }
  return true;
}
