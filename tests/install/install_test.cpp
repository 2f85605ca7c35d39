// The tree as cmake --install lays it out (into a folder of this test's own, by DESTDIR): the
// library used by programs of other projects through pkg-config and through its CMake package,
// and the installed program started from the prefix with nothing telling it where its folders are.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "child.h"
#include "fixtures/sim_process.h"
#include "package_manager.h"
#include "gtest/gtest.h"

namespace {

namespace fs = std::filesystem;
using install_test::CChild;
using install_test::Environment;
using install_test::InheritedEnvironment;
using install_test::PackageManagerHolder;
using install_test::ReadFile;
using install_test::RunProgram;
using install_test::WaitForPackageManager;

// Not the build's own prefix, so that nothing can be found by chance where the build put it.
constexpr const char* kPrefix = "/opt/tessaly-test";
// How long a check that reads the machine's package database waits for another program's
// install or purge to end before it says that it could not check.
constexpr std::chrono::seconds kPackageManagerWait{120};

#ifndef HELPERS
// With no helpers configured, Words(HELPERS) is empty and the loops over it check nothing.
#define HELPERS ""
#endif

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so it gets one more look after the last pause even
  // if the limit has passed by then.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Every file and folder below a root, with its size and change time.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat st {};
    // lstat describes a symbolic link itself and not its target. An entry that vanished after it
    // was listed is left out.
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    // A 10-byte file changed at 5 s and 7 ns gives "10/5.7". The nanoseconds are not padded, which
    // is enough because the texts are only compared for equality.
    out[fs::relative(it->path(), root).string()] =
        std::to_string(st.st_size) + "/" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  return out;
}

// One installation serves the whole suite: SetUpTestSuite makes it, SetUp refuses to run a test
// without it, and TearDownTestSuite removes it. The tests share the staged tree and must leave it
// unchanged, so each puts its own results elsewhere below Work().
class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "installed-XXXXXX").string();
    // s_work stays empty on failure, and SetUp then fails each test before Stage() or Work() can
    // dereference it.
    if (!::mkdtemp(pattern.data())) return;
    s_work = fs::path(pattern);
    Environment env = InheritedEnvironment();
    // DESTDIR is put in front of the prefix at copy time only: files land in
    // stage/opt/tessaly-test, while the prefix recorded in them remains /opt/tessaly-test.
    env["DESTDIR"] = (*s_work / "stage").string();
    s_installCode = RunProgram({CMAKE_PROGRAM, "--install", BUILD_DIR, "--prefix", kPrefix}, env, s_installLog);
  }
  static void TearDownTestSuite() {
    if (!s_work) return;
    std::error_code ec;
    fs::remove_all(*s_work, ec);
    s_work.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(s_work.has_value());
    ASSERT_EQ(s_installCode, 0) << s_installLog;
  }

  static fs::path Stage() { return *s_work / "stage"; }
  // relative_path() drops the leading slash. Joining an absolute path with "/" would discard
  // Stage() and lead to the real /opt/tessaly-test.
  static fs::path Root() { return Stage() / fs::path(kPrefix).relative_path(); }
  static fs::path Work() { return *s_work; }
  // The library's directory below the prefix ("lib", or a multiarch folder).
  static fs::path LibDir() {
    // The folder that holds quorvex.pc decides. If none does, "lib" is returned, so that the
    // checks of the callers name a missing file there.
    for (const char* d : {"lib", "lib64", "lib/x86_64-linux-gnu"})
      if (fs::exists(Root() / d / "pkgconfig" / "quorvex.pc")) return Root() / d;
    return Root() / "lib";
  }

  // Runs a client program against a simulator that lives until this function returns. A failure
  // comes back as text, for example "exit 1: " and the output, so the caller's message shows the
  // cause.
  static std::string LoginToSim(const fs::path& program, Environment env) {
    tessaly::test::CSimProcess sim;
    if (!sim.Started()) return "simulator: " + sim.Error();
    std::string out;
    const int code = RunProgram({program.string(), sim.Address(), std::to_string(sim.Port()), "power_admin", "simpass"},
                         env, out);
    return code == 0 ? out : "exit " + std::to_string(code) + ": " + out;
  }

  static inline std::optional<fs::path> s_work;
  static inline int s_installCode = -1;
  static inline std::string s_installLog;
};

