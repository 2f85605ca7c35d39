// The one directory enumerator: names come back sorted, so every list the program shows is stable.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

enum class EDirFilter { All, Files, Folders };

struct SDirEntry {
  std::string m_strName;  // the name inside the folder, no path
  bool m_bFolder = false;
};

// The entries of folder, sorted by name with ASCII letters folded to upper case (then byte order);
// extension (".bin") keeps only files whose name ends with it, any case. Files are regular files
// only. Unreadable: empty.
std::vector<SDirEntry> ListFolder(const std::string& folder, EDirFilter filter = EDirFilter::All,
                                  std::string_view extension = {});

// A regular file (through links): what the program reads as a file. A pipe, a device or a folder
// under the name is none, so reading never blocks on one.
bool IsRegularFile(const std::string& path);

// The ordering ListFolder uses.
bool DirNameLess(std::string_view a, std::string_view b);

}  // namespace tessaly
