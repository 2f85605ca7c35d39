/*
 * Checks how the program finds its folders, how a baseline's package list is verified against the
 * files on disk, and how a folder is listed. The folder tests steer the code through environment
 * variables, which belong to the whole process, so each test or scope has to restore what it set.
 * The layout worked out from the executable's path feeds the step that prepares the user's
 * folders, and the settings are loaded only after that. The package tests first build the paths of
 * a baseline, then write files there and run the check that fills in the count and the names.
 */
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <utility>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/dir_list.h"
#include "common/packages.h"
#include "common/program_folders.h"
#include "common/tool_settings.h"
#include "temp_folder.h"

namespace {

using Names = std::vector<std::string>;

// Cutting twice must give the parent: "/opt/Tools/Tessaly" becomes "/opt/Tools", then "/opt". A
// file in the root and a bare name both give an empty string, and cutting an empty string leaves
// it empty.
TEST(ProgramFolders, CutsOnSamplePaths) {
  const struct {
    std::string program_file, folder, parent;
  } cases[] = {
      {"/opt/Tools/Tessaly", "/opt/Tools", "/opt"},
      {"/Tools/Tessaly", "/Tools", ""},
      {"/Tessaly", "", ""},
      {"Tessaly", "", ""},
  };
  for (const auto& c : cases) {
    const std::string folder = tessaly::CutBeforeLastSeparator(c.program_file);
    EXPECT_EQ(folder, c.folder) << c.program_file;
    EXPECT_EQ(tessaly::CutBeforeLastSeparator(folder), c.parent) << c.program_file;
  }
  // An empty folder stands for the root, so joining puts back the slash that cutting "/Tessaly"
  // took away.
  EXPECT_EQ(tessaly::JoinPath("", "A_B"), "/A_B");
}

TEST(ProgramFolders, ExecutableFolderOrTessalyHome) {
  ::unsetenv("TESSALY_HOME");
  // With the variable unset the answer depends on where this test binary lies, so the expected
  // folder is computed instead of written out.
  const std::string exe = tessaly::ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(tessaly::GetProgramFolder(), tessaly::CutBeforeLastSeparator(exe));

  ::setenv("TESSALY_HOME", "/srv/tessaly/bin/", 1);
  EXPECT_EQ(tessaly::GetProgramFolder(), "/srv/tessaly/bin");
  // The trailing slash has to go before the cut: cutting "/srv/tessaly/bin/" as it stands would
  // only give "/srv/tessaly/bin", not the parent.
  EXPECT_EQ(tessaly::GetExeParentFolder(), "/srv/tessaly");
  EXPECT_EQ(tessaly::GetPackageFolder(), "/srv/tessaly/bin/package/");
  ::unsetenv("TESSALY_HOME");
}

// Sets variables for one scope and puts the old values back.
class CEnvironment {
 public:
  // A null value unsets the variable. Name each variable once: the old values go back in list
  // order, so a repeated name would end up with the first value set here.
  CEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      // The old value is copied because the pointer from getenv may no longer hold once setenv
      // changes the same variable.
      m_old.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      if (value) ::setenv(name, value, 1); else ::unsetenv(name);
    }
  }
  ~CEnvironment() {
    for (const auto& [name, value] : m_old) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1); else ::unsetenv(name.c_str());
    }
  }
 private:
  // An empty optional means the variable was unset, which is not the same as set to an empty
  // string.
  std::vector<std::pair<std::string, std::optional<std::string>>> m_old;
};

