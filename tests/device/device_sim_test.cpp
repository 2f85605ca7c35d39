// The device objects against the simulated appliance process.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "device/connect_device.h"
#include "device/pushback.h"
#include "fixtures/loopback_block.h"
#include "fixtures/sim_process.h"
#include "loopback.h"

namespace {

namespace fs = std::filesystem;
using tessaly::Millis;
using tessaly::test::CSimProcess;
using tessaly::test::SSimSettings;

constexpr uint16_t kServicePort = 2001;
// The simulated units of this program sit on the fixed device port, in a block of 127.78.*.* of
// its own.
std::string Addr(int n) {
  // The block is created on the first call and shared by the tests here, which use different
  // numbers (1 and 2, then 3 and 4) so that their units do not collide.
  static const fixtures::LoopbackBlock block(78);
  return block.Address(n);
}

class DeviceSimTest : public ::testing::Test {
 protected:
  // The last argument, 0, keeps a port already set in the environment.
  static void SetUpTestSuite() { ::setenv("TESSALY_PUSHBACK_PORT", "0", 0); }  // any free port
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("device_sim_" + std::to_string(::getpid()));
    fs::create_directories(m_dir);
    std::ofstream(m_dir / "archive.tar.gz", std::ios::binary) << "simulated archive";
  }
  void TearDown() override {
    // The listener ends after 300 seconds without a connection, so its clock is moved 301 seconds
    // on. The join is needed because destroying a joinable thread ends the program.
    if (m_listener.joinable()) {
      m_listenClock.Advance(Millis(301000));
      m_listener.join();
    }
    fs::remove_all(m_dir);
  }
  // Call this after StartListener when the test needs a push: without a running listener the
  // settings carry no pushback line. A non-empty extra must end in a newline, because another line
  // is appended straight after it.
  SSimSettings Settings(std::vector<std::string> addresses, const std::string& extra) {
    SSimSettings s;
    s.addresses = std::move(addresses);
    s.port = kServicePort;
    s.extra = extra + "log_archive " + (m_dir / "archive.tar.gz").string() + "\n";
    // The simulator learns where to push at its start: the listener runs by then.
    if (g_logListening) s.extra += "pushback 127.0.0.1:" + std::to_string(PushbackListenPort()) + "\n";
    return s;
  }
  void StartListener() {
    m_listener = std::thread([this] { LogListenThread(m_listenClock); });
    // Waits at most 2 seconds. The assertion below leaves only this helper, not the test that
    // called it.
    for (int i = 0; i < 200 && !g_logListening; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(PushbackListenPort(), 0);
  }

  fs::path m_dir;
  tessaly::CTestClock m_listenClock;
  std::thread m_listener;
};

TEST_F(DeviceSimTest, ControllersOfTheUnit) {
  struct Case {
    const char* what;
    std::vector<std::string> addresses;
    const char* extra;
    std::string ip, originalIp, peerIp;
  };
  // The original address is expected only with the extended query; the short query finds the peer
  // but leaves that field empty.
  const Case cases[] = {
      {"single controller", {Addr(1)}, "", Addr(1), "", ""},
      {"peer by the short query", {Addr(1), Addr(2)}, "peer_query direct\n", Addr(1), "", Addr(2)},
      {"peer by the extended query", {Addr(1), Addr(2)}, "peer_query extended\n", Addr(1), Addr(1), Addr(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSimProcess sim(Settings(c.addresses, c.extra));
    // Skipping leaves the whole test, so the remaining cases are not tried either.
    if (!sim.Started()) GTEST_SKIP() << sim.Error();
    std::string error;
    auto device = ConnectDevice(c.addresses[0], "power_admin", "simpass", kServicePort, error);
    ASSERT_TRUE(device) << error;
    EXPECT_EQ(device->m_strIp, c.ip);
    EXPECT_EQ(device->m_strOriginalIp, c.originalIp);
    EXPECT_EQ(device->m_pPeer ? device->m_pPeer->m_strIp : "", c.peerIp);
  }
}

TEST_F(DeviceSimTest, EachControllerPushesItsOwnArchive) {
  StartListener();
  CSimProcess sim(Settings({Addr(3), Addr(4)}, "peer_query direct\n"));
  if (!sim.Started()) GTEST_SKIP() << sim.Error();
  // Runs the device's waits a hundred times faster, while the archive still travels over real
  // sockets.
  tessaly::CRealClock clock(0.01);
  std::string error;
  auto device = ConnectDevice(Addr(3), "power_admin", "simpass", kServicePort, error, clock);
  ASSERT_TRUE(device) << error;
  ASSERT_TRUE(device->m_pPeer);
  const std::string folder = m_dir.string() + "/";
  EXPECT_EQ(device->DownloadLog(folder, "", error), 0) << error;
  // The peer is asked separately and stores a file under its own address, so one archive cannot
  // pass for both.
  EXPECT_EQ(device->m_pPeer->DownloadLog(folder, "", error), 0) << error;
  for (const std::string& ip : {Addr(3), Addr(4)}) {
    const fs::path archive = m_dir / ("maintain_" + ip + ".log.tar.gz");
    EXPECT_TRUE(fs::exists(archive)) << ip;
    if (fs::exists(archive)) {
      // 17 is the length of "simulated archive", the text SetUp wrote.
      EXPECT_EQ(fs::file_size(archive), 17u);
    }
  }
}

}  // namespace
