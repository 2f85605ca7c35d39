// Library stop and restart in one process while host threads are inside exports: nothing they
// still use is freed under them (run under ThreadSanitizer as well).
#include <atomic>
#include <thread>
#include <vector>

#include "qz_test.h"

namespace qztest {
namespace {

TEST(LibraryStopInProcess, ThreadsInsideExportsWhileTheLibraryStopsAndStartsAgain) {
  for (int round = 0; round < 5; ++round) {
    qz::library_start();
    // Answers logins after a pause, so that calls are inside their receives at the stop.
    fake::FakeAppliance dev;
    qzclient_setServerPort(dev.address().c_str(), dev.port());
    dev.on(0, {Expect(be(0)), fake::AnyText(), Expect(be(0)), Send(be(0))});
    dev.on(1, {Expect(be(1).str("a").str("b")), Silence(200)});
    std::atomic<bool> done{false};
    std::atomic<int> calls{0};
    std::vector<std::thread> hosts;
    for (int t = 0; t < 4; ++t) {
      hosts.emplace_back([&, t] {
        for (int i = t; !done.load(); ++i) {
          switch (i % 4) {
            case 0: qzclient_alllogin(dev.address().c_str(), "a", "b"); break;
            case 1: qzclient_keepSession(0); break;
            case 2: qzclient_get_time(0); break;
            case 3: qzclient_setServerPort("10.0.0.9", 2001); break;
          }
          calls.fetch_add(1);
        }
      });
    }
    while (calls.load() < 8) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    qz::library_stop();
    const int at_stop = calls.load();
    while (calls.load() < at_stop + 8) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // After the stop every call fails at once: no session, no connection.
    EXPECT_EQ(qzclient_alllogin(dev.address().c_str(), "a", "b"), -1);
    EXPECT_EQ(qzclient_getLastError(), -101);
    done.store(true);
    for (auto& h : hosts) h.join();
  }
}

}  // namespace
}  // namespace qztest