TEST_F(Installed, TheTreeHoldsWhatOtherProgramsAndTheDesktopLookFor) {
  const fs::path lib = LibDir();
  for (const fs::path& p : {Root() / "bin/tessaly", lib / "libquorvex.so.1.0.0", Root() / "include/quorvex.h",
                            lib / "pkgconfig/quorvex.pc", lib / "cmake/quorvex/quorvexConfig.cmake",
                            lib / "cmake/quorvex/quorvexConfigVersion.cmake", Root() / "lib/tessaly/lib/libferrolink.so.1",
                            Root() / "lib/tessaly/lib/libolvo.so.1", Root() / "share/tessaly/PATHCONFIG.INI",
                            Root() / "share/tessaly/UPGRADEVER.INI", Root() / "share/applications/tessaly.desktop",
                            Root() / "share/man/man1/tessaly.1.gz"})
    EXPECT_TRUE(fs::is_regular_file(p)) << p;
  for (const std::string& helper : Words(HELPERS)) {
    EXPECT_TRUE(fs::is_regular_file(Root() / "lib/tessaly/bin" / helper)) << helper;
  }
  // The names a loader and a linker look for.
  EXPECT_EQ(fs::read_symlink(lib / "libquorvex.so.1"), "libquorvex.so.1.0.0");
  EXPECT_EQ(fs::read_symlink(lib / "libquorvex.so"), "libquorvex.so.1");
  std::string dump;
  ASSERT_EQ(RunProgram({"/usr/bin/objdump", "-p", (lib / "libquorvex.so.1.0.0").string()}, InheritedEnvironment(), dump), 0);
  EXPECT_NE(dump.find("SONAME               libquorvex.so.1\n"), std::string::npos) << dump;
  for (const char* vendor : {"libferrolink.so.1", "libolvo.so.1"}) {
    ASSERT_EQ(RunProgram({"/usr/bin/objdump", "-p", (Root() / "lib/tessaly/lib" / vendor).string()},
                         InheritedEnvironment(), dump),
              0);
    EXPECT_NE(dump.find(std::string("SONAME               ") + vendor + "\n"), std::string::npos) << dump;
  }
  // The simulator is a component of its own, installed only on request, with its manual page.
  EXPECT_FALSE(fs::exists(Root() / "bin/qzsim"));
  Environment env = InheritedEnvironment();
  env["DESTDIR"] = (Work() / "simulator").string();
  std::string log;
  ASSERT_EQ(RunProgram({CMAKE_PROGRAM, "--install", BUILD_DIR, "--prefix", kPrefix, "--component", "simulator"}, env, log),
            0)
      << log;
  const fs::path simulator = Work() / "simulator" / fs::path(kPrefix).relative_path();
  for (const char* f : {"bin/qzsim", "share/man/man1/qzsim.1.gz", "share/doc/qzsim/README.md"})
    EXPECT_TRUE(fs::is_regular_file(simulator / f)) << f;
  if (fs::exists(ICON_SOURCE)) {
    EXPECT_TRUE(fs::is_regular_file(Root() / "share/icons/hicolor/scalable/apps/tessaly.svg"));
  }

  // Nothing installed points back into the build or source tree.
  for (const fs::path& p : {lib / "pkgconfig/quorvex.pc", lib / "cmake/quorvex/quorvexTargets.cmake"}) {
    const std::string text = ReadFile(p);
    EXPECT_EQ(text.find(BUILD_DIR), std::string::npos) << p;
    EXPECT_EQ(text.find(SOURCE_DIR), std::string::npos) << p;
  }
  EXPECT_NE(ReadFile(lib / "pkgconfig/quorvex.pc").find(std::string("prefix=") + kPrefix + "\n"), std::string::npos);

  const std::string validate = DESKTOP_VALIDATE;
  if (validate.empty() || validate.find("NOTFOUND") != std::string::npos) GTEST_SKIP() << "no desktop-file-validate";
  std::string out;
  EXPECT_EQ(RunProgram({validate, (Root() / "share/applications/tessaly.desktop").string()}, InheritedEnvironment(), out), 0)
      << out;
  EXPECT_EQ(out, "");
}

