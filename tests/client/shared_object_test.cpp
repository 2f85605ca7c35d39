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
