// The shared object as a caller sees it: only the interface is exported, and unloading it
// stops its threads before anything is freed.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "gtest/gtest.h"

namespace {

// Gives the names of the dynamic symbols that nm lists as defined in the library. If the command
// cannot be started the set is empty, so a caller that loops over the names must first check that
// there are some.
std::set<std::string> exported_names(const char* lib) {
  std::set<std::string> names;
  const std::string cmd = std::string("nm -D --defined-only ") + lib;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return names;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    // The field widths in the scan are one less than these sizes, which leaves room for the
    // terminator.
    char addr[64], kind[8], name[400];
    // A line holds address, kind and name, as in "0000000000001139 T qzclient_test"; lines with
    // fewer fields are skipped.
    if (std::sscanf(line, "%63s %7s %399s", addr, kind, name) == 3) names.insert(name);
  }
  ::pclose(p);
  return names;
}

TEST(SharedObject, ExportsOnlyTheInterface) {
  const std::set<std::string> names = exported_names(QUORVEX_SO);
  // An empty set would pass the loop below without a single check.
  ASSERT_FALSE(names.empty());
  for (const std::string& n : names) {
    // A search from the end that may start only at position 0 is a prefix test. The session query
    // and the time helpers lack the prefix and are therefore listed by name.
    const bool ok = n.rfind("qzclient_", 0) == 0 || n == "GetNvrUserSession" || n == "long2qztime" ||
                    n == "qztime2long" || n == "qztime2str" || n == "str2qztime" || n == "getqztimeinterval";
    EXPECT_TRUE(ok) << "unexpected export " << n;
  }
  // The opposite direction: the loop above finds names that are too many, this one finds names
  // that are missing.
  for (const char* must : {"qzclient_alllogin", "qzclient_logout", "qzclient_setServerPort", "qzclient_getLastError",
                           "qzclient_keepSession", "qzclient_getSystemErrors", "qzclient_recvFile", "qzclient_test",
                           "GetNvrUserSession", "str2qztime", "qzclient_setAlarmInterval"})
    EXPECT_TRUE(names.count(must)) << must;
}

TEST(SharedObject, ExportsTheVolumeArrayAndShareCatalogues) {
  const std::set<std::string> names = exported_names(QUORVEX_SO);
  const char* const catalogue[] = {
      "qzclient_add_array", "qzclient_add_email", "qzclient_clear_email", "qzclient_clone_lun",
      "qzclient_create_dvr", "qzclient_modify_dvr", "qzclient_create_lun", "qzclient_create_nas",
      "qzclient_create_worm", "qzclient_delete_dvr", "qzclient_delete_email", "qzclient_delete_lun",
      "qzclient_delete_nas", "qzclient_delete_vg", "qzclient_delete_worm", "qzclient_expand_lun",
      "qzclient_rename_lun", "qzclient_test_email", "qzclient_get_dvr", "qzclient_get_email", "qzclient_get_lun",
      "qzclient_rebuild_dvr", "qzclient_set_snmp", "qzclient_get_snmp", "qzclient_check_pvname",
      "qzclient_delete_pv", "qzclient_add_snmpmanager", "qzclient_clear_snmpmanager", "qzclient_delete_snmpmanager",
      "qzclient_get_snmpmanager", "qzclient_test_snmptrap", "qzclient_create_array", "qzclient_rebuild_array",
      "qzclient_delete_array", "qzclient_add_spare", "qzclient_delete_hotspare", "qzclient_verify_array",
      "qzclient_get_harddisk", "qzclient_get_raid", "qzclient_get_hotspare", "qzclient_get_pv",
      "qzclient_open_iscsi_snapshot", "qzclient_open_nas_snapshot", "qzclient_delete_snapshot",
      "qzclient_create_snapshot", "qzclient_close_nas_snapshot", "qzclient_close_iscsi_snapshot",
      "qzclient_get_snapshot_info", "qzclient_get_snapshot_schedule", "qzclient_create_snapshot_schedule",
      "qzclient_delete_snapshot_schedule", "qzclient_initdisk", "qzclient_change_schedule_status",
      "qzclient_get_hard_raid", "qzclient_set_cifs_security", "qzclient_get_cifs_security",
      "qzclient_set_cifs_readonly", "qzclient_get_cifs_readonly", "qzclient_rename_nasdisk", "qzclient_add_nasdisk",
      "qzclient_delete_cifs", "qzclient_delete_nfs", "qzclient_delete_ftp", "qzclient_delete_afp",
      "qzclient_delete_http", "qzclient_delete_rsync", "qzclient_delete_nasdisk", "qzclient_add_cifs",
      "qzclient_add_nfs", "qzclient_add_afp", "qzclient_add_rsync", "qzclient_connect_ads", "qzclient_get_adsconf",
      "qzclient_samba_set_title", "qzclient_samba_set_netbios", "qzclient_samba_set_workgroup",
      "qzclient_rsync_addschedule", "qzclient_rsync_deleteschedule", "qzclient_set_nfsmap", "qzclient_get_nfsmap",
      "qzclient_get_nasdisk", "qzclient_getone_nasdisk", "qzclient_rsync_get_schedule",
      "qzclient_getone_rsyncschedule", "qzclient_get_samba", "qzclient_get_nascapacity",
      "qzclient_set_rsync_readonly", "qzclient_get_rsync_readonly", "qzclient_get_nascapacity_ex",
      "qzclient_get_sharecifs_readonly",
  };
  // A missing name fails without ending the loop, so one run reports the whole gap.
  for (const char* must : catalogue) EXPECT_TRUE(names.count(must)) << must;
}