TEST(ProgramFolders, InstalledPrefixGivesTheUsersFolders) {
  CTempFolder prefix;
  prefix.Write("share/tessaly/PATHCONFIG.INI", "[SOFTVERSION]\r\nversion=shipped\r\n");
  prefix.Write("share/tessaly/UPGRADEVER.INI", "[TOTAL_VERA]\r\nnum=0\r\n");
  // Only the path matters: no file is created at bin/tessaly. The prefix counts as installed
  // through the share/tessaly folder next to bin.
  const std::string exe = prefix.Join("bin/tessaly");
  {
    // The slash at the end of "/cfg/" must not be doubled in the result, and the unset data
    // variable must fall back to .local/share under HOME.
    CEnvironment env{{"TESSALY_HOME", nullptr}, {"HOME", "/home/eng"}, {"XDG_CONFIG_HOME", "/cfg/"},
                     {"XDG_DATA_HOME", nullptr}};
    const tessaly::SProgramLayout l = tessaly::ResolveProgramLayout(exe);
    EXPECT_TRUE(l.installed);
    EXPECT_EQ(l.programFolder, "/home/eng/.local/share/tessaly");
    EXPECT_EQ(l.configFolder, "/cfg/tessaly");
    EXPECT_EQ(l.baselineFolder, "/home/eng/.local/share/tessaly/baseline");
    EXPECT_EQ(l.helperFolder, prefix.Join("lib/tessaly/bin"));
    EXPECT_EQ(l.shareFolder, prefix.Join("share/tessaly"));
    EXPECT_EQ(l.userFolder, l.programFolder);
  }
  {  // A relative XDG value is no XDG folder.
    CEnvironment env{{"TESSALY_HOME", nullptr}, {"HOME", "/home/eng"}, {"XDG_CONFIG_HOME", "cfg"}};
    EXPECT_EQ(tessaly::ResolveProgramLayout(exe).configFolder, "/home/eng/.config/tessaly");
  }
  // Each case breaks one condition of an installed layout, so everything is placed around the
  // program folder instead. In the second case the shipped files exist, but the executable's
  // folder is not named bin.
  const struct {
    const char* what;
    std::string exe;
    const char* tessaly_home;
    std::string program_folder;
  } beside[] = {
      {"TESSALY_HOME wins", exe, "/srv/t/", "/srv/t"},
      {"not in a bin folder", prefix.Join("share/tessaly/tessaly"), nullptr, prefix.Join("share/tessaly")},
      {"no share folder", "/opt/none/bin/tessaly", nullptr, "/opt/none/bin"},
  };
  for (const auto& c : beside) {
    CEnvironment env{{"TESSALY_HOME", c.tessaly_home}, {"HOME", "/home/eng"}};
    const tessaly::SProgramLayout l = tessaly::ResolveProgramLayout(c.exe);
    EXPECT_FALSE(l.installed) << c.what;
    EXPECT_EQ(l.programFolder, c.program_folder) << c.what;
    EXPECT_EQ(l.configFolder, c.program_folder) << c.what;
    // Here the baseline folder is the parent of the program folder, so "/srv/t/" gives "/srv".
    EXPECT_EQ(l.baselineFolder, tessaly::CutBeforeLastSeparator(c.program_folder)) << c.what;
    EXPECT_EQ(l.helperFolder, c.program_folder + "/bin") << c.what;
    EXPECT_EQ(l.userFolder, "/home/eng") << c.what;
    EXPECT_TRUE(tessaly::PrepareUserFolders(l).empty()) << c.what;
  }

  // First start: folders made, shipped files copied; the settings come from the user's copy.
  CTempFolder user;
  // The c_str() pointers come from temporaries that live until this declaration ends. That is long
  // enough, because setenv copies the text.
  CEnvironment env{{"TESSALY_HOME", nullptr}, {"XDG_CONFIG_HOME", user.Join("cfg").c_str()},
                   {"XDG_DATA_HOME", user.Join("data").c_str()}};
  const tessaly::SProgramLayout l = tessaly::ResolveProgramLayout(exe);
  // Written before the folders are prepared, and different from the shipped file: that one has
  // num=0 and would give no names, so finding "mine" below proves it was not copied over.
  user.Write("cfg/tessaly/UPGRADEVER.INI", "[TOTAL_VERA]\r\nnum=1\r\n[VER_NAMEA]\r\nv1=mine\r\n");
  EXPECT_TRUE(tessaly::PrepareUserFolders(l).empty());
  for (const char* sub : {"package", "产品单页", "bin", "baseline", "qzlogdownload"})
    EXPECT_TRUE(std::filesystem::is_directory(user.Join("data/tessaly/") + sub)) << sub;
  EXPECT_EQ(CTempFolder::Read(user.Join("cfg/tessaly/PATHCONFIG.INI")), "[SOFTVERSION]\r\nversion=shipped\r\n");
  tessaly::SToolSettings settings;
  ASSERT_TRUE(tessaly::LoadToolSettings(settings, l));
  EXPECT_EQ(settings.m_strSoftVersion, "shipped");
  EXPECT_EQ(settings.m_arrVerNameA, Names{"mine"});  // the user's own file is kept
  EXPECT_EQ(settings.m_strPathConfig, user.Join("cfg/tessaly/PATHCONFIG.INI"));
  EXPECT_EQ(settings.m_strDefaultLogFolder, user.Join("data/tessaly/新建文件夹"));
  EXPECT_EQ(settings.m_strDefaultAnalysisFolder, user.Join("data/tessaly/qzlogdownload"));
  EXPECT_EQ(settings.m_strAnalyserPath, user.Join("data/tessaly/bin/KeldosAnalysisTool.exe"));

  // A user folder that cannot be made is reported, the rest still made.
  CTempFolder blocked;
  // A regular file in the folder's place stops directories from being made under it even for root,
  // which permission bits would not.
  blocked.Write("data", "a file where the folder belongs");
  // This nests inside env and is destroyed first, so it puts back the values env had set before
  // env restores the original ones.
  CEnvironment env2{{"XDG_DATA_HOME", blocked.Join("data").c_str()}, {"XDG_CONFIG_HOME", blocked.Join("cfg").c_str()}};
  const auto failures = tessaly::PrepareUserFolders(tessaly::ResolveProgramLayout(exe));
  EXPECT_FALSE(failures.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(blocked.Join("cfg/tessaly/PATHCONFIG.INI")));
}

