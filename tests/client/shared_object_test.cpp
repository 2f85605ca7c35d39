// The shared object as a caller sees it: only the interface is exported, and unloading it
// stops its threads before anything is freed.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "gtest/gtest.h"

namespace {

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

TEST(SharedObject, ExportsOnlyTheInterface) {
  const std::set<std::string> names = exported_names(QUORVEX_SO);
  ASSERT_FALSE(names.empty());
  for (const std::string& n : names) {
    const bool ok = n.rfind("qzclient_", 0) == 0 || n == "GetNvrUserSession" || n == "long2qztime" ||
                    n == "qztime2long" || n == "qztime2str" || n == "str2qztime" || n == "getqztimeinterval";
    EXPECT_TRUE(ok) << "unexpected export " << n;
  }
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
  for (const char* must : catalogue) EXPECT_TRUE(names.count(must)) << must;
}

TEST(SharedObject, LoadAndUnloadStartAndJoinTheThreads) {
  for (int round = 0; round < 3; ++round) {
    void* h = ::dlopen(QUORVEX_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(h) << ::dlerror();
    using interval_fn = int (*)(int);
    auto set_interval = reinterpret_cast<interval_fn>(::dlsym(h, "qzclient_setAlarmInterval"));
    ASSERT_TRUE(set_interval);
    EXPECT_EQ(set_interval(1), 0);
    // Unloading joins both threads: no library code may run after dlclose returns.
    EXPECT_EQ(::dlclose(h), 0);
  }
}

}  // namespace