TEST(SharedObject, LoadAndUnloadStartAndJoinTheThreads) {
  // Later rounds show that the library can start again after an unload.
  for (int round = 0; round < 3; ++round) {
    // RTLD_NOW resolves all functions at once, so an unresolved one fails here and not at a later
    // call. RTLD_LOCAL keeps the library's names out of the lookups of others.
    void* h = ::dlopen(QUORVEX_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(h) << ::dlerror();
    using interval_fn = int (*)(int);
    // The lookup goes by name alone, so the type in the cast must match the exported function;
    // nothing else checks it.
    auto set_interval = reinterpret_cast<interval_fn>(::dlsym(h, "qzclient_setAlarmInterval"));
    ASSERT_TRUE(set_interval);
    EXPECT_EQ(set_interval(1), 0);
    // Unloading joins both threads: no library code may run after dlclose returns.
    EXPECT_EQ(::dlclose(h), 0);
  }
}

TEST(SharedObject, ExportsTheNasNetworkAndBlockAccessCatalogues) {
  // The same check as for the volume, array and share names, for users, network and block access.
  // If the names could not be read, each entry below fails.
  const std::set<std::string> names = exported_names(QUORVEX_SO);
  for (const char* must : {
      "qzclient_add_nasuser", "qzclient_nasuser_change_passwd", "qzclient_nasuser_change_quota",
      "qzclient_nasuser_change_group", "qzclient_delete_nasuser", "qzclient_add_nasgroup",
      "qzclient_nasgroup_adduser", "qzclient_nasgroup_deleteuser", "qzclient_nasgroup_getuser",
      "qzclient_nasgroup_setquota", "qzclient_nasgroup_clearuser", "qzclient_rename_nasgroup",
      "qzclient_delete_nasgroup", "qzclient_get_nasuser", "qzclient_get_nasgroup", "qzclient_add_cifsuser",
      "qzclient_add_nfsipuser", "qzclient_add_ftpuser", "qzclient_add_afpuser", "qzclient_add_httpuser",
      "qzclient_add_rsyncuser", "qzclient_delete_cifsuser", "qzclient_delete_nfsipuser", "qzclient_delete_ftpuser",
      "qzclient_delete_afpuser", "qzclient_delete_httpuser", "qzclient_delete_rsyncuser", "qzclient_get_cifsuser",
      "qzclient_get_nfsipuser", "qzclient_get_ftpuser", "qzclient_get_afpuser", "qzclient_get_httpuser",
      "qzclient_get_rsyncuser", "qzclient_get_nasquota", "qzclient_turnoff_nic", "qzclient_turnon_nic",
      "qzclient_group_bond", "qzclient_group_delete_bond", "qzclient_get_bond_info", "qzclient_get_route",
      "qzclient_add_bandreservation", "qzclient_add_route", "qzclient_close_bw", "qzclient_delete_bandreservation",
      "qzclient_delete_dns", "qzclient_modify_dns", "qzclient_open_bw", "qzclient_delete_route",
      "qzclient_get_gateway", "qzclient_modify_nic", "qzclient_get_nic", "qzclient_get_band_reservation",
      "qzclient_get_nic_worktype", "qzclient_set_nic_worktype", "qzclient_add_iscsi_disk", "qzclient_del_iscsi_disk",
      "qzclient_reconnect_iscsi_disk", "qzclient_set_iscsi_port", "qzclient_add_chap_user",
      "qzclient_delete_chap_user", "qzclient_modify_chap_user", "qzclient_close_iscsi", "qzclient_open_iscsi",
      "qzclient_get_chap_user", "qzclient_get_iscsi_client", "qzclient_get_iscsi_disk", "qzclient_get_iscsi_port",
      "qzclient_open_fc", "qzclient_close_fc", "qzclient_get_fc", "qzclient_validate_chap_user",
      "qzclient_get_iscsi_client_byid", "qzclient_unconnect_iscsi_disk"})
    EXPECT_TRUE(names.count(must)) << must;
}

// Counts what a folder holds apart from its two dot entries, or gives -1 if it cannot be opened.
// For /proc/self/fd the count includes the descriptor that opendir itself holds; comparing two
// counts cancels it out.
int entries(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return -1;
  int n = 0;
  while (const dirent* e = ::readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
  ::closedir(d);
  return n;
}

TEST(SharedObject, LoadAndUnloadLeaveNoDescriptorOpen) {
  // An ASSERT in here leaves only the lambda, not the test, and marks the test as failed.
  const auto cycle = [] {
    void* h = ::dlopen(QUORVEX_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(h) << ::dlerror();
    ASSERT_EQ(::dlclose(h), 0);
  };
  cycle();  // what the first load opens for good (the loader's own files)
  const int before = entries("/proc/self/fd");
  // Repetition makes a leak plain: one descriptor lost in each cycle would raise the count by 20.
  for (int i = 0; i < 20; ++i) cycle();
  EXPECT_EQ(entries("/proc/self/fd"), before);
}

// Holds up the exit of the child for 20 ms, during which the library's threads go on running
// before they are told to stop.
void host_exit_work() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

// A host that loads the library, has exit handlers of its own and ends without unloading it:
// the library's stop runs after those handlers, and its threads still find their settings.
TEST(SharedObject, ExitWithoutUnloadStopsTheThreadsWithTheirSettingsIntact) {
  // Has to be a writable array, because mkdtemp replaces the six X characters in place.
  char tmpl[] = "/tmp/qz_exit_XXXXXX";
  ASSERT_TRUE(::mkdtemp(tmpl));
  // Two separate folders tell the outcomes apart: a log in the first means the setting was still
  // known, a file in the second means the library fell back to the current folder.
  const std::string root = tmpl, log_dir = root + "/log-folder-with-a-long-name", cwd = root + "/cwd";
  ASSERT_EQ(::mkdir(log_dir.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(cwd.c_str(), 0700), 0);
  // The exit under test ends a whole process, so it happens in a child whose status and files the
  // parent can inspect.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("QUORVEX_LOG_DIR", log_dir.c_str(), 1);
    // The log folder is set before the library is loaded, as loading starts the threads that use
    // it. Failures leave through _exit, which skips the exit handlers, and their codes tell the
    // steps apart: code 3 shows up below as status 768, code 4 as 1024.
    if (::chdir(cwd.c_str()) != 0) ::_exit(3);
    // Registered before the load, so the handler belongs to the host and not to the library.
    std::atexit(host_exit_work);
    if (!::dlopen(QUORVEX_SO, RTLD_NOW | RTLD_LOCAL)) ::_exit(4);
    // Must be exit and not _exit: only a normal exit runs the handler and then the library's own
    // stop.
    std::exit(0);  // nothing logged so far: the threads' last lines open the log
  }
  int status = 0;
  // Once the child has ended, its log is complete and can be read without a race.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  std::ifstream in(log_dir + "/quorvex_log.log");
  std::stringstream text;
  text << in.rdbuf();
  // The line is written as a thread ends, so finding it in this folder proves both the orderly
  // stop and an intact setting.
  EXPECT_NE(text.str().find("thread stopped."), std::string::npos) << text.str();
  // A folder that cannot be opened gives -1 and fails here too.
  EXPECT_EQ(entries(cwd), 0) << "the library wrote into the current folder";
  std::filesystem::remove_all(root);
}

}  // namespace
