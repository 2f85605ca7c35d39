/*
 * Lists one folder, without its subfolders, as entries filtered by kind and extension and sorted
 * by DirNameLess. File system errors never throw here: a folder that can't be opened gives an
 * empty list, and an error midway ends the list with what was read so far.
 */
#include "common/dir_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tessaly {
namespace {

// Folds ASCII letters only, so the bytes of multi-byte characters pass unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithNoCase(std::string_view s, std::string_view tail) {
  // Keeps the subtraction below from wrapping around.
  if (s.size() < tail.size()) return false;
  s = s.substr(s.size() - tail.size());
  for (size_t i = 0; i < tail.size(); ++i)
    if (Lower(s[i]) != Lower(tail[i])) return false;
  return true;
}

// Upper-case folding, as NTFS orders names ("_x" after "Z").
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// A failed query counts as false; a symbolic link is judged by its target.
bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

bool DirNameLess(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII.
    const unsigned char x = static_cast<unsigned char>(Upper(a[i])), y = static_cast<unsigned char>(Upper(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  // Names that differ only in case still get a fixed order, "A" before "a".
  return a < b;
}

std::vector<SDirEntry> ListFolder(const std::string& folder, EDirFilter filter, std::string_view extension) {
  namespace fs = std::filesystem;
  std::vector<SDirEntry> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // Kept apart from `ec`, so an entry whose kind can't be read doesn't end the loop.
    std::error_code kind_ec;
    const bool is_folder = it->is_directory(kind_ec);
    const bool is_file = it->is_regular_file(kind_ec);
    SDirEntry entry{it->path().filename().string(), is_folder};
    if (filter == EDirFilter::Files && !is_file) continue;
    if (filter == EDirFilter::Folders && !is_folder) continue;
    // An extension also drops folders, whatever the filter.
    if (!extension.empty() && (!is_file || !EndsWithNoCase(entry.m_strName, extension))) continue;
    out.push_back(std::move(entry));
  }
  std::sort(out.begin(), out.end(),
            [](const SDirEntry& a, const SDirEntry& b) { return DirNameLess(a.m_strName, b.m_strName); });
  return out;
}

}  // namespace tessaly