TEST(Packages, FixedNamesAndBaselinePaths) {
  EXPECT_EQ(tessaly::ClearSystemPackageName(), "keldos-201312171001-C-Clear_system-R7.bin");
  EXPECT_EQ(tessaly::ScanPackageName(), "keldos-201508261907-SCAN_DEV-suse_x64-91X.bin");
  // This step only builds paths, so "/base" need not exist. The count and the names stay empty
  // until the check runs.
  const tessaly::SBaselineSet set = tessaly::GetBaselineComIniPath("/base", "A_B");
  EXPECT_EQ(set.m_strFolder, "/base/A_B");
  EXPECT_EQ(set.m_strComIni, "/base/A_B/COM.ini");
  EXPECT_EQ(set.m_strPackageDir, "/base/A_B/ALLPAG/");
  EXPECT_EQ(set.m_nPackageCount, 0);
  EXPECT_TRUE(set.m_arrPackages.empty());
}

TEST(Packages, CheckBaselinePackages) {
  const struct {
    const char* what;
    const char* com_ini;  // null: no COM.ini
    Names files;          // present in ALLPAG
    bool ok;
    std::string error;
    // The count as COM.ini states it, kept even when the check fails: the last case reports
    // 2147483647 with a single name.
    int count;
    // The names accepted before the first failure. With a.bin present and c.bin missing, only
    // a.bin is listed.
    Names names;
  } cases[] = {
      {"all present", "[TOTALNUM]\r\nnum=2\r\n[PAG1]\r\nname=a.bin\r\n[PAG2]\r\nname=b.bin\r\n", {"a.bin", "b.bin"},
       true, "", 2, {"a.bin", "b.bin"}},
      {"no COM.ini", nullptr, {}, false, "所选基线版本不存在基线包配置文件\r\n", 0, {}},
      {"count 0", "[TOTALNUM]\r\nnum=0\r\n", {}, false, "所选基线版本基线包数量为0\r\n", 0, {}},
      {"count under the swapped names", "[num]\r\nTOTALNUM=2\r\n", {}, false, "所选基线版本基线包数量为0\r\n", 0, {}},
      {"section missing", "[TOTALNUM]\r\nnum=2\r\n[PAG1]\r\nname=a.bin\r\n", {"a.bin"}, false,
       "所选基线版本基线包数量不完整\r\n", 2, {"a.bin"}},
      {"file missing", "[TOTALNUM]\r\nnum=2\r\n[PAG1]\r\nname=a.bin\r\n[PAG2]\r\nname=c.bin\r\n", {"a.bin"}, false,
       "所选基线版本基线包文件不存在：c.bin\r\n", 2, {"a.bin"}},
      {"name leaving the folder", "[TOTALNUM]\r\nnum=1\r\n[PAG1]\r\nname=../COM.ini\r\n", {}, false,
       "所选基线版本基线包文件不存在：../COM.ini\r\n", 1, {}},
      {"package that is a pipe", "[TOTALNUM]\r\nnum=1\r\n[PAG1]\r\nname=p.bin\r\n", {}, false,
       "所选基线版本基线包文件不存在：p.bin\r\n", 1, {}},
      {"huge count stops at the first gap", "[TOTALNUM]\r\nnum=2147483647\r\n[PAG1]\r\nname=a.bin\r\n", {"a.bin"},
       false, "所选基线版本基线包数量不完整\r\n", 2147483647, {"a.bin"}},
  };
  for (const auto& c : cases) {
    CTempFolder base;
    tessaly::SBaselineSet set = tessaly::GetBaselineComIniPath(base.Path(), "A_B");
    // For the name "../COM.ini" this makes ALLPAG/../COM.ini a file that really exists, so the
    // refusal must come from the name itself.
    if (c.com_ini) base.Write("A_B/COM.ini", c.com_ini);
    for (const std::string& f : c.files) base.Write("A_B/ALLPAG/" + f, "pkg");
    // The folder is needed even in cases without package files, because the pipe is created in it.
    std::filesystem::create_directories(base.Join("A_B/ALLPAG"));
    ::mkfifo(base.Join("A_B/ALLPAG/p.bin").c_str(), 0600);
    // Old contents in both outputs show that the check clears them itself, on failure as well as
    // on success.
    set.m_arrPackages = {"stale"};
    std::string error = "stale";
    EXPECT_EQ(tessaly::CheckBaselinePackages(error, set), c.ok) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_EQ(set.m_nPackageCount, c.count) << c.what;
    EXPECT_EQ(set.m_arrPackages, c.names) << c.what;
  }
}