TEST_F(Installed, AProgramBuiltWithPkgConfigLogsIn) {
  Environment env = InheritedEnvironment();
  // This replaces pkg-config's built-in search folders, so a quorvex installed on the machine is
  // not picked up from there.
  env["PKG_CONFIG_LIBDIR"] = (LibDir() / "pkgconfig").string();
  // The .pc file names /opt/tessaly-test, where nothing is installed. The sysroot is put in front
  // of its -I and -L paths, which leads them into the stage.
  env["PKG_CONFIG_SYSROOT_DIR"] = Stage().string();
  std::string flags;
  ASSERT_EQ(RunProgram({PKG_CONFIG_PROGRAM, "--cflags", "--libs", "quorvex"}, env, flags), 0) << flags;
  EXPECT_NE(flags.find("-I" + (Root() / "include").string()), std::string::npos) << flags;

  const fs::path program = Work() / "pkgconfig_login";
  std::vector<std::string> cc{C_COMPILER, std::string(SOURCE_DIR) + "/login_client.c", "-o", program.string()};
  // The library flags follow the source file, because a linker may drop a library that is named
  // before the code using it.
  for (const std::string& w : Words(flags)) cc.push_back(w);
  // A library built with a sanitizer needs the matching runtime in the program that loads it.
  for (const std::string& w : Words(SANITIZE_FLAGS)) cc.push_back(w);
  std::string out;
  ASSERT_EQ(RunProgram(cc, InheritedEnvironment(), out), 0) << out;

  Environment run = InheritedEnvironment();
  // The -L flag serves the link step only; at run time the loader has to be told about the staged
  // folder.
  run["LD_LIBRARY_PATH"] = LibDir().string();
  const std::string result = LoginToSim(program, run);
  EXPECT_NE(result.find("session "), std::string::npos) << result;
  EXPECT_NE(result.find("logout 0"), std::string::npos) << result;
}

// The older protocol's build on its own: its header alone, warning-free C, its pkg-config file.
TEST_F(Installed, AProgramOfTheOlderBuildBuiltWithItsHeaderAloneLogsIn) {
  Environment env = InheritedEnvironment();
  env["PKG_CONFIG_LIBDIR"] = (LibDir() / "pkgconfig").string();
  env["PKG_CONFIG_SYSROOT_DIR"] = Stage().string();
  std::string flags;
  ASSERT_EQ(RunProgram({PKG_CONFIG_PROGRAM, "--cflags", "--libs", "quorvex86"}, env, flags), 0) << flags;

  const fs::path program = Work() / "pkgconfig_login86";
  std::vector<std::string> cc{C_COMPILER, "-Wall", "-Wextra", "-Werror", std::string(SOURCE_DIR) + "/login_client86.c",
                              "-o", program.string()};
  for (const std::string& w : Words(flags)) cc.push_back(w);
  for (const std::string& w : Words(SANITIZE_FLAGS)) cc.push_back(w);
  std::string out;
  ASSERT_EQ(RunProgram(cc, InheritedEnvironment(), out), 0) << out;
  EXPECT_EQ(out, "");  // not a warning

  Environment run = InheritedEnvironment();
  run["LD_LIBRARY_PATH"] = LibDir().string();
  const std::string result = LoginToSim(program, run);
  EXPECT_NE(result.find("session "), std::string::npos) << result;
  EXPECT_NE(result.find("logout 0"), std::string::npos) << result;
}

