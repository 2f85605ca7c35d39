// Both builds as a caller sees them: each exports exactly its list, and the two load into one
// process without either one's code or constants standing in for the other's.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "gtest/gtest.h"

namespace {

// Compares the dynamic symbols of both shared libraries with a table read from a file, then loads
// the two together. exported_names runs nm and collects the names, while legacy_table maps each
// older export to the current function serving it. The first two tests turn that table into the
// expected set for each build. The last one calls both builds in one process, closes them and
// reads the log files they wrote. If nm cannot be started the set is empty, and the comparison
// fails.
std::set<std::string> exported_names(const char* lib) {
  std::set<std::string> names;
  const std::string cmd = std::string("nm -D --defined-only ") + lib;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return names;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    char addr[64], kind[8], name[400];
    if (std::sscanf(line, "%63s %7s %399s", addr, kind, name) == 3) names.insert(name);
  }
  ::pclose(p);
  return names;
}

// The older build's table: its export, and the current build's function serving it ("-": own).
std::map<std::string, std::string> legacy_table() {
  std::map<std::string, std::string> t;
  std::ifstream in(QUORVEX86_EXPORTS);
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with '#' are not entries.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string name, serves;
    words >> name >> serves;
    t[name] = serves;
  }
  return t;
}

// Exports of the current build that the older interface never had.
const char* const k_current_only[] = {
    "GetNvrUserSession", "qzclient_alllogin", "qzclient_test", "qzclient_recvFile", "qzclient_locate_disk",
    "qzclient_verify_array", "qzclient_get_disk_status_byflag_ex", "qzclient_get_nascapacity_ex",
    "qzclient_get_system_performance", "qzclient_download_ResourceUsedlog", "qzclient_get_average_io",
    "qzclient_get_free_lun", "qzclient_download_CpuNetMem_Usedlog", "qzclient_get_nasquota", "qzclient_get_headexpand",
    "qzclient_unconnect_iscsi_disk", "qzclient_open_alarm", "qzclient_close_alarm", "qzclient_get_sharecifs_readonly",
    "qzclient_get_enviro_criticalval", "qzclient_get_enviro_allinfo", "qzclient_get_enviro_headinfo",
    "qzclient_get_enviro_chassisinfo", "qzclient_get_enviro_enclosure", "qzclient_get_enviro_fantemp",
    "qzclient_get_disk_temp_criticalval", "qzclient_get_product_name", "qzclient_san_quick_config",
    "qzclient_check_server_mode", "qzclient_get_system_set_status", "qzclient_get_iscsi_lun_num",
    "qzclient_get_setting_process", "qzclient_get_setting_ret", "qzclient_Is_cluster", "qzclient_get_other_info",
    "qzclient_get_setting_version", "qzclient_qmb_quick_config", "qzclient_get_qmb_setting_ret",
    "qzclient_get_fastsetting_disk_info", "qzclient_get_other_infoEx", "qzclient_check_cluster_mode",
    "qzclient_run_qz_cli", "qzclient_release_disk_status",
};

TEST(Symbols, TheOlderBuildExportsExactlyItsTable) {
  const auto table = legacy_table();
  // Counted apart from the set comparison: the map folds repeated names into one, so this is the
  // number of distinct exports.
  EXPECT_EQ(table.size(), 231u);
  std::set<std::string> expected;
  for (const auto& [name, serves] : table) expected.insert(name);
  EXPECT_EQ(exported_names(QUORVEX86_SO), expected);
}

TEST(Symbols, TheCurrentBuildExportsTheOlderTableUnderItsNamesAndItsOwnExtras) {
  std::set<std::string> expected(std::begin(k_current_only), std::end(k_current_only));
  for (const auto& [name, serves] : legacy_table()) {
    // An entry marked "-" is expected under its own name with the prefix exchanged: qzclient86_x
    // becomes qzclient_x. Any other entry contributes the function named beside it.
    if (serves != "-") expected.insert(serves);
    else expected.insert("qzclient_" + name.substr(std::string("qzclient86_").size()));
  }
  const std::set<std::string> names = exported_names(QUORVEX_SO);
  EXPECT_EQ(names, expected);
  // 231 older entries and 43 extras make 274, so no two entries may share a current function and
  // no extra may repeat one.
  EXPECT_EQ(names.size(), 274u);
}

TEST(Symbols, BothBuildsLoadIntoOneProcessEachWithItsOwnConstants) {
  // Globally loaded, so that any symbol one leaked would be bound in the other.
  void* current = ::dlopen(QUORVEX_SO, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(current, nullptr) << ::dlerror();
  // RTLD_NOW resolves every function at load time, so an unresolved one fails here and not at its
  // first call.
  void* older = ::dlopen(QUORVEX86_SO, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(older, nullptr) << ::dlerror();
  using Version = int (*)(char*);
  auto v = reinterpret_cast<Version>(::dlsym(current, "qzclient_getClientVersion"));
  auto v86 = reinterpret_cast<Version>(::dlsym(older, "qzclient86_getClientVersion"));
  ASSERT_TRUE(v && v86);
  char a[32] = {}, b[32] = {};
  EXPECT_EQ(v(a), 0);
  EXPECT_EQ(v86(b), 0);
  EXPECT_STREQ(a, "KeldSDKC-v3.1.6");
  EXPECT_STREQ(b, "KeldeSDK-V2.2.0.6");
  // A lookup through a handle covers that library and its dependencies only, so the current build
  // being loaded globally does not satisfy it.
  EXPECT_EQ(::dlsym(older, "qzclient_getClientVersion"), nullptr);
  // Sessions are the build's own: an id of one is unknown to the other.
  using Logout = int (*)(int);
  auto logout86 = reinterpret_cast<Logout>(::dlsym(older, "qzclient86_logout"));
  ASSERT_NE(logout86, nullptr);
  // Nobody has logged in, so 0 is no session in this build.
  EXPECT_EQ(logout86(0), -10);
  // Each writes its own log file with its own keep-alive line.
  using Keep = int (*)(int);
  auto keep = reinterpret_cast<Keep>(::dlsym(current, "qzclient_keepSession"));
  auto keep86 = reinterpret_cast<Keep>(::dlsym(older, "qzclient86_keepSession"));
  ASSERT_TRUE(keep && keep86);
  // Refused with -10, yet each call still leaves its line in the log, which is what the end of the
  // test looks for.
  EXPECT_EQ(keep(0), -10);
  EXPECT_EQ(keep86(0), -10);
  // Both libraries are closed before their logs are read.
  EXPECT_EQ(::dlclose(older), 0);
  EXPECT_EQ(::dlclose(current), 0);
  // The environment that runs the test must set this variable; the logs are looked for directly
  // below it.
  const char* state = std::getenv("XDG_STATE_HOME");
  ASSERT_NE(state, nullptr);
  // A file that cannot be opened yields an empty text, so the searches for the keep-alive lines
  // then fail.
  auto text_of = [&](const char* name) {
    std::ifstream in(std::string(state) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  const std::string log = text_of("quorvex_log.log"), log86 = text_of("quorold_log.log");
  EXPECT_NE(log.find("qzclient_keepSession..."), std::string::npos) << log;
  // The older build's prefix in this file would mean that its lines had ended up in the current
  // build's log.
  EXPECT_EQ(log.find("qzclient86_"), std::string::npos) << log;
  EXPECT_NE(log86.find("qzclient86_keepSession..."), std::string::npos) << log86;
}

}  // namespace
