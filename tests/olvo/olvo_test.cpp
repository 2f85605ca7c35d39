/*
 * Runs the OLVO_ functions against devices described in a text file, whose path they take from the
 * OLVO_SIM environment variable. A test writes that file, calls OLVO_Start with OnFound and an
 * SHeard, and sends inquiries. The library calls OnFound on a thread of its own, which copies the
 * record into the SHeard, while the test thread waits on the condition variable there until enough
 * records have come. The file is put in place before OLVO_Start, and discovery must stop before
 * the SHeard is destroyed.
 */
#include "olvo.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern "C" size_t OlvoRecordSizesFromC(void);

namespace {

using namespace std::chrono_literals;

// A device line opens a new entry. The first entry sets the fields the tests compare; the second
// leaves most of them out and refuses the self-check and the address change, so defaults and
// failures can be tested. The third has no mac and is skipped, which is why one inquiry yields two
// records.
const char* kTwoDevices = R"(# two controllers of one unit
device
mac = AA:BB:CC:00:00:01
serial = SN100
ip = 192.168.0.100
version = V3.2
model = TQ-R2000
event = 2
unit = 2
controller = 1
value116 = 513
text340 = carried-a
text386 = carried-b
byte432 = 7
value436 = 65535
progress = 100
memory = normal
disks = 12/11
ports = 4/2
temperature = 1
fan = 2
power = 1

device
mac = aa:bb:cc:00:00:02
serial = SN100
ip = 192.168.0.101
unit = 2
controller = 2
selfcheck = no
netparam = refuse
bogus line
event = not-a-number

device
serial = no-mac-so-skipped
)";

// What the library reported, gathered from its thread.
struct SHeard {
  std::mutex lock;  // guards everything below
  std::condition_variable changed;
  std::vector<DiscoveryRecord> records;
  std::vector<std::thread::id> threads;
  void* user_data = nullptr;
  bool stop_inside = false;

  // Checks the count before sleeping as well as after a wake-up, so records that came earlier
  // count too. Returns false when the limit passes first.
  bool WaitFor(size_t count, std::chrono::milliseconds limit = 5s) {
    std::unique_lock l(lock);
    return changed.wait_for(l, limit, [&] { return records.size() >= count; });
  }
  size_t Count() {
    std::lock_guard l(lock);
    return records.size();
  }
};

// Stops discovery before the SHeard declared ahead of it goes, even when an assertion returns early.
struct CStopGuard {
  // Locals go in reverse order, so a guard declared after its SHeard stops the callbacks first.
  // The result is ignored, as the test may already have stopped and a second stop returns 0.
  ~CStopGuard() { OLVO_Stop(); }
};

void OnFound(DiscoveryRecord* record, void* user_data) {
  auto* heard = static_cast<SHeard*>(user_data);
  bool stop = false;
  {
    std::lock_guard l(heard->lock);
    heard->records.push_back(*record);
    heard->threads.push_back(std::this_thread::get_id());
    heard->user_data = user_data;
    stop = heard->stop_inside;
    heard->changed.notify_all();  // under the lock, so a waiter may destroy heard once it wakes
  }
  // Outside the lock, and decided by the local copy, because heard may already be gone by now.
  if (stop) OLVO_Stop();
}

class Olvo : public ::testing::Test {
 protected:
  void TearDown() override {
    OLVO_Stop();
    ::unsetenv("OLVO_SIM");
    std::error_code ec;
    std::filesystem::remove(m_file, ec);
  }
  void UseSimFile(const std::string& text) {
    // The process id keeps test processes that run side by side off each other's file.
    m_file = (std::filesystem::temp_directory_path() / ("olvo-sim-" + std::to_string(::getpid()) + ".txt")).string();
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the variable names the file.
    std::ofstream(m_file, std::ios::binary) << text;
    ::setenv("OLVO_SIM", m_file.c_str(), 1);
  }
  std::string m_file;
};

TEST_F(Olvo, RecordLayoutMatchesInC) {
  EXPECT_EQ(OlvoRecordSizesFromC(), 1012u + 436u + 212u);
}