TEST_F(Installed, AProgramBuiltWithFindPackageLogsIn) {
  const fs::path build = Work() / "consumer";
  std::string out;
  // Configures a separate project in a build folder of its own. CMAKE_PREFIX_PATH points
  // find_package at the staged root, where it finds lib/cmake/quorvex.
  ASSERT_EQ(RunProgram({CMAKE_PROGRAM, "-S", std::string(SOURCE_DIR) + "/consumer", "-B", build.string(), "-G",
                 CMAKE_GENERATOR_NAME, std::string("-DCMAKE_C_COMPILER=") + C_COMPILER,
                 std::string("-DCMAKE_C_FLAGS=") + SANITIZE_FLAGS, "-DCMAKE_PREFIX_PATH=" + Root().string()},
                InheritedEnvironment(), out),
            0)
      << out;
  ASSERT_EQ(RunProgram({CMAKE_PROGRAM, "--build", build.string()}, InheritedEnvironment(), out), 0) << out;
  // The imported target carries the library's place: no LD_LIBRARY_PATH.
  const std::string result = LoginToSim(build / "login_client", InheritedEnvironment());
  EXPECT_NE(result.find("session "), std::string::npos) << result;
  EXPECT_NE(result.find("logout 0"), std::string::npos) << result;
}

TEST_F(Installed, TheProgramKeepsItsFilesInTheUsersFoldersNeverInThePrefix) {
  const fs::path user = Work() / "user";
  const fs::path config = user / "config/tessaly";
  const fs::path data = user / "data/tessaly";
  fs::create_directories(user / "home");
  fs::create_directories(user / "runtime");
  fs::permissions(user / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  // Only what a desktop session sets, and what keeps this run apart from others beside it.
  Environment env{{"HOME", (user / "home").string()},
                  {"XDG_CONFIG_HOME", (user / "config").string()},
                  {"XDG_DATA_HOME", (user / "data").string()},
                  {"XDG_STATE_HOME", (user / "state").string()},
                  {"XDG_CACHE_HOME", (user / "cache").string()},
                  {"XDG_RUNTIME_DIR", (user / "runtime").string()},
                  {"PATH", "/usr/bin:/bin"},
                  {"QT_QPA_PLATFORM", "offscreen"},
                  {"TESSALY_PUSHBACK_PORT", "0"},
                  {"QUORVEX_ALARM_PORT", "0"},
                  {"QUORVEX_PUSHBACK_PORT", "0"}};
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "TMPDIR"})
    if (const char* v = std::getenv(name)) env[name] = v;
  const auto prefix_before = Snapshot(Stage());
  const fs::path program = Root() / "bin/tessaly";

  {  // First start: the user's folders are made and the shipped INI files copied.
    CChild tessaly({program.string()}, env, Work() / "first.out");
    ASSERT_TRUE(tessaly.Started());
    // The log-download page makes its default folder when it opens.
    EXPECT_TRUE(WaitFor([&] { return fs::is_directory(data / "新建文件夹") || !tessaly.Running(); },
                        std::chrono::seconds(60)));
    EXPECT_TRUE(tessaly.Running()) << ReadFile(Work() / "first.out");
  }
  for (const fs::path& folder : {data / "package", data / "产品单页", data / "bin", data / "baseline", data / "新建文件夹",
                            data / "qzlogdownload"})
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
  EXPECT_EQ(ReadFile(config / "PATHCONFIG.INI"), ReadFile(Root() / "share/tessaly/PATHCONFIG.INI"));
  EXPECT_EQ(ReadFile(config / "UPGRADEVER.INI"), ReadFile(Root() / "share/tessaly/UPGRADEVER.INI"));

  {  // The engineer's settings are read from there, and the copy is not made again.
    const fs::path chosen = user / "chosen downloads";
    const std::string settings = "[DOWNLOADPATH]\r\npath=" + chosen.string() + "\r\n";
    std::ofstream(config / "PATHCONFIG.INI", std::ios::binary) << settings;
    CChild tessaly({program.string()}, env, Work() / "second.out");
    ASSERT_TRUE(tessaly.Started());
    EXPECT_TRUE(WaitFor([&] { return fs::is_directory(chosen) || !tessaly.Running(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(tessaly.Running()) << ReadFile(Work() / "second.out");
    tessaly.Stop();
    EXPECT_EQ(ReadFile(config / "PATHCONFIG.INI"), settings);
  }
  EXPECT_EQ(Snapshot(Stage()), prefix_before);
  EXPECT_TRUE(Snapshot(user / "home").empty());
}

// The Debian packages: name, a file each must hold, a file it must not, what its Depends must
// name, and the control files it must not have.
struct SDebianPackage {
  const char* name;
  std::vector<std::string> holds;
  std::vector<std::string> lacks;
  std::vector<std::string> depends;
  std::vector<std::string> controlLacks;
};

// The warnings lintian still gives, each with the reason it stays; any other warning fails.
struct SLintianWarning {
  const char* package;
  const char* tag;
  const char* reason;
};
const SLintianWarning kLintianWarningsLeft[] = {
    {"libquorvex1", "maintscript-calls-ldconfig",
     "CPack writes an ldconfig call into postinst and postrm of every package with a library in /usr/lib; "
     "the ldconfig trigger the package carries is what Debian asks for, the call only repeats it"},
    {"libquorvex86-1", "maintscript-calls-ldconfig", "as for libquorvex1"},
    {"libquorvex-dev", "pkg-config-unavailable-for-cross-compilation",
     "the pkg-config files lie in the build's library folder /usr/lib, not in a multiarch folder: "
     "GNUInstallDirs picks a multiarch folder only for a build configured with the prefix /usr"},
};

// Each "W: package: tag ..." line of a lintian report that the table above does not name.
std::vector<std::string> UnexplainedWarnings(const std::string& report) {
  std::vector<std::string> out;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("W: ", 0) != 0) continue;
    const std::vector<std::string> words = Words(line.substr(3));
    bool named = false;
    for (const SLintianWarning& w : kLintianWarningsLeft)
      named = named || (words.size() >= 2 && words[0] == std::string(w.package) + ":" && words[1] == w.tag);
    if (!named) out.push_back(line);
  }
  return out;
}

// Why the machine's package system cannot be asked now, through no fault of these packages:
// another program's install or purge still works, or apt cannot plan even an empty install.
std::optional<std::string> PackageSystemUnfit() {
  if (std::optional<std::string> holder = PackageManagerHolder()) return "the package manager is busy: " + *holder;
  std::string plan;
  if (RunProgram({"/usr/bin/apt-get", "install", "-s"}, InheritedEnvironment(), plan) != 0)
    return "apt-get cannot plan an install of nothing on this machine:\n" + plan;
  return std::nullopt;
}

TEST_F(Installed, TheDebianPackagesSplitLibrariesDevelopmentAndProgramAndPassLintian) {
  // dpkg-shlibdeps reads the package database, which another program's install or purge leaves
  // half-written while it works: wait for its end.
  if (const std::optional<std::string> busy = WaitForPackageManager(kPackageManagerWait))
    GTEST_SKIP() << "the Debian packages were not built or checked: the package manager stayed busy for "
                 << kPackageManagerWait.count() << " s (" << *busy << ")";
  const fs::path out = Work() / "deb";
  std::string log;
  const int packed = RunProgram(
      {CPACK_PROGRAM, "-G", "DEB", "--config", std::string(BUILD_DIR) + "/CPackConfig.cmake", "-B", out.string()},
      InheritedEnvironment(), log);
  if (packed != 0) {
    if (const std::optional<std::string> busy = PackageManagerHolder())
      GTEST_SKIP() << "the Debian packages were not built or checked: cpack failed while " << *busy << ":\n" << log;
  }
  ASSERT_EQ(packed, 0) << log;
  EXPECT_EQ(log.find("CMake Warning"), std::string::npos) << log;
  std::map<std::string, fs::path> debs;
  for (const auto& e : fs::directory_iterator(out)) {
    if (e.path().extension() != ".deb") continue;
    std::string name;
    ASSERT_EQ(RunProgram({"/usr/bin/dpkg-deb", "-f", e.path().string(), "Package"}, InheritedEnvironment(), name), 0);
    debs[Words(name).at(0)] = e.path();
  }
  // The library folder below /usr, as the build names it.
  const std::string lib_dir = std::string("usr/") + INSTALL_LIBDIR;
  const std::string exact = std::string(" (= ") + PROJECT_VERSION + ")";
  std::vector<SDebianPackage> packages = {
      {"libquorvex1",
       {lib_dir + "/libquorvex.so.1.0.0", lib_dir + "/libquorvex.so.1"},
       {lib_dir + "/libquorvex.so", "usr/include/quorvex.h", lib_dir + "/pkgconfig/quorvex.pc"},
       {"libc6", "libstdc++6"},
       {}},
      {"libquorvex86-1",
       {lib_dir + "/libquorvex86.so.1.0.0", lib_dir + "/libquorvex86.so.1"},
       {lib_dir + "/libquorvex86.so", "usr/include/quorvex86.h", lib_dir + "/pkgconfig/quorvex86.pc"},
       {"libc6", "libstdc++6"},
       {}},
      {"libquorvex-dev",
       {"usr/include/quorvex.h", "usr/include/quorvex86.h", "usr/include/quorvex_common.h",
        lib_dir + "/libquorvex.so", lib_dir + "/libquorvex86.so",
        lib_dir + "/pkgconfig/quorvex.pc", lib_dir + "/pkgconfig/quorvex86.pc",
        lib_dir + "/cmake/quorvex/quorvexConfig.cmake", lib_dir + "/cmake/quorvex/quorvexTargets.cmake"},
       {lib_dir + "/libquorvex.so.1.0.0", "usr/bin/tessaly"},
       {"libquorvex1" + exact, "libquorvex86-1" + exact},
       {}},
      {"tessaly",
       {"usr/bin/tessaly", "usr/lib/tessaly/lib/libolvo.so.1", "usr/lib/tessaly/lib/libferrolink.so.1",
        "usr/share/tessaly/PATHCONFIG.INI", "usr/share/applications/tessaly.desktop",
        "usr/share/man/man1/tessaly.1.gz"},
       {"usr/include/quorvex.h", lib_dir + "/libquorvex.so.1.0.0", "usr/bin/qzsim", "usr/share/man/man1/qzsim.1.gz"},
       {"libc6", "libstdc++6", "libqt6widgets6", "libqt6svg6", "iputils-ping", "fonts-wqy-microhei",
        "libquorvex1" + exact},
       // Its libraries are private: no ldconfig call or trigger.
       {"postinst", "postrm", "triggers"}},
  };
  for (const std::string& helper : Words(HELPERS)) packages.back().holds.push_back("usr/lib/tessaly/bin/" + helper);
  if (!Words(HELPERS).empty()) packages.back().depends.push_back("libarchive13");
  if (fs::exists(ICON_SOURCE)) packages.back().holds.push_back("usr/share/icons/hicolor/scalable/apps/tessaly.svg");
  EXPECT_EQ(debs.size(), packages.size()) << log;

  const std::string lintian = LINTIAN_PROGRAM;
  EXPECT_EQ(lintian.find("NOTFOUND"), std::string::npos) << "lintian is not installed (scripts/setup installs it)";
  // --reinstall and --allow-downgrades, so that packages of any version already installed on this
  // machine are planned all the same.
  std::vector<std::string> apt{"/usr/bin/apt-get", "install", "-s", "--reinstall", "--allow-downgrades",
                               "--no-install-recommends"};
  for (const SDebianPackage& p : packages) {
    SCOPED_TRACE(p.name);
    ASSERT_EQ(debs.count(p.name), 1u) << log;
    const fs::path deb = debs[p.name];
    apt.push_back(deb.string());
    std::string depends;
    ASSERT_EQ(RunProgram({"/usr/bin/dpkg-deb", "-f", deb.string(), "Depends"}, InheritedEnvironment(), depends), 0);
    for (const std::string& needed : p.depends)
      EXPECT_NE(depends.find(needed), std::string::npos) << needed << " in " << depends;
    const fs::path control = Work() / "deb-control" / p.name;
    fs::create_directories(control.parent_path());
    ASSERT_EQ(RunProgram({"/usr/bin/dpkg-deb", "-e", deb.string(), control.string()}, InheritedEnvironment(), log), 0)
        << log;
    for (const std::string& name : p.controlLacks) EXPECT_FALSE(fs::exists(control / name)) << name;

    const fs::path tree = Work() / "deb-tree" / p.name;
    fs::create_directories(tree.parent_path());
    ASSERT_EQ(RunProgram({"/usr/bin/dpkg-deb", "-x", deb.string(), tree.string()}, InheritedEnvironment(), log), 0)
        << log;
    // A link counts as there even when its target lies in another package.
    for (const std::string& f : p.holds) EXPECT_TRUE(fs::exists(fs::symlink_status(tree / f))) << f;
    for (const std::string& f : p.lacks) EXPECT_FALSE(fs::exists(fs::symlink_status(tree / f))) << f;
    for (const char* doc : {"copyright", "changelog.gz"})
      EXPECT_TRUE(fs::is_regular_file(tree / "usr/share/doc" / p.name / doc)) << doc;

    if (lintian.find("NOTFOUND") == std::string::npos) {
      std::string report;
      EXPECT_EQ(RunProgram({lintian, "--fail-on", "error", deb.string()}, InheritedEnvironment(), report), 0) << report;
      EXPECT_EQ(report.find("\nE: "), std::string::npos) << report;
      EXPECT_NE(report.rfind("E: ", 0), 0u) << report;
      for (const std::string& line : UnexplainedWarnings(report)) ADD_FAILURE() << "lintian warning with no reason given: " << line;
    }
  }

  // The linker's names point at the runtime packages' files.
  for (const char* lib : {"libquorvex", "libquorvex86"})
    EXPECT_EQ(fs::read_symlink(Work() / "deb-tree/libquorvex-dev" / lib_dir / (std::string(lib) + ".so")),
              std::string(lib) + ".so.1");

  // The pkg-config files name the prefix the packages install to.
  for (const char* pc : {"quorvex.pc", "quorvex86.pc"}) {
    const std::string text = ReadFile(Work() / "deb-tree/libquorvex-dev" / lib_dir / "pkgconfig" / pc);
    EXPECT_EQ(text.rfind("prefix=/usr\n", 0), 0u) << pc << ": " << text;
  }

  // apt can install them together on this machine: every dependency resolves. What another
  // program does to the package system meanwhile is waited for, else named, never failed.
  if (const std::optional<std::string> busy = WaitForPackageManager(kPackageManagerWait))
    GTEST_SKIP() << "apt's plan of the packages was not checked: the package manager stayed busy for "
                 << kPackageManagerWait.count() << " s (" << *busy << ")";
  std::string result;
  const int planned = RunProgram(apt, InheritedEnvironment(), result);
  if (planned != 0) {
    if (const std::optional<std::string> unfit = PackageSystemUnfit())
      GTEST_SKIP() << "apt's plan of the packages was not checked: " << *unfit;
  }
  EXPECT_EQ(planned, 0) << result;
  for (const SDebianPackage& p : packages)
    EXPECT_NE(result.find(std::string("Inst ") + p.name + " "), std::string::npos) << p.name << ": " << result;
}

}  // namespace
