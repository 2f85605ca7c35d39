// Library stop under host threads that are still inside exports, and exports called after it.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "config.h"
#include "library_state.h"
#include "qz_test.h"

extern char** environ;

namespace qztest {
namespace {

TEST(LibraryStop, ExportsAfterTheStopFailCleanly) {
  qz::library_start();
  fake::FakeAppliance dev;
  qzclient_setServerPort(dev.address().c_str(), dev.port());
  dev.on(0, {Expect(be(0)), fake::AnyText(), Expect(be(0)), Send(be(0))});
  dev.on(1, {Expect(be(1).str("admin").str("pw")), Send(be(0).str("t"))});
  const int id = qzclient_alllogin(dev.address().c_str(), "admin", "pw");
  ASSERT_EQ(id, 0);
  qz::library_stop();
  const std::string log = qz::state_path("quorvex_log.log");
  std::remove(log.c_str());

  EXPECT_EQ(qz::library_state(), nullptr) << "a late look-up makes no state that nothing frees";
  EXPECT_EQ(qzclient_alllogin(dev.address().c_str(), "admin", "pw"), -1);
  EXPECT_EQ(qzclient_getLastError(), -101);
  EXPECT_EQ(qzclient_keepSession(id), -10);
  EXPECT_EQ(qzclient_setServerPort("10.0.0.9", 2001), -17);
  EXPECT_EQ(dev.count(1), 1) << "nothing connects after the stop";
  EXPECT_EQ(::access(log.c_str(), F_OK), -1) << "a late log line reopens no log";

  // The next start is a whole library again.
  qz::library_start();
  qzclient_setServerPort(dev.address().c_str(), dev.port());
  EXPECT_EQ(qzclient_alllogin(dev.address().c_str(), "admin", "pw"), 0);
  qz::library_stop();
}

// Each round is a process whose threads are inside exports when main returns; under the
// sanitizers any use of freed settings, log or stop signal ends it with a report.
TEST(LibraryStop, ExportsOnSeveralThreadsWhileTheLibraryStops) {
  constexpr int kRounds = 300;
  for (int round = 0; round < kRounds; ++round) {
    char* const argv[] = {const_cast<char*>(STOP_RACE_CHILD), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, STOP_RACE_CHILD, nullptr, nullptr, argv, environ), 0);
    // A round ends in well under a second; a child stuck past the bound is killed and fails.
    int status = 0;
    pid_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      FAIL() << "round " << round << ": the process did not end";
    }
    ASSERT_EQ(done, pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "round " << round << ": " << (WIFSIGNALED(status) ? "signal " : "exit ")
        << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
  }
}

}  // namespace
}  // namespace qztest
