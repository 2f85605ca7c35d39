#include "common/program_folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

namespace tessaly {
namespace {

namespace fs = std::filesystem;

// Where the install rules put the program's parts, relative to the prefix.
constexpr const char* kBinFolder = "bin";
constexpr const char* kShareFolder = "share/tessaly";
constexpr const char* kHelperFolder = "lib/tessaly/bin";
constexpr const char* kShippedIniFiles[] = {"PATHCONFIG.INI", "UPGRADEVER.INI"};
// The log-analysis page's default folder among them: it lists archives from there before any
// download, so it is there from the first start on (the log-download page makes its own folder).
constexpr const char* kUserSubFolders[] = {"package", "产品单页", "bin", kDefaultAnalysisFolderName};

// Stops at one character, so "/" stays the root instead of becoming empty; "/data//" becomes
// "/data".
std::string WithoutTrailingSeparators(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// An XDG base folder: the variable when it holds an absolute path, else home + fallback.
std::string XdgFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value && *value == '/') return WithoutTrailingSeparators(value);
  return JoinPath(HomeFolder(), fallback);
}

// With the error_code overload, a path that is missing or cannot be examined reads as false
// instead of throwing.
bool IsFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

}  // namespace

std::string CutBeforeLastSeparator(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string ExecutablePath() {
  std::vector<char> buf(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink writes no terminator and cuts silently, so a result that fills all 4096 bytes may be
  // incomplete and is dropped like a failure.
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return {};
  return std::string(buf.data(), static_cast<size_t>(n));
}

SProgramLayout ResolveProgramLayout(const std::string& program_file) {
  SProgramLayout layout;
  const char* home = std::getenv("TESSALY_HOME");
  const std::string exe_folder = CutBeforeLastSeparator(program_file);
  const std::string prefix = CutBeforeLastSeparator(exe_folder);
  // For /usr/bin/tessaly the folder is /usr/bin, the prefix /usr and the rest "bin". The size test
  // must come first: for a bare file name both strings are empty and substr(1) would throw.
  const bool in_bin = exe_folder.size() > prefix.size() && exe_folder.substr(prefix.size() + 1) == kBinFolder;
  const std::string share = JoinPath(prefix, kShareFolder);
  // A non-empty TESSALY_HOME rules out the installed layout even under a prefix; an empty one
  // counts as unset.
  if (!(home && *home) && in_bin && IsFolder(share)) {
    const std::string data = JoinPath(XdgFolder("XDG_DATA_HOME", ".local/share"), "tessaly");
    layout.installed = true;
    layout.programFolder = data;
    layout.configFolder = JoinPath(XdgFolder("XDG_CONFIG_HOME", ".config"), "tessaly");
    layout.baselineFolder = JoinPath(data, "baseline");
    layout.helperFolder = JoinPath(prefix, kHelperFolder);
    layout.shareFolder = share;
    layout.userFolder = data;
    return layout;
  }
  if (home && *home) {
    // Unlike WithoutTrailingSeparators this may end up empty: "/" becomes "", from which JoinPath
    // makes "/bin" for the helpers.
    std::string folder = home;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    layout.programFolder = folder;
  } else {
    layout.programFolder = exe_folder;
  }
  layout.configFolder = layout.programFolder;
  layout.baselineFolder = CutBeforeLastSeparator(layout.programFolder);
  layout.helperFolder = JoinPath(layout.programFolder, "bin");
  layout.userFolder = HomeFolder();
  return layout;
}

SProgramLayout GetProgramLayout() { return ResolveProgramLayout(ExecutablePath()); }

std::vector<std::string> PrepareUserFolders(const SProgramLayout& layout) {
  std::vector<std::string> failures;
  if (!layout.installed) return failures;
  auto make = [&failures](const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Judged by whether the folder is there afterwards; ec only supplies the wording.
    if (!IsFolder(folder)) failures.push_back(folder + ": " + (ec ? ec.message() : "not a folder"));
  };
  make(layout.configFolder);
  make(layout.programFolder);
  for (const char* sub : kUserSubFolders) make(JoinPath(layout.programFolder, sub));
  make(layout.baselineFolder);
  for (const char* name : kShippedIniFiles) {
    const std::string shipped = JoinPath(layout.shareFolder, name);
    const std::string own = JoinPath(layout.configFolder, name);
    std::error_code ec;
    // symlink_status does not follow links, so even a dangling link of the user's counts as
    // present and is left alone. A file that does not ship is passed over without a report.
    if (!fs::is_regular_file(shipped, ec) || fs::exists(fs::symlink_status(own, ec))) continue;
    // The copy is the user's to edit, whatever the mode of the shipped file.
    fs::copy_file(shipped, own, fs::copy_options::skip_existing, ec);
    if (!ec) fs::permissions(own, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
    if (ec) failures.push_back(own + ": " + ec.message());
  }
  return failures;
}

std::string GetProgramFolder() { return GetProgramLayout().programFolder; }

std::string GetExeParentFolder() { return GetProgramLayout().baselineFolder; }

std::string GetPackageFolder() { return GetProgramFolder() + "/package/"; }

std::string GetConfigFolder() { return GetProgramLayout().configFolder; }

std::string GetHelperFolder() { return GetProgramLayout().helperFolder; }

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  // The strings of pw lie in buf, so pw_dir is copied into the returned string before buf goes
  // away.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  out += '/';
  out += name;
  return out;
}

}  // namespace tessaly
