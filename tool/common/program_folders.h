// The folders derived from where the program lies. Paths use "/" and carry no trailing
// separator unless said; "cut before the last separator" is plain text work, so a folder may be
// empty (the root, or nothing when a path has no separator at all).
//
// Two layouts. Run from a build tree, or with TESSALY_HOME set, everything lies in the program
// folder as on the original platform. Installed under a prefix (<prefix>/bin/tessaly beside
// <prefix>/share/tessaly/), what ships is read-only under the prefix and what the engineer fills
// or the program writes lies in the user's own folders: the INI files under
// $XDG_CONFIG_HOME/tessaly, the rest under $XDG_DATA_HOME/tessaly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

// The default analysis folder's name, in the user folder of the layout.
inline constexpr const char* kDefaultAnalysisFolderName = "qzlogdownload";

struct SProgramLayout {
  bool installed = false;
  std::string programFolder;   // package/, 产品单页/ and bin/ (the engineer's external programs)
  std::string configFolder;    // PATHCONFIG.INI and UPGRADEVER.INI
  std::string baselineFolder;  // the baseline version folders (the folder that holds the program folder)
  std::string helperFolder;    // the program's own helpers, such as the unpacker
  std::string shareFolder;     // what ships read-only; empty outside an installed prefix
  std::string userFolder;      // where default download and analysis folders are made
};

// The text before the last "/" of a path; empty when there is none.
std::string CutBeforeLastSeparator(std::string_view path);
// The program's own file, from /proc/self/exe; empty when it cannot be read.
std::string ExecutablePath();
// The layout for a program file, from TESSALY_HOME, HOME and the XDG variables.
SProgramLayout ResolveProgramLayout(const std::string& program_file);
// The layout of this process.
SProgramLayout GetProgramLayout();
// The folders of an installed program that the user's account must hold, made when missing;
// the shipped INI files are copied in where the user has none yet. Nothing to do outside an
// installed prefix. Returns one line per folder or file that could not be made.
std::vector<std::string> PrepareUserFolders(const SProgramLayout& layout);

// TESSALY_HOME when set (trailing separators dropped), else the executable's folder; the
// per-user data folder of an installed program.
std::string GetProgramFolder();
// The folder that holds the program folder (installed: the per-user baseline folder).
std::string GetExeParentFolder();
// Program folder + "/package/" (with the trailing separator).
std::string GetPackageFolder();
// The folder of PATHCONFIG.INI and UPGRADEVER.INI.
std::string GetConfigFolder();
// The folder of the program's own helper programs: program folder + "/bin", or the prefix's.
std::string GetHelperFolder();
// The user's home folder: $HOME, else the password database's entry.
std::string HomeFolder();
// folder + "/" + name, keeping an empty folder as the root.
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace tessaly
