// The library against the simulated appliance, end to end over loopback.
#include <quorvex.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixtures/bound_port.h"
#include "fixtures/sim_process.h"
#include "gtest/gtest.h"
#include "library.h"

namespace {

using tessaly::test::CSimProcess;
using tessaly::test::SSimSettings;

// The simulator is told the receiver's port at its start, before the receiver listens.
const fixtures::BoundPort* g_pushback_port = nullptr;

// A file that cannot be opened reads as an empty string, so comparing it with non-empty content
// fails as it should.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Enters the simulator's port for the chosen controller before the login, as each address has its
// own entry in the port table. Gives the session id or -1.
int login(const CSimProcess& sim, size_t controller = 0, const char* password = "simpass") {
  qzclient_setServerPort(sim.Address(controller).c_str(), sim.Port());
  return qzclient_alllogin(sim.Address(controller).c_str(), "power_admin", password);
}

TEST(LibraryWithSimulator, LoginAndAWrongPassword) {
  SSimSettings s;
  s.extra = "login_fail_status -7\n";
  CSimProcess sim(s);
  ASSERT_TRUE(sim.Started()) << sim.Error();
  const int id = login(sim);
  EXPECT_GE(id, 0);
  EXPECT_EQ(login(sim, 0, "wrong"), -1);
  EXPECT_EQ(qzclient_getLastError(), -7);
  // The failed second login must not have harmed the first session.
  EXPECT_EQ(qzclient_keepSession(id), 0);
  EXPECT_EQ(qzclient_logout(id), 0);
}

TEST(LibraryWithSimulator, DualControllerAndItsPeerAddress) {
  // In direct mode the first query gives 0 and the peer's address. In extended mode it gives 1,
  // and the caller has to ask the second function, which returns both addresses joined by a colon.
  for (const char* mode : {"direct", "extended"}) {
    SSimSettings s;
    s.addresses = {"127.0.0.2", "127.0.0.3"};
    s.extra = std::string("peer_query ") + mode + "\n";
    CSimProcess sim(s);
    ASSERT_TRUE(sim.Started()) << sim.Error();
    const int id = login(sim);
    ASSERT_GE(id, 0);
    EXPECT_EQ(qzclient_Is_cluster(id), 1);
    char other[20] = {};
    const int r = qzclient_get_other_info(id, "127.0.0.2", other, sizeof other);
    if (std::string(mode) == "direct") {
      EXPECT_EQ(r, 0);
      EXPECT_STREQ(other, "127.0.0.3");
    } else {
      EXPECT_EQ(r, 1);
      char pair[64] = {};
      EXPECT_EQ(qzclient_get_other_infoEx(id, pair, sizeof pair), 0);
      EXPECT_STREQ(pair, "127.0.0.2:127.0.0.3");
    }
    EXPECT_GE(login(sim, 1), 0);  // the other controller answers on its own address
  }
}

TEST(LibraryWithSimulator, UploadStoresThePackageAndGivesTheVerdict) {
  SSimSettings s;
  s.extra = "upload_dir uploads\nupload_verdict -200\n";
  CSimProcess sim(s);
  ASSERT_TRUE(sim.Started()) << sim.Error();
  const int id = login(sim);
  ASSERT_GE(id, 0);
  const auto pkg = sim.Folder() / "local.bin";
  std::string bytes(300000, '\0');
  // The pattern runs through all byte values, zeros and line ends included: byte 37 is 259, stored
  // as 3. Handling the data as text or stopping at a zero would show.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // upload reads it.
  std::ofstream(pkg, std::ios::binary) << bytes;
  int verdict = 1;
  // Two results: the return value says that the transfer worked, the last argument takes the
  // device's verdict, which may still be a refusal.
  EXPECT_EQ(qzclient_upload_bios(id, "patch_1.bin", pkg.c_str(), &verdict), 0);
  EXPECT_EQ(verdict, -200);
  EXPECT_EQ(read_file(sim.UploadDir() / "127.0.0.2" / "patch_1.bin"), bytes);
  EXPECT_EQ(qzclient_system_control(id, "reboot"), 0);
}

TEST(LibraryWithSimulator, MaintenanceLogIsPushedBackIntoTheFile) {
  SSimSettings s;
  s.extra = "log_archive archive.tar.gz\npushback 127.0.0.1:" + std::to_string(g_pushback_port->port()) + "\n";
  CSimProcess sim(s);
  ASSERT_TRUE(sim.Started()) << sim.Error();
  const std::string archive(70000, 'z');
  // Written after the simulator has started but before the download asks for it.
  std::ofstream(sim.Folder() / "archive.tar.gz", std::ios::binary) << archive;
  const int id = login(sim);
  ASSERT_GE(id, 0);
  const auto out = sim.Folder() / "maintain_127.0.0.2.log.tar.gz";
  EXPECT_EQ(qzclient_download_complete_maintainlog(id, out.c_str()), 0);
  EXPECT_EQ(read_file(out), archive);
}

}  // namespace

int main(int argc, char** argv) {
  // Lives in main, so the global pointer to it stays valid for all tests.
  const auto pushback = fixtures::BoundPort::ForListener();
  g_pushback_port = &pushback;
  ::setenv("QUORVEX_PUSHBACK_PORT", std::to_string(pushback.port()).c_str(), 1);
  ::setenv("QUORVEX_ALARM_PORT", "0", 1);
  ::setenv("QUORVEX_TIMEOUT_SCALE", "0.1", 1);
  ::testing::InitGoogleTest(&argc, argv);
  // Comes after the environment is set, since the configuration is read once. All tests share this
  // one library, so ids run on from test to test and are checked only for not being negative.
  qz::library_start();
  const int r = RUN_ALL_TESTS();
  qz::library_stop();
  return r;
}