TEST_F(Olvo, ReportsSimulatedDevicesOnItsOwnThread) {
  UseSimFile(kTwoDevices);
  SHeard heard;
  const CStopGuard guard_heard;
  ASSERT_EQ(OLVO_Start(OnFound, 0, &heard), 1);
  EXPECT_EQ(OLVO_Start(OnFound, 0, &heard), 0);
  ASSERT_EQ(OLVO_SendInquiry(), 1);
  ASSERT_TRUE(heard.WaitFor(2));
  EXPECT_EQ(OLVO_Stop(), 1);
  std::lock_guard l(heard.lock);
  ASSERT_EQ(heard.records.size(), 2u);
  EXPECT_NE(heard.threads[0], std::this_thread::get_id());
  EXPECT_EQ(heard.user_data, &heard);
  const DiscoveryRecord& a = heard.records[0];
  EXPECT_STREQ(a.mac, "AA:BB:CC:00:00:01");
  EXPECT_STREQ(a.serial, "SN100");
  EXPECT_STREQ(a.ipv4, "192.168.0.100");
  EXPECT_STREQ(a.version, "V3.2");
  EXPECT_STREQ(a.model, "TQ-R2000");
  EXPECT_EQ(a.event, 2);
  // The file has no listed or kind line, so these two values come from the library.
  EXPECT_EQ(a.listed, 1);
  EXPECT_EQ(a.kind, 2);
  EXPECT_EQ(a.unit, 2);
  EXPECT_EQ(a.controller, 1);
  EXPECT_EQ(a.value116, 513);
  EXPECT_STREQ(a.text340, "carried-a");
  EXPECT_STREQ(a.text386, "carried-b");
  EXPECT_EQ(a.byte432, 7);
  EXPECT_EQ(a.value436, 65535);
  const DiscoveryRecord& b = heard.records[1];
  EXPECT_STREQ(b.mac, "aa:bb:cc:00:00:02");
  EXPECT_EQ(b.event, 1);  // a value that does not parse keeps the default
  EXPECT_EQ(b.controller, 2);
}

TEST_F(Olvo, InquiriesReportOnlyWhatWasNotHeard) {
  UseSimFile(kTwoDevices);
  SHeard heard;
  const CStopGuard guard_heard;
  ASSERT_EQ(OLVO_Start(OnFound, 0, &heard), 1);
  OLVO_SendInquiry();
  ASSERT_TRUE(heard.WaitFor(2));
  OLVO_SendInquiry();  // nothing new

  NetParamRecord p{};
  std::strcpy(p.ipv4, "10.0.0.9");
  std::strcpy(p.mask, "255.255.255.0");
  std::strcpy(p.gateway, "10.0.0.1");
  // The MAC matches in either letter case: the file spells this one in capitals.
  EXPECT_EQ(OLVO_ModifyDeviceNetParam("aa:bb:cc:00:00:01", "", &p), 1);
  OLVO_SendInquiry();  // the changed device announces itself again
  ASSERT_TRUE(heard.WaitFor(3));
  {
    std::lock_guard l(heard.lock);
    // Had the second inquiry repeated a device, a record with the old address would stand here.
    EXPECT_STREQ(heard.records[2].mac, "AA:BB:CC:00:00:01");
    EXPECT_STREQ(heard.records[2].ipv4, "10.0.0.9");
  }
  EXPECT_EQ(OLVO_Clearup(), 1);
  OLVO_SendInquiry();
  // Clearup makes both devices new again: 3 records so far plus 2 give 5.
  ASSERT_TRUE(heard.WaitFor(5));

  EXPECT_EQ(OLVO_Stop(), 1);
  EXPECT_EQ(OLVO_Stop(), 0);
  EXPECT_EQ(OLVO_SendInquiry(), 0);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(heard.Count(), 5u);
}

TEST_F(Olvo, PerDeviceCallsActOnTheSimulatedDevices) {
  UseSimFile(kTwoDevices);
  SHeard heard;
  const CStopGuard guard_heard;
  ASSERT_EQ(OLVO_Start(OnFound, 0, &heard), 1);

  SelfCheckRecord sc{};
  sc.size = sizeof sc;
  ASSERT_EQ(OLVO_GetDeviceConfigByMAC("AA:BB:CC:00:00:01", OLVO_CONFIG_SELF_CHECK, 0, 0, &sc, sizeof sc), 1);
  EXPECT_EQ(sc.size, 212);
  EXPECT_EQ(sc.progress, 100);
  // disks = 12/11 reads as total, then normal; ports = 4/2 as total, then up.
  EXPECT_EQ(sc.disks_total, 12);
  EXPECT_EQ(sc.disks_normal, 11);
  EXPECT_EQ(sc.ports_total, 4);
  EXPECT_EQ(sc.ports_up, 2);
  EXPECT_STREQ(sc.memory, "normal");
  EXPECT_EQ(sc.temperature, 1);
  EXPECT_EQ(sc.fan, 2);
  EXPECT_EQ(sc.power, 1);

  // Shared by the failing calls and checked for 0 afterwards, since the first device would have
  // put 100 in progress.
  SelfCheckRecord none{};
  // The short buffer is 211 bytes, one less than the 212 of the record. Type 18 succeeds without a
  // buffer.
  const struct {
    const char* what;
    const char* mac;
    int type;
    void* out;
    int len;
    int expected;
  } config_cases[] = {
      {"short buffer", "AA:BB:CC:00:00:01", 17, &none, 211, 0},
      {"no buffer", "AA:BB:CC:00:00:01", 17, nullptr, 0, 0},
      {"device refuses", "aa:bb:cc:00:00:02", 17, &none, 212, 0},
      {"unknown device", "00:00:00:00:00:00", 17, &none, 212, 0},
      {"null MAC", nullptr, 17, &none, 212, 0},
      {"unknown type", "AA:BB:CC:00:00:01", 5, &none, 212, 0},
      {"locate bad disks", "aa:bb:cc:00:00:01", 18, nullptr, 0, 1},
  };
  for (const auto& c : config_cases)
    EXPECT_EQ(OLVO_GetDeviceConfigByMAC(c.mac, c.type, 0, 0, c.out, c.len), c.expected) << c.what;
  EXPECT_EQ(none.progress, 0);

  EXPECT_EQ(OLVO_SendLamp("AA:BB:CC:00:00:02", 1), 1);
  EXPECT_EQ(OLVO_SendLamp("AA:BB:CC:00:00:09", 1), 0);
  EXPECT_EQ(OLVO_SendLamp(nullptr, 1), 0);

  auto param = [](const char* ip, const char* mask, const char* gw) {
    NetParamRecord p{};
    std::strncpy(p.ipv4, ip, sizeof p.ipv4 - 1);
    std::strncpy(p.mask, mask, sizeof p.mask - 1);
    std::strncpy(p.gateway, gw, sizeof p.gateway - 1);
    return p;
  };
  const struct {
    const char* what;
    const char* mac;
    NetParamRecord p;
    int expected;
  } net_cases[] = {
      {"device refuses", "AA:BB:CC:00:00:02", param("10.0.0.2", "255.0.0.0", "10.0.0.1"), 0},
      {"empty address", "AA:BB:CC:00:00:01", param("", "255.0.0.0", "10.0.0.1"), 0},
      {"bad mask", "AA:BB:CC:00:00:01", param("10.0.0.2", "255.0.0", "10.0.0.1"), 0},
      {"unknown device", "AA:BB:CC:00:00:07", param("10.0.0.2", "255.0.0.0", "10.0.0.1"), 0},
      {"done", "AA:BB:CC:00:00:01", param("10.0.0.2", "255.0.0.0", "10.0.0.1"), 1},
  };
  for (const auto& c : net_cases) EXPECT_EQ(OLVO_ModifyDeviceNetParam(c.mac, nullptr, &c.p), c.expected) << c.what;
  EXPECT_EQ(OLVO_ModifyDeviceNetParam("AA:BB:CC:00:00:01", "", nullptr), 0);
  OLVO_Stop();
}

