// The resource-log downloads: the receiver listens before the request goes out, takes the push
// only from the session's device, whatever status came before it, stops on a rejected token and
// gives up after its bounded wait.
#include <fstream>
#include <functional>
#include <thread>

#include "push_sender.h"
#include "pushback.h"
#include "qz_test.h"

namespace qztest {
namespace {

using ResourceLog = Library;

TEST_F(ResourceLog, DownloadsTakeThePushOfTheSessionsDevice) {
  struct Case {
    const char* what;
    std::function<int(int id, const char* path)> call;
    int32_t cmd;
    int32_t status;  // the device's status before it pushes
    Bytes after;     // sent after the status
  } cases[] = {
      {"resource log", [](int id, const char* p) { return qzclient_download_ResourceUsedlog(id, p); }, 301, 0, {}},
      {"cpu, network and memory log", [](int id, const char* p) { return qzclient_download_CpuNetMem_Usedlog(id, p, 2); }, 304, 0, be(2)},
      {"resource log after status -3", [](int id, const char* p) { return qzclient_download_ResourceUsedlog(id, p); }, 301, -3, {}},
      {"type 0 after status -5", [](int id, const char* p) { return qzclient_download_CpuNetMem_Usedlog(id, p, 0); }, 304, -5, be(0)},
      {"type 3 after status 7", [](int id, const char* p) { return qzclient_download_CpuNetMem_Usedlog(id, p, 3); }, 304, 7, be(3)},
  };
  for (const Case& c : cases) {
    fake::FakeAppliance dev("127.0.0.2");
    const int id = login(dev);
    qzclient_EnableKeepSession(id, 0);
    if (c.after.v.empty()) dev.on(c.cmd, {Expect(head(c.cmd)), Send(be(c.status)), Drain()});
    else dev.on(c.cmd, {Expect(head(c.cmd)), Send(be(c.status)), Expect(c.after), Drain()});
    const std::string path = ::testing::TempDir() + "usage.log";
    std::remove(path.c_str());
    std::thread device([&] {
      // The device answers before it connects back: the receiver listens by then.
      ASSERT_TRUE(dev.wait_for(c.cmd, 1, std::chrono::seconds(5)));
      EXPECT_TRUE(push("127.0.0.3", Bytes().le32(0).i32(5).raw("wrong"))) << c.what;
      EXPECT_TRUE(push("127.0.0.2", Bytes().le32(0).i32(6).raw("usage!"))) << c.what;
    });
    EXPECT_EQ(c.call(id, path.c_str()), 0) << c.what;
    device.join();
    EXPECT_EQ(read_file(path), "usage!") << c.what;
    EXPECT_TRUE(dev.mismatches().empty()) << c.what << ": " << dev.mismatches()[0];
  }
}

TEST_F(ResourceLog, ASilentDeviceEndsTheWaitAndARejectedTokenWaitsForNothing) {
  fake::FakeAppliance dev("127.0.0.2");
  const int id = login(dev);
  qzclient_EnableKeepSession(id, 0);
  const std::string path = ::testing::TempDir() + "never.log";
  std::remove(path.c_str());
  dev.on(301, {Expect(head(301)), Send(be(-3)), Drain()});
  dev.on(301, {Expect(head(301)), Send(be(0)), Drain()});
  dev.on(304, {Expect(head(304)), Send(be(-5)), Expect(be(1)), Drain()});
  dev.on(304, {Expect(head(304)), Send(be(-10)), Drain()});

  // Accepted or not, the device never connects back: the bounded wait (1 200 s scaled) gives -101.
  EXPECT_EQ(qzclient_download_ResourceUsedlog(id, path.c_str()), -101);
  EXPECT_EQ(qzclient_download_ResourceUsedlog(id, path.c_str()), -101);
  EXPECT_EQ(qzclient_download_CpuNetMem_Usedlog(id, path.c_str(), 1), -101);
  std::ifstream none(path);
  EXPECT_FALSE(none.good());

  // A rejected token: the type is never sent and nothing waits for a push.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(qzclient_download_CpuNetMem_Usedlog(id, path.c_str(), 0), -10);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000)) << "no wait for a push";
  const auto served = dev.served();
  ASSERT_FALSE(served.empty());
  EXPECT_EQ(served.back().received, head(304).v);
  EXPECT_TRUE(dev.mismatches().empty()) << dev.mismatches()[0];
}

}  // namespace
}  // namespace qztest

int main(int argc, char** argv) { return qztest::RunPushTests(argc, argv); }
