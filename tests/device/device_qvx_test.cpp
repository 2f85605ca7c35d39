/*
 * Exercises the device layer against scripted appliances on loopback addresses and a simulated
 * SDK: choosing a device class by port, pairing the two controllers of a cluster, upgrades,
 * reboots and log downloads. An ApplianceScript fixes the answers, CUnit keeps the appliances
 * alive for the length of a test, and the tests then compare returned codes and error texts with
 * the messages the appliance counted or received. Log downloads also need the listener thread that
 * the fixture starts, because the archive comes back over a separate connection. Tests skip when
 * their first appliance cannot take the device port.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "device/connect_device.h"
#include "device/device_qvx.h"
#include "device/error_texts.h"
#include "device/pushback.h"
#include "fixtures/loopback_block.h"
#include "loopback.h"
#include "scripted_appliance.h"
#include "sdk_sim.h"

namespace {

namespace fs = std::filesystem;
using devtest::ApplianceScript;
using devtest::CScriptedAppliance;
using tessaly::Millis;

constexpr uint16_t kServicePort = 2001;
// The appliances of this program sit on the fixed device port, in a block of 127.77.*.* of its own.
std::string Addr(int n) {
  static const fixtures::LoopbackBlock block(77);
  return block.Address(n);
}

// Appliances on their own loopback addresses, all on the device port.
class CUnit {
 public:
  // Returns false when the appliance could not listen on its address; the tests treat that as a
  // reason to skip for the first appliance and as a failure for further ones.
  bool Add(int n, const ApplianceScript& script) {
    auto a = std::make_unique<CScriptedAppliance>(Addr(n), kServicePort, script);
    if (!a->Listening()) return false;
    m_appliances[n] = std::move(a);
    return true;
  }
  // An appliance has to be added first: at() throws for a number that is not in the map.
  CScriptedAppliance& operator[](int n) { return *m_appliances.at(n); }

 private:
  std::map<int, std::unique_ptr<CScriptedAppliance>> m_appliances;
};

// Script of a clustered controller. A result of 1 for the short query carries the peer's address
// in its text. With 0 the extended query is asked as well, and its text holds two addresses split
// by a colon.
ApplianceScript Cluster(int32_t otherResult, const std::string& otherText, int32_t exResult = -2,
                        const std::string& exText = "") {
  ApplianceScript s;
  s.cluster = 1;
  s.otherResult = otherResult;
  s.otherText = otherText;
  s.otherExResult = exResult;
  s.otherExText = exText;
  return s;
}

TEST(ConnectDevice, PeerScenarios) {
  ApplianceScript refusing;
  refusing.password = "other";
  struct Case {
    const char* what;
    ApplianceScript unit;
    std::map<int, ApplianceScript> others;
    bool ok;
    std::string ip, originalIp, peerIp, error;
    int unitLogins, unitLogouts;
  };
  const std::string each = "双控设备" + Addr(1) + "在尝试登录到每一个控制器的时候失败";
  const std::string other = "双控设备" + Addr(1) + "在尝试登录到另一个控制器的时候失败";
  // In the extended case with blanks, the answer names addresses 3 and 4. The device moves to 3,
  // remembers 1 as its original address and takes 4 as its peer, so the first unit sees one login
  // and one logout. Failures name the address first asked for, and the text for "each controller"
  // differs from the one for "the other controller".
  const Case cases[] = {
      {"single controller", ApplianceScript{}, {}, true, Addr(1), "", "", "", 1, 0},
      {"peer by the short query", Cluster(1, Addr(2)), {{2, {}}}, true, Addr(1), "", Addr(2), "", 1, 0},
      {"extended answer with blanks", Cluster(0, "", 0, "  " + Addr(3) + " :\t" + Addr(4) + "  "),
       {{3, {}}, {4, {}}}, true, Addr(3), Addr(1), Addr(4), "", 1, 1},
      {"extended answer without colon", Cluster(0, "", 0, Addr(5)), {{5, {}}}, false, "", "", "", each, 1, 1},
      {"extended query fails", Cluster(0, "", -1, ""), {}, false, "", "", "", other, 2, 2},
      {"peer login refused", Cluster(1, Addr(6)), {{6, refusing}}, false, "", "", "", other, 1, 1},
      {"blank peer address", Cluster(1, "   "), {}, false, "", "", "", other, 1, 1},
      {"peer address not an address", Cluster(1, "peer;rm -rf"), {}, false, "", "", "", other, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CUnit unit;
    if (!unit.Add(1, c.unit)) GTEST_SKIP() << "device port taken on loopback";
    for (const auto& [n, script] : c.others) ASSERT_TRUE(unit.Add(n, script));
    std::string error;
    auto device = ConnectDevice(Addr(1), "power_admin", "pw", kServicePort, error);
    EXPECT_EQ(device != nullptr, c.ok);
    EXPECT_EQ(error, c.error);
    // Message 1 is the login and message 2 the logout, so equal counts mean that no session is
    // left open on that appliance.
    EXPECT_EQ(unit[1].Count(1), c.unitLogins);
    EXPECT_EQ(unit[1].Count(2), c.unitLogouts);
    // After a failed connection, an appliance that accepted a login must have been logged out
    // again. One with another password opened no session, so its counts are not compared.
    if (!device) {
      for (const auto& [n, script] : c.others) {
        if (script.password == "pw") {
          EXPECT_EQ(unit[n].Count(1), unit[n].Count(2)) << "session left at " << n;
        }
      }
      continue;
    }
    EXPECT_EQ(device->GetDeviceType(), 0);
    EXPECT_EQ(device->m_strIp, c.ip);
    EXPECT_EQ(device->m_strOriginalIp, c.originalIp);
    EXPECT_EQ(device->m_pPeer ? device->m_pPeer->m_strIp : "", c.peerIp);
    if (!c.peerIp.empty()) {
      // The link runs one way: the peer does not point back to the device.
      EXPECT_EQ(device->m_pPeer->m_pPeer, nullptr);
      // The last field of the address is the appliance's number, so an address ending in .4 leads
      // to unit[4].
      const int peer = std::stoi(c.peerIp.substr(c.peerIp.rfind('.') + 1));
      device.reset();  // the object and its peer end their sessions with it
      EXPECT_EQ(unit[peer].Count(2), 1);
      const int own = std::stoi(c.ip.substr(c.ip.rfind('.') + 1));
      EXPECT_EQ(unit[own].Count(2), unit[own].Count(1));
    }
  }
}

// Of the ports tried, 2001 gives device type 0 and 8000, the SDK, type 1; the others are refused
// without a login. The type in a failing row is not compared.
TEST(ConnectDevice, FactoryByPort) {
  devtest::CSdkSim sim("factory");
  sim.Use("device 127.0.0.9 8000 admin secret\n");
  CUnit unit;
  if (!unit.Add(1, ApplianceScript{})) GTEST_SKIP() << "device port taken on loopback";
  const std::string noProtocol = "[ERR] 未能探测到IP为的设备可接受的连接协议";
  struct Case {
    std::string ip;
    int port;
    std::string user, password, before;
    bool ok;
    std::string error;
    int type;
  };
  const Case cases[] = {
      {Addr(1), 2000, "power_admin", "pw", "", false, noProtocol, 0},
      {Addr(1), 8006, "power_admin", "pw", "", false, noProtocol, 0},
      {Addr(1), 1234, "power_admin", "pw", "earlier", false, noProtocol + "earlier", 0},
      {Addr(1), 2001, "power_admin", "pw", "", true, "", 0},
      {Addr(1), 2001, "power_admin", "bad", "", false, noProtocol + "用户名或者密码错造成登录失败时的返回值", 0},
      {Addr(20), 2001, "power_admin", "pw", "", false, noProtocol + "未知错误", 0},
      {"127.0.0.9", 8000, "admin", "secret", "", true, "", 1},
      {"127.0.0.9", 8000, "admin", "bad", "", false, "登录用户名及密码错误，IP：127.0.0.9", 0},
      {"127.0.0.8", 8000, "admin", "secret", "", false,
       "登录用户名及密码错误，IP：127.0.0.8调用SDK失败，错误码为7，请核查SDK手册", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ip + ":" + std::to_string(c.port) + " " + c.password);
    // Text already in the string is kept: in the row with "earlier" it ends up behind the new
    // message instead of being replaced.
    std::string error = c.before;
    auto device = ConnectDevice(c.ip, c.user, c.password, c.port, error);
    EXPECT_EQ(device != nullptr, c.ok);
    EXPECT_EQ(error, c.error);
    if (device) {
      EXPECT_EQ(device->GetDeviceType(), c.type);
    }
  }
}

TEST(DeviceQvx, UpgradeCodesAndTexts) {
  // The process id in the name keeps test programs running at the same time from sharing the
  // package.
  const fs::path package = fs::temp_directory_path() / ("qvx_pkg_" + std::to_string(::getpid()) + ".bin");
  std::ofstream(package) << "PKG";
  struct Case {
    int32_t verdict;
    const char* path;  // null: the package
    int result;
    const char* error;
  };
  // The appliance's verdict is returned unchanged, and its text comes from a table of its own.
  // Codes without an entry, such as -4 and 7, give the unknown-error text. So does -16 for a
  // package that cannot be opened, although QvxErrorText has a text for that number.
  const Case cases[] = {
      {0, nullptr, 0, "untouched"},
      {-1, nullptr, -1, "升级包内容无法读取"},
      {-2, nullptr, -2, "升级包内容无法按规则读取"},
      {-3, nullptr, -3, "升级过程错误"},
      {-4, nullptr, -4, "未知错误"},
      {-5, nullptr, -5, "系统卡剩余空间不足"},
      {-10, nullptr, -10, "系统序列号不匹配"},
      {-11, nullptr, -11, "系统时间不匹配"},
      {-12, nullptr, -12, "系统版本不匹配"},
      {-13, nullptr, -13, "系统类型不匹配"},
      {-200, nullptr, -200, "加锁失败"},
      {7, nullptr, 7, "未知错误"},
      {0, "/nonexistent/package.bin", -16, "未知错误"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verdict);
    ApplianceScript script;
    script.uploadResult = c.verdict;
    CUnit unit;
    if (!unit.Add(7, script)) GTEST_SKIP() << "device port taken on loopback";
    CDeviceQVX device(Addr(7), "power_admin", "pw", kServicePort);
    std::string error = "untouched";
    ASSERT_EQ(device.Login(error), 0);
    EXPECT_EQ(device.Upgrade("patch.bin", c.path ? c.path : package.string(), error), c.result);
    EXPECT_EQ(error, c.error);
    if (!c.path) {
      // Message 30 arrives as the package's name and its contents joined by a bar.
      EXPECT_EQ(unit[7].Received(30), std::vector<std::string>{"patch.bin|PKG"});
    }
  }
  // No session with that id: the library's -10 reads like the appliance's -10.
  CDeviceQVX stale(Addr(7), "power_admin", "pw", kServicePort);
  stale.m_nSessionId = 1 << 20;
  std::string error;
  EXPECT_EQ(stale.Upgrade("patch.bin", package.string(), error), -10);
  EXPECT_EQ(error, "系统序列号不匹配");
  // A device ends its session when it is destroyed, so the made-up id is taken out first.
  stale.m_nSessionId = -1;
  fs::remove(package);
}

TEST(DeviceQvx, RebootAndErrorTexts) {
  // The appliance's answer is returned as it is, and the error string is written just when that
  // answer is not 0.
  for (const int32_t answer : {0, 5}) {
    ApplianceScript script;
    script.controlResult = answer;
    CUnit unit;
    if (!unit.Add(8, script)) GTEST_SKIP() << "device port taken on loopback";
    CDeviceQVX device(Addr(8), "power_admin", "pw", kServicePort);
    std::string error = "untouched";
    ASSERT_EQ(device.Login(error), 0);
    EXPECT_EQ(device.Reboot("reboot", error), answer);
    EXPECT_EQ(error, answer == 0 ? "untouched" : "重启设备失败");
    EXPECT_EQ(unit[8].Received(33), std::vector<std::string>{"reboot"});
  }
  // Here -10 means an expired session, while the same number from Upgrade reads as a serial number
  // mismatch, so the two tables must stay apart. Zero has no text of its own either.
  const std::pair<int, const char*> texts[] = {
      {-1, "用户名或者密码错造成登录失败时的返回值"},
      {-2, "同一客户端，同一用户名，同时登录Session过多时的返回值"},
      {-10, "用户Session已过期失效"},
      {-11, "传给API函数的缓冲区不够大"},
      {-12, "传给API函数的参数有误，有NULL值传入不可为空的指针"},
      {-16, "打开文件失败"},
      {-101, "未知错误"},
      {0, "未知错误"},
  };
  for (const auto& [code, text] : texts) EXPECT_EQ(QvxErrorText(code), text) << code;
}

// Runs the push-back listener for the length of one test. The listener follows its own test clock,
// which stands still until TearDown moves it, so it cannot time out during a slow test.
class DeviceQvxDownload : public ::testing::Test {
 protected:
  // The final 0 leaves a port already set in the environment as it is. With port 0 the system
  // chooses, so tests must ask PushbackListenPort() for the real number.
  static void SetUpTestSuite() { ::setenv("TESSALY_PUSHBACK_PORT", "0", 0); }  // any free port
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("qvx_download_" + std::to_string(::getpid()));
    fs::create_directories(m_dir);
    m_listener = std::thread([this] { LogListenThread(m_listenClock); });
    // Waits up to 200 x 10 ms = 2 seconds for the listener to come up. If the check below fails,
    // the test body is skipped but TearDown still runs, so the thread is joined either way.
    for (int i = 0; i < 200 && !g_logListening; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(PushbackListenPort(), 0);
  }
  void TearDown() override {
    // Moving the clock on by 301 seconds lets the listener run out of time. This must come before
    // the join, which would otherwise wait for a thread that sees no time pass.
    m_listenClock.Advance(Millis(301000));
    m_listener.join();
    fs::remove_all(m_dir);
  }
  fs::path m_dir;
  tessaly::CTestClock m_listenClock;
  std::thread m_listener;
};

TEST_F(DeviceQvxDownload, ArchivePushedBackFromTheDevicesAddress) {
  ApplianceScript script;
  // Eight bytes of header, the second half being the length 3 in big-endian order, and then the
  // three bytes "log". The saved file must be 3 bytes long, so the header is not stored with the
  // archive.
  script.pushBack = devtest::Cat({devtest::Le32(0), devtest::Be32(3), devtest::Text("log")});
  script.pushPort = PushbackListenPort();
  CUnit unit;
  if (!unit.Add(9, script)) GTEST_SKIP() << "device port taken on loopback";
  tessaly::CRealClock clock(0.01);
  CDeviceQVX device(Addr(9), "power_admin", "pw", kServicePort, clock);
  std::string error;
  ASSERT_EQ(device.Login(error), 0);
  EXPECT_EQ(device.DownloadLog(m_dir.string() + "/", "", error), 0) << error;
  EXPECT_EQ(fs::file_size(m_dir / ("maintain_" + Addr(9) + ".log.tar.gz")), 3u);
}

// When the appliance refuses the request, no archive will come, so the download must end without a
// single pause on the clock and without leaving its task in the shared list.
TEST_F(DeviceQvxDownload, RefusedRequestReturnsAtOnce) {
  ApplianceScript script;
  script.logStatus = -3;
  CUnit unit;
  if (!unit.Add(10, script)) GTEST_SKIP() << "device port taken on loopback";
  tessaly::CTestClock clock;
  CDeviceQVX device(Addr(10), "power_admin", "pw", kServicePort, clock);
  std::string error;
  ASSERT_EQ(device.Login(error), 0);
  size_t before = 0;
  {
    // The lock is held just for reading the size and released before DownloadLog, which could
    // otherwise block on the task list.
    std::lock_guard lock(g_downTaskLock);
    before = g_downTasks.size();
  }
  // The appliance's own status, -3, is not passed on; the caller sees -1.
  EXPECT_EQ(device.DownloadLog(m_dir.string() + "/", "", error), -1);
  EXPECT_EQ(error, "未知错误");  // the last login's reason: none
  EXPECT_TRUE(clock.Pauses().empty());
  std::lock_guard lock(g_downTaskLock);
  // Comparing with the earlier size, not with zero, keeps the check independent of tasks left by
  // other tests.
  EXPECT_EQ(g_downTasks.size(), before);
}

}  // namespace
