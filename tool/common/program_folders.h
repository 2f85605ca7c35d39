// The folders derived from where the program lies. Paths use "/" and carry no trailing
// separator unless said; "cut before the last separator" is plain text work, so a folder may be
// empty (the root, or nothing when a path has no separator at all).
#pragma once

#include <string>
#include <string_view>

namespace tessaly {

// The text before the last "/" of a path; empty when there is none.
std::string CutBeforeLastSeparator(std::string_view path);
// The program's own file, from /proc/self/exe; empty when it cannot be read.
std::string ExecutablePath();
// TESSALY_HOME when set (trailing separators dropped), else the executable's folder.
std::string GetProgramFolder();
// The folder that holds the program folder.
std::string GetExeParentFolder();
// Program folder + "/package/" (with the trailing separator).
std::string GetPackageFolder();
// The user's home folder: $HOME, else the password database's entry.
std::string HomeFolder();
// folder + "/" + name, keeping an empty folder as the root.
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace tessaly