// A package list of many entries is read once, not again for every entry: it ends in seconds
// where a scan per entry would keep the page busy for many minutes.
TEST(Packages, LongPackageListIsReadInOnePass) {
  constexpr int kCount = 60000;
  std::string ini = "[TOTALNUM]\r\nnum=" + std::to_string(kCount) + "\r\n";
  for (int k = 1; k <= kCount; ++k) ini += "[PAG" + std::to_string(k) + "]\r\nname=p.bin\r\n";
  CTempFolder base;
  base.Write("A_B/COM.ini", ini);
  // One file serves all 60000 entries. Repeated names are not merged, so the list must still reach
  // the full count.
  base.Write("A_B/ALLPAG/p.bin", "pkg");
  tessaly::SBaselineSet set = tessaly::GetBaselineComIniPath(base.Path(), "A_B");
  std::string error;
  EXPECT_TRUE(tessaly::CheckBaselinePackages(error, set)) << error;
  EXPECT_EQ(set.m_arrPackages.size(), static_cast<size_t>(kCount));
}

TEST(DirList, SortsWithoutCaseAndFilters) {
  CTempFolder dir;
  for (const char* f : {"b.bin", "A.BIN", "c.txt", "a.bin", "_x.bin"}) dir.Write(f, "x");
  std::filesystem::create_directory(dir.Join("Dfolder.bin"));
  ASSERT_EQ(::mkfifo(dir.Join("pipe.bin").c_str(), 0600), 0);  // listed, but no file to read
  auto names = [](const std::vector<tessaly::SDirEntry>& entries) {
    Names out;
    for (const auto& e : entries) out.push_back(e.m_strName);
    return out;
  };
  // Names equal but for case still need a fixed order, here A.BIN before a.bin. "_x.bin" comes
  // last because '_' (0x5F) sorts after the capitals, 'P' (0x50) among them; folding to small
  // letters would put it first.
  EXPECT_EQ(names(tessaly::ListFolder(dir.Path())),
            (Names{"A.BIN", "a.bin", "b.bin", "c.txt", "Dfolder.bin", "pipe.bin", "_x.bin"}));
  EXPECT_EQ(names(tessaly::ListFolder(dir.Path(), tessaly::EDirFilter::Files)),
            (Names{"A.BIN", "a.bin", "b.bin", "c.txt", "_x.bin"}));
  // With an extension given, folders and pipes drop out although their names end in .bin, and
  // A.BIN matches regardless of case.
  EXPECT_EQ(names(tessaly::ListFolder(dir.Path(), tessaly::EDirFilter::All, ".bin")),
            (Names{"A.BIN", "a.bin", "b.bin", "_x.bin"}));
  EXPECT_EQ(names(tessaly::ListFolder(dir.Path(), tessaly::EDirFilter::Folders)), (Names{"Dfolder.bin"}));
  EXPECT_TRUE(tessaly::ListFolder(dir.Join("none")).empty());
}

}  // namespace
