#include <ferrolink.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "device/connect_device.h"
#include "device/device_sdk.h"
#include "sdk_sim.h"

namespace {

namespace fs = std::filesystem;
using tessaly::Millis;

const char* const kDevice = "device 127.0.0.9 8000 admin secret\n";

// Handles still open in the stand-in: any open one still answers a state query.
int OpenHandles() {
  // Probes handle numbers 0 to 1999 with both queries, since an upgrade and a download are asked
  // about through different calls. Callers expect 0 while the device is still logged in, so the
  // login itself must not count.
  int open = 0;
  int percent = 0;
  for (int h = 0; h < 2000; ++h)
    open += (FRL_DEV_GetUpgradeState(h) != -1) + (FRL_DEV_GetDownloadState(h, &percent) != -1);
  return open;
}

class DeviceSdkTest : public ::testing::Test {
 protected:
  std::unique_ptr<CDeviceSDK> LoggedIn(const std::string& extra) { return LoggedIn(extra, m_clock); }
  // The device pauses on this clock later, inside Upgrade or DownloadLog, which take no clock of
  // their own. The clock must therefore outlive the device, and callers declare it first.
  std::unique_ptr<CDeviceSDK> LoggedIn(const std::string& extra, tessaly::IClock& clock) {
    // The script has to be in place before Login, and its device line must match the address,
    // port, user and password passed below.
    m_sim.Use(kDevice + extra);
    auto device = std::make_unique<CDeviceSDK>("127.0.0.9", "admin", "secret", 8000, clock);
    std::string error;
    EXPECT_EQ(device->Login(error), 0) << error;
    return device;
  }
  devtest::CSdkSim m_sim{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  tessaly::CTestClock m_clock;
};

// Each word in a case is the answer to one state query. After 2 or 12 the device pauses and asks
// again, 1 ends the upgrade with 0, and 3, 4, 5 and 11 end it with the failure text. So "2 2 1"
// takes two pauses and "3" none.
TEST_F(DeviceSdkTest, UpgradeStateSequences) {
  struct Case {
    const char* states;
    int result;
    const char* error;
    size_t pauses;
  };
  const Case cases[] = {
      {"1", 0, "", 0},
      {"2 2 1", 0, "", 2},
      {"12 1", 0, "", 1},
      {"2 5", -1, "升级失败", 1},
      {"3", -1, "升级失败", 0},
      {"4", -1, "升级失败", 0},
      {"11", -1, "升级失败", 0},
  };
  const fs::path package = m_sim.Dir() / "patch.bin";
  std::ofstream(package) << "package";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.states);
    tessaly::CTestClock clock;
    auto device = LoggedIn(std::string("upgrade ") + c.states + "\n", clock);
    std::string error;
    EXPECT_EQ(device->Upgrade("patch.bin", package.string(), error), c.result);
    EXPECT_EQ(error, c.error);
    // Builds a vector of c.pauses equal entries, so this checks both how often the device paused
    // and how long each pause was.
    EXPECT_EQ(clock.Pauses(), std::vector<Millis>(c.pauses, CDeviceSDK::kStatePollPause));
    EXPECT_EQ(OpenHandles(), 0);
  }
  // The script has no upgrade line here. The package path does not exist, and the SDK's own error
  // number, 35, has to show up in the text.
  auto device = LoggedIn("");
  std::string error;
  EXPECT_EQ(device->Upgrade("x", (m_sim.Dir() / "missing.bin").string(), error), -1);
  EXPECT_EQ(error, "调用SDK失败，错误码为35，请核查SDK手册");
}