TEST_F(Olvo, WithoutOrWithABadFileNoDeviceIsHeard) {
  std::string junk;
  // 37 is odd, so 256 steps in a row pass through all 256 byte values, zero and line feed
  // included; the first are 11, 48 and 85.
  for (int i = 0; i < 3000; ++i) junk += static_cast<char>((i * 37 + 11) & 0xFF);
  for (const char* file : {static_cast<const char*>(nullptr), "junk", "missing"}) {
    if (file == nullptr) ::unsetenv("OLVO_SIM");
    else if (std::string(file) == "junk") UseSimFile(junk + "\ndevice\nserial=x\n");
    else ::setenv("OLVO_SIM", "/nonexistent/olvo-sim.txt", 1);
    SHeard heard;
    const CStopGuard guard_heard;
    ASSERT_EQ(OLVO_Start(OnFound, 0, &heard), 1);
    EXPECT_EQ(OLVO_SendInquiry(), 1);
    // Start and inquiry succeed regardless, so the lack of a device shows as silence for the whole
    // 200 ms.
    EXPECT_FALSE(heard.WaitFor(1, 200ms));
    EXPECT_EQ(OLVO_SendLamp("AA:BB:CC:00:00:01", 1), 0);
    EXPECT_EQ(OLVO_Stop(), 1);
  }
}

TEST_F(Olvo, StopEndsCallbacksEvenMidInquiry) {
  std::string many;
  // The last part is i itself, so the 300 MACs differ: i = 123 ends in 1:123.
  for (int i = 0; i < 300; ++i) many += "device\nmac = 02:00:00:00:" + std::to_string(i / 100) + ":" + std::to_string(i) + "\n";
  UseSimFile(many);
  SHeard heard;
  const CStopGuard guard_heard;
  ASSERT_EQ(OLVO_Start(OnFound, 0, &heard), 1);
  OLVO_SendInquiry();
  ASSERT_TRUE(heard.WaitFor(1));
  EXPECT_EQ(OLVO_Stop(), 1);
  const size_t after_stop = heard.Count();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(heard.Count(), after_stop);
  EXPECT_LE(after_stop, 300u);

  // Stopping from inside the callback neither hangs nor keeps reporting; a new start works.
  SHeard inside;
  const CStopGuard guard_inside;
  inside.stop_inside = true;
  ASSERT_EQ(OLVO_Start(OnFound, 0, &inside), 1);
  OLVO_SendInquiry();
  ASSERT_TRUE(inside.WaitFor(1));
  std::this_thread::sleep_for(50ms);
  // One of 300: the stop made in the first callback held back the rest.
  EXPECT_EQ(inside.Count(), 1u);
  EXPECT_EQ(OLVO_SendInquiry(), 0);
  OLVO_Stop();
  SHeard again;
  const CStopGuard guard_again;
  ASSERT_EQ(OLVO_Start(OnFound, 0, &again), 1);
  OLVO_SendInquiry();
  // A new start remembers none of the earlier reports, so all 300 come again.
  EXPECT_TRUE(again.WaitFor(300));
  OLVO_Stop();
}

}  // namespace