// Each step is a state and a percentage. State 4 is judged by its percentage: 4:100 succeeds,
// while 4:99 fails. State 7 is waited out like 2, so "7:0 1:100" succeeds after one pause.
TEST_F(DeviceSdkTest, DownloadStateSequences) {
  struct Case {
    const char* steps;
    int result;
    const char* error;
    size_t pauses;
  };
  const Case cases[] = {
      {"2:10 2:60 1:100", 0, "", 2},
      {"4:100", 0, "", 0},
      {"2:50 4:99", -1, "下载失败", 1},
      {"3:0", -1, "下载失败", 0},
      {"7:0 1:100", 0, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    tessaly::CTestClock clock;
    const fs::path archive = m_sim.Dir() / "maintain_127.0.0.9.log.tar.gz";
    // A successful case leaves its archive behind; without this removal the next failing case
    // would find that file and the existence check would fail.
    fs::remove(archive);
    auto device = LoggedIn(std::string("download ") + c.steps + "\n", clock);
    std::string error;
    EXPECT_EQ(device->DownloadLog(m_sim.Folder(), "", error), c.result);
    EXPECT_EQ(error, c.error);
    // The archive must exist after success and must be gone after failure, so a broken download
    // may not leave a partial file under the final name.
    EXPECT_EQ(fs::exists(archive), c.result == 0);
    EXPECT_EQ(clock.Pauses(), std::vector<Millis>(c.pauses, CDeviceSDK::kStatePollPause));
    EXPECT_EQ(OpenHandles(), 0);
  }
}

// A device that keeps answering "still running" is given up on once the wait limit has passed
// on the clock, with the operation's own failure text; the handle is closed all the same.
TEST_F(DeviceSdkTest, StateWaitsEndAtTheirLimit) {
  const fs::path package = m_sim.Dir() / "patch.bin";
  std::ofstream(package) << "package";
  struct Case {
    const char* sim;
    bool upgrade;
    Millis limit;  // zero: the device's default
    const char* error;
    // Pauses are one second long, so the count is the limit in seconds rounded up: 10,000 ms gives
    // 10, and 2,500 ms gives 3 because the limit passes during the third pause.
    size_t pauses;
  };
  const Case cases[] = {
      {"upgrade 2\n", true, Millis{0}, "升级失败", 3600},
      {"upgrade 12\n", true, Millis{10'000}, "升级失败", 10},
      {"download 2:50\n", false, Millis{0}, "下载失败", 3600},
      {"download 7:0\n", false, Millis{2'500}, "下载失败", 3},
  };
  // The two cases that expect 3600 pauses rest on this default.
  EXPECT_EQ(CDeviceSDK::kDefaultStateWaitLimit, std::chrono::minutes(60));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sim);
    tessaly::CTestClock clock;
    auto device = LoggedIn(c.sim, clock);
    if (c.limit.count() > 0) device->SetStateWaitLimit(c.limit);
    std::string error;
    const int result = c.upgrade ? device->Upgrade("patch.bin", package.string(), error)
                                 : device->DownloadLog(m_sim.Folder(), "", error);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(clock.Pauses().size(), c.pauses);
    EXPECT_EQ(OpenHandles(), 0);
  }
  // The factory hands its limit to the devices it makes.
  m_sim.Use(std::string(kDevice) + "upgrade 2\n");
  tessaly::CTestClock clock;
  std::string error;
  // Connecting must not pause on this clock: the 3 pauses counted below are all used up by the
  // upgrade's 3,000 ms limit.
  auto device = ConnectDevice("127.0.0.9", "admin", "secret", 8000, error, clock, Millis{3'000});
  ASSERT_NE(device, nullptr) << error;
  EXPECT_EQ(device->Upgrade("patch.bin", package.string(), error), -1);
  EXPECT_EQ(clock.Pauses().size(), 3u);
}

// The text is seeded with "before" to show that Reboot leaves it alone on acceptance and refusal
// alike; only the return value tells them apart.
TEST_F(DeviceSdkTest, RebootLeavesTextOnRefusal) {
  for (const bool accept : {true, false}) {
    auto device = LoggedIn(accept ? "reboot accept\n" : "reboot refuse\n");
    std::string error = "before";
    EXPECT_EQ(device->Reboot("reboot", error), accept ? 0 : -1);
    EXPECT_EQ(error, "before");
  }
}

TEST_F(DeviceSdkTest, XmlRequestBounds) {
  // 1023 characters is the longest request line accepted; the same line with one more character is
  // refused as a parameter error. The body is refused at 1024 too.
  const std::string longest(1023, 'a');
  const std::string mid(5000, 'm');
  // The reply is 100 characters over the maximum. It is cut to kXmlReplyMax and the call still
  // returns true, so a caller can't tell from the result that text was lost.
  const std::string big(CDeviceInfo::kXmlReplyMax + 100, 'r');
  auto device = LoggedIn("xml GET /info => <i/>\nxml " + longest + " => ok\nxml GET /mid => " + mid +
                         "\nxml GET /big => " + big + "\n");
  struct Case {
    const char* what;
    const char* line;
    const char* body;
    bool result;
    const char* error;
    size_t replyLength;
  };
  const std::string tooLong(1024, 'a');
  const Case cases[] = {
      {"no request line", nullptr, nullptr, false, "参数错误", 0},
      {"plain", "GET /info", nullptr, true, "", 4},
      {"longest line that fits", longest.c_str(), "", true, "", 2},
      {"line too long", tooLong.c_str(), nullptr, false, "参数错误", 0},
      {"body too long", "GET /info", tooLong.c_str(), false, "参数错误", 0},
      {"reply above the old 4 KiB buffer", "GET /mid", nullptr, true, "", 5000},
      {"reply cut to the buffer", "GET /big", nullptr, true, "", CDeviceInfo::kXmlReplyMax},
      {"unknown request", "GET /none", nullptr, false, "接口调用失败", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error, reply;
    EXPECT_EQ(device->XmlRequest(c.line, c.body, &reply, error), c.result);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(reply.size(), c.replyLength);
  }
  std::string error;
  // A null reply pointer is allowed when the caller only wants to know whether the request
  // succeeded.
  EXPECT_TRUE(device->XmlRequest("GET /info", nullptr, nullptr, error));
}

TEST_F(DeviceSdkTest, LoginFailureTextsAndBaseOperations) {
  m_sim.Use(kDevice);
  struct Case {
    const char* ip;
    const char* password;
    const char* error;
  };
  const Case cases[] = {
      {"127.0.0.9", "wrong", ""},
      {"127.0.0.10", "secret", "调用SDK失败，错误码为7，请核查SDK手册"},
  };
  for (const Case& c : cases) {
    CDeviceSDK device(c.ip, "admin", c.password, 8000, m_clock);
    // Starting from "x" shows that Login overwrites the text even for a wrong password, where the
    // expected text is empty.
    std::string error = "x";
    EXPECT_EQ(device.Login(error), -1);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(device.m_lLoginId, -1);
  }
  CDeviceSDK sdk("127.0.0.9", "admin", "secret", 8000, m_clock);
  EXPECT_EQ(sdk.GetDeviceType(), 1);
  std::string error;
  EXPECT_EQ(sdk.ConnectPeer(error), -1);
  // This object has never logged in, yet Relogin must still succeed.
  EXPECT_EQ(sdk.Relogin(error), 0);

  // The base class refuses these operations, and the error text left after the last of them says
  // that the device type is not supported.
  CDeviceInfo base("1.2.3.4", "u", "p", 2001);
  EXPECT_EQ(base.GetDeviceType(), 16);
  EXPECT_EQ(base.Login(error), -1);
  EXPECT_EQ(base.Upgrade("a", "b", error), -1);
  EXPECT_FALSE(base.XmlRequest("GET /", nullptr, nullptr, error));
  EXPECT_EQ(error, "此设备类型不支持设备检测");
}

}  // namespace
