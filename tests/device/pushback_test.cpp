#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "device/device_info.h"
#include "device/pushback.h"
#include "loopback.h"

namespace {

namespace fs = std::filesystem;
using devtest::Be32;
using devtest::Cat;
using devtest::CPusher;
using devtest::Le32;
using devtest::Text;
using tessaly::Millis;

// A missing file reads as empty text, so tests that care check for existence separately.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The test clock, also telling how often the listener thread has read it: after a jump, three
// more reads mean the listener has judged the new time at least once and acted on it.
class CLookClock final : public tessaly::IClock {
 public:
  void Pause(Millis length) override { m_clock.Pause(length); }
  Millis Now() override {
    const Millis now = m_clock.Now();
    if (std::this_thread::get_id() == m_listenerThread.load()) {
      std::lock_guard hold(m_looksLock);
      ++m_looks;
      m_looked.notify_all();
    }
    return now;
  }
  void Advance(Millis by) { m_clock.Advance(by); }
  void SetListenerThread() { m_listenerThread = std::this_thread::get_id(); }
  // Moves the clock to at (from its start) and waits until the listener has seen that time.
  void JumpTo(Millis at) {
    m_clock.Advance(at - m_clock.Now());
    std::unique_lock hold(m_looksLock);
    const int target = m_looks + 3;
    m_looked.wait_for(hold, std::chrono::seconds(10), [&] { return m_looks >= target || !g_logListening; });
  }

 private:
  tessaly::CTestClock m_clock;
  std::atomic<std::thread::id> m_listenerThread{};
  std::mutex m_looksLock;  // guards m_looks
  std::condition_variable m_looked;
  int m_looks = 0;
};

class PushbackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ::setenv("TESSALY_PUSHBACK_PORT", "0", 0); }  // any free port
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("pushback_test_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(m_dir);
    m_folder = m_dir.string() + "/";
  }
  void TearDown() override {
    StopListener();
    fs::remove_all(m_dir);
  }
  // The listener's idle clock stands still until StopListener moves it past 300 s.
  void StartListener() {
    m_listener = std::thread([this] {
      m_listenClock.SetListenerThread();
      LogListenThread(m_listenClock);
    });
    for (int i = 0; i < 200 && !g_logListening; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(g_logListening.load());
    ASSERT_NE(PushbackListenPort(), 0);
  }
  void StopListener() {
    if (!m_listener.joinable()) return;
    m_listenClock.Advance(Millis(100000000));
    m_listener.join();
  }
  int Wait(const CLogWait& wait, std::string& error) {
    return WaitLogReceived(m_device, wait, error, m_waitClock);
  }
  std::shared_ptr<DownTask> RecordOf(const CLogWait& wait) {
    std::lock_guard lock(g_downTaskLock);
    for (const auto& r : g_downTasks)
      if (r->m_nTicket == wait.Ticket()) return std::make_shared<DownTask>(*r);
    return nullptr;
  }
  int StatusOf(const CLogWait& wait) {
    const auto r = RecordOf(wait);
    return r ? r->m_nStatus : 0;
  }
  // Waits (5 s at the most) until the wait's transfer has the status.
  void AwaitStatus(const CLogWait& wait, int status) {
    for (int i = 0; i < 500 && StatusOf(wait) != status; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  fs::path Archive(const std::string& ip) const { return m_dir / ("maintain_" + ip + ".log.tar.gz"); }

  fs::path m_dir;
  std::string m_folder;
  CLookClock m_listenClock;
  tessaly::CRealClock m_waitClock{0.01};  // polls every 100 ms, gives up after 3 s
  CDeviceInfo m_device{"127.0.0.2", "u", "p", 2001};
  std::thread m_listener;
};

TEST_F(PushbackTest, StatusWordsAndArchives) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int result;
    const char* message;
    const char* stored;  // archive content, or null for none
  };
  // These 600 bytes follow an announced size of 1000, so the connection ends before the archive is
  // complete.
  const std::string fiveHundred(600, 'x');
  // The status word is little-endian and the archive size big-endian. Be32(1) sends 00 00 00 01,
  // which read as a status is 0x01000000, or 16777216, the number in the expected text. Fewer than
  // 4 bytes count as status -1.
  const Case cases[] = {
      {"1 least significant byte first", Le32(1), -1, "日志生成或网络传输失败", nullptr},
      {"1 in network order", Be32(1), -1, "未知错误，错误码16777216", nullptr},
      {"closed before 4 bytes", {0x01, 0x00}, -1, "未知错误，错误码-1", nullptr},
      {"249", Le32(249), -1, "日志压缩、加密或打包失败", nullptr},
      {"150", Le32(150), -1, "日志生成时空间不足或日志过大", nullptr},
      {"archive", Cat({Le32(0), Be32(5), Text("hello")}), 0, "下载成功", "hello"},
      {"short archive", Cat({Le32(0), Be32(1000), Text(fiveHundred)}), -1, "下载失败", nullptr},
      {"empty archive", Cat({Le32(0), Be32(0)}), -1, "下载失败", nullptr},
      {"negative size", Cat({Le32(0), Be32(0xFFFFFFF0u)}), -1, "下载失败", nullptr},
  };
  StartListener();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Archive("127.0.0.2"));
    // Each case is a new download of the same address: it must not see the earlier records.
    CLogWait wait("127.0.0.2", m_folder);
    {
      // The inner block closes the connection when it ends; the cases that send too few bytes need
      // that to finish.
      CPusher push("127.0.0.2", PushbackListenPort());
      ASSERT_TRUE(push.Connected());
      ASSERT_TRUE(push.Send(c.bytes));
    }
    std::string error = "unchanged";
    EXPECT_EQ(Wait(wait, error), c.result);
    // The waiter reports one general failure text, or leaves the text alone on success. The
    // precise reason is kept only in the record, checked below.
    EXPECT_EQ(error, c.result == 0 ? "unchanged" : "下载失败");
    const auto record = RecordOf(wait);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->m_strMessage, c.message);
    EXPECT_EQ(record->m_socket, -1);
    EXPECT_EQ(fs::exists(Archive("127.0.0.2")), c.stored != nullptr);
    if (c.stored) {
      EXPECT_EQ(ReadFile(Archive("127.0.0.2")), c.stored);
    }
    // Nothing half-written stays behind beside the archive.
    const auto entries = std::distance(fs::directory_iterator(m_dir), fs::directory_iterator());
    EXPECT_EQ(entries, c.stored ? 1 : 0);
  }
}

TEST_F(PushbackTest, TwoControllersEachFoundByTheirOwnWaiter) {
  StartListener();
  // Both waits exist before either push starts, so neither connection can arrive as an address
  // nobody expects.
  CLogWait waitA("127.0.0.2", m_folder);
  CLogWait waitB("127.0.0.3", m_folder);
  CDeviceInfo deviceB("127.0.0.3", "u", "p", 2001);
  // Starts at 1, which is neither success (0) nor failure (-1), so a result that was never written
  // shows up.
  int resultA = 1, resultB = 1;
  std::string errorA, errorB;
  std::thread waiterA([&] { resultA = WaitLogReceived(m_device, waitA, errorA, m_waitClock); });
  std::thread waiterB([&] { resultB = WaitLogReceived(deviceB, waitB, errorB, m_waitClock); });
  std::thread pushB([&] {
    CPusher p("127.0.0.3", PushbackListenPort());
    p.Send(Cat({Le32(0), Be32(7), Text("archive")}));
  });
  {
    CPusher p("127.0.0.2", PushbackListenPort());
    p.Send(Cat({Le32(0), Be32(4), Text("unit")}));
  }
  pushB.join();
  waiterA.join();
  waiterB.join();
  EXPECT_EQ(resultA, 0) << errorA;
  EXPECT_EQ(resultB, 0) << errorB;
  EXPECT_EQ(ReadFile(Archive("127.0.0.2")), "unit");
  EXPECT_EQ(ReadFile(Archive("127.0.0.3")), "archive");
}

// A connection that no open wait is left for is closed unread; a wait once claimed stays with
// the connection that claimed it.
TEST_F(PushbackTest, ConnectionNoWaitIsLeftForIsClosedUnread) {
  const struct {
    const char* what;
    const char* from;
    bool claimed;  // an earlier connection from the awaited address holds the wait
  } cases[] = {
      {"an address nobody waits for", "127.0.0.5", false},
      {"a second connection from the awaited address", "127.0.0.2", true},
  };
  StartListener();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CLogWait wait("127.0.0.2", m_folder);
    std::optional<CPusher> first;
    if (c.claimed) {
      first.emplace("127.0.0.2", PushbackListenPort());
      for (int i = 0; i < 200 && !RecordOf(wait); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(RecordOf(wait));
    }
    CPusher p(c.from, PushbackListenPort());
    ASSERT_TRUE(p.Connected());
    p.Send(Cat({Le32(0), Be32(4), Text("evil")}));
    EXPECT_TRUE(p.SeesClose(2000));
    {
      std::lock_guard lock(g_downTaskLock);
      const auto records = std::count_if(g_downTasks.begin(), g_downTasks.end(),
                                         [&](const auto& r) { return r->m_strPeerIp == c.from; });
      EXPECT_EQ(records, c.claimed ? 1 : 0);
    }
    EXPECT_FALSE(fs::exists(Archive(c.from)));
    if (!first) continue;
    ASSERT_TRUE(first->Send(Cat({Le32(0), Be32(4), Text("mine")})));
    first->Close();
    std::string error;
    EXPECT_EQ(Wait(wait, error), 0) << error;
    EXPECT_EQ(ReadFile(Archive("127.0.0.2")), "mine");
  }
}

TEST_F(PushbackTest, SilentSenderHoldsUpOnlyItsOwnTransfer) {
  StartListener();
  CLogWait silentWait("127.0.0.4", m_folder);
  CLogWait wait("127.0.0.2", m_folder);
  CPusher silent("127.0.0.4", PushbackListenPort());
  ASSERT_TRUE(silent.Connected());
  {
    CPusher p("127.0.0.2", PushbackListenPort());
    p.Send(Cat({Le32(0), Be32(2), Text("ok")}));
  }
  std::string error;
  // This must succeed while the silent connection is still open, so one stalled sender may not
  // block the receipt of others.
  EXPECT_EQ(Wait(wait, error), 0) << error;
  // Closing without a byte ends the stalled transfer, which then counts as cut off before the 4
  // status bytes and gives -1.
  silent.Close();
  CDeviceInfo silentDevice("127.0.0.4", "u", "p", 2001);
  EXPECT_EQ(WaitLogReceived(silentDevice, silentWait, error, m_waitClock), -1);
  EXPECT_EQ(RecordOf(silentWait)->m_strMessage, "未知错误，错误码-1");
}

TEST_F(PushbackTest, TransferSurvivesTableGrowthAndEmptying) {
  StartListener();
  CLogWait wait("127.0.0.2", m_folder);
  CPusher p("127.0.0.2", PushbackListenPort());
  // Announces 6 bytes but sends 3, which keeps the transfer open while the table is changed.
  ASSERT_TRUE(p.Send(Cat({Le32(0), Be32(6), Text("abc")})));
  // The record has to be in the table before it is cleared, or the change would not fall in
  // mid-transfer. Gives up after about 1 second.
  for (int i = 0; i < 100 && !RecordOf(wait); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  {
    // What a listener restart and a burst of connections do to the table mid-transfer.
    std::lock_guard lock(g_downTaskLock);
    // Drops the table's own references. The wait below must still return 0, so neither the
    // transfer nor its waiter may depend on the record staying listed.
    g_downTasks.clear();
    for (int i = 0; i < 1000; ++i) g_downTasks.push_back(std::make_shared<DownTask>());
  }
  ASSERT_TRUE(p.Send(Text("def")));
  p.Close();
  std::string error;
  EXPECT_EQ(Wait(wait, error), 0) << error;
  EXPECT_EQ(ReadFile(Archive("127.0.0.2")), "abcdef");
}

TEST_F(PushbackTest, WaiterGivesUpAfter300Seconds) {
  StartListener();
  {
    // This run succeeds and leaves both a record and an archive for the same address, the two
    // things the later wait must not mistake for its own.
    CLogWait earlier("127.0.0.2", m_folder);
    CPusher p("127.0.0.2", PushbackListenPort());
    p.Send(Cat({Le32(0), Be32(1), Text("z")}));
    p.Close();
    std::string error;
    ASSERT_EQ(Wait(earlier, error), 0);
  }
  // A later download of the same address does not take the earlier run's stored archive.
  CLogWait later("127.0.0.2", m_folder);
  tessaly::CTestClock clock;
  std::string error;
  EXPECT_EQ(WaitLogReceived(m_device, later, error, clock), -1);
  EXPECT_EQ(error, "下载失败，300秒未能成功接收日志");
  const auto pauses = clock.Pauses();
  // Thirty pauses of 10 seconds make exactly 300, which is not yet past the limit; the 31st goes
  // beyond it.
  EXPECT_EQ(pauses.size(), 31u);
  for (const Millis m : pauses) EXPECT_EQ(m, Millis(10000));
}

TEST_F(PushbackTest, IdleListenerEndsAndWaiterSeesNoListener) {
  tessaly::CRealClock fast(0.001);  // 300 s of idleness pass in 0.3 s
  std::thread listener([&] { LogListenThread(fast); });
  for (int i = 0; i < 200 && !g_logListening; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  listener.join();
  EXPECT_FALSE(g_logListening.load());
  EXPECT_EQ(LogListenError(), "300秒内没有服务器主动连接，失败退出");

  CLogWait wait("127.0.0.2", m_folder);
  tessaly::CTestClock clock;
  std::string error;
  EXPECT_EQ(WaitLogReceived(m_device, wait, error, clock), -1);
  EXPECT_EQ(error, "监听服务不存在");
  EXPECT_TRUE(clock.Pauses().empty());
}

// With nothing waiting, the idle time counts from the start or the last connection.
TEST_F(PushbackTest, IdleLimitCountsFromTheLastConnection) {
  StartListener();
  const auto upAt = [this](int64_t ms) {
    m_listenClock.JumpTo(Millis(ms));
    return g_logListening.load();
  };
  EXPECT_TRUE(upAt(199000));
  {
    m_listenClock.JumpTo(Millis(200000));
    CPusher p("127.0.0.5", PushbackListenPort());  // nobody waits for it: closed unread, yet it counts
    ASSERT_TRUE(p.Connected());
    ASSERT_TRUE(p.SeesClose(5000));
  }
  EXPECT_TRUE(upAt(299000));
  EXPECT_TRUE(upAt(300001));
  EXPECT_TRUE(upAt(500000));
  EXPECT_FALSE(upAt(500001));
  m_listener.join();
  EXPECT_EQ(LogListenError(), "300秒内没有服务器主动连接，失败退出");
}

TEST_F(PushbackTest, IdleLimitIs300SecondsFromTheStart) {
  StartListener();
  m_listenClock.JumpTo(Millis(299000));
  EXPECT_TRUE(g_logListening.load());
  m_listenClock.JumpTo(Millis(300000));
  EXPECT_TRUE(g_logListening.load());
  m_listenClock.JumpTo(Millis(300001));
  EXPECT_FALSE(g_logListening.load());
}

// A device queued behind a silent one: the listener outlasts the silent one's wait and serves the
// next device; the idle time counts only from when nothing waits any more.
TEST_F(PushbackTest, ListenerStaysWhileADeviceWaits) {
  StartListener();
  {
    CLogWait silent("127.0.0.4", m_folder);
    m_listenClock.JumpTo(Millis(900000));
    EXPECT_TRUE(g_logListening.load());
  }
  m_listenClock.JumpTo(Millis(1199000));
  EXPECT_TRUE(g_logListening.load());
  CLogWait next("127.0.0.2", m_folder);
  m_listenClock.JumpTo(Millis(1300000));
  {
    CPusher p("127.0.0.2", PushbackListenPort());
    p.Send(Cat({Le32(0), Be32(2), Text("ok")}));
  }
  std::string error;
  EXPECT_EQ(Wait(next, error), 0) << error;
  EXPECT_TRUE(g_logListening.load());
}

// Two runs: a run that takes its hold late in the last run's idle time keeps the listener; one
// that comes after the listener went finds none listening and starts its own.
TEST_F(PushbackTest, ARunKeepsTheListenerOrFindsItGone) {
  StartListener();
  {
    CListenerHold firstRun;
    m_listenClock.JumpTo(Millis(400000));
  }
  m_listenClock.JumpTo(Millis(699000));
  {
    CListenerHold secondRun;
    ASSERT_TRUE(g_logListening.load());
    m_listenClock.JumpTo(Millis(800000));
    EXPECT_TRUE(g_logListening.load());
    CLogWait wait("127.0.0.2", m_folder);
    CPusher p("127.0.0.2", PushbackListenPort());
    p.Send(Cat({Le32(0), Be32(1), Text("a")}));
    p.Close();
    std::string error;
    EXPECT_EQ(Wait(wait, error), 0) << error;
  }
  m_listenClock.JumpTo(Millis(1100001));
  EXPECT_FALSE(g_logListening.load());
  m_listener.join();

  CListenerHold thirdRun;
  ASSERT_FALSE(g_logListening.load());
  StartListener();
  fs::remove(Archive("127.0.0.2"));
  CLogWait wait("127.0.0.2", m_folder);
  CPusher p("127.0.0.2", PushbackListenPort());
  p.Send(Cat({Le32(0), Be32(1), Text("b")}));
  p.Close();
  std::string error;
  EXPECT_EQ(Wait(wait, error), 0) << error;
  EXPECT_EQ(ReadFile(Archive("127.0.0.2")), "b");
}

// The transfer time-out runs on the listener's clock: a sender silent mid-archive fails its own
// download after 1 200 s without a byte, and no other.
TEST_F(PushbackTest, SilentSenderFailsAfterTheTransferTimeOut) {
  StartListener();
  CLogWait silentWait("127.0.0.4", m_folder);
  CLogWait wait("127.0.0.2", m_folder);
  CPusher silent("127.0.0.4", PushbackListenPort());
  ASSERT_TRUE(silent.Send(Cat({Le32(0), Be32(10), Text("abc")})));
  for (int i = 0; i < 500; ++i) {
    const auto r = RecordOf(silentWait);
    if (r && r->m_nStatus == 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(RecordOf(silentWait)->m_nStatus, 2);
  // Its last byte came at 0 s; the check at 1 200 s finds it still receiving.
  m_listenClock.JumpTo(Millis(1200000));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));  // a few looks of the receiver
  EXPECT_EQ(RecordOf(silentWait)->m_nStatus, 2);
  {
    CPusher p("127.0.0.2", PushbackListenPort());
    p.Send(Cat({Le32(0), Be32(2), Text("ok")}));
  }
  std::string error;
  EXPECT_EQ(Wait(wait, error), 0) << error;
  m_listenClock.JumpTo(Millis(1200001));
  CDeviceInfo silentDevice("127.0.0.4", "u", "p", 2001);
  EXPECT_EQ(WaitLogReceived(silentDevice, silentWait, error, m_waitClock), -1);
  EXPECT_EQ(error, "下载失败");
  EXPECT_EQ(RecordOf(silentWait)->m_strMessage, "下载失败");
  EXPECT_FALSE(fs::exists(Archive("127.0.0.4")));
  EXPECT_TRUE(silent.SeesClose(5000));
}

// A wait that gives up at 300 s ends its transfer there: what a slow sender pushes afterwards
// never lands in the run's folder, so the failed download and the folder agree.
TEST_F(PushbackTest, GivenUpWaitEndsItsTransferAndLeavesNothing) {
  StartListener();
  CLogWait wait("127.0.0.2", m_folder);
  CPusher slow("127.0.0.2", PushbackListenPort());
  ASSERT_TRUE(slow.Send(Cat({Le32(0), Be32(10), Text("abc")})));
  AwaitStatus(wait, 2);
  ASSERT_EQ(StatusOf(wait), 2);
  tessaly::CTestClock clock;  // the 300 s pass at once
  std::string error;
  EXPECT_EQ(WaitLogReceived(m_device, wait, error, clock), -1);
  EXPECT_EQ(error, "下载失败，300秒未能成功接收日志");
  EXPECT_TRUE(slow.SeesClose(5000));
  slow.Send(Text("defghij"));  // the rest, too late
  slow.Close();
  AwaitStatus(wait, -1);
  EXPECT_EQ(StatusOf(wait), -1);
  EXPECT_TRUE(fs::is_empty(m_dir));
}

// An archive stored during the wait's last 10 s pause counts: it lies in the folder, so the
// download is not reported failed.
TEST_F(PushbackTest, ArchiveStoredDuringTheLastPauseCounts) {
  class CLastPauseClock final : public tessaly::IClock {
   public:
    explicit CLastPauseClock(std::function<void()> atLast) : m_atLast(std::move(atLast)) {}
    void Pause(Millis length) override {
      m_clock.Pause(length);
      if (++m_pauses == 31) m_atLast();  // the pause that takes the wait past 300 s
    }
    Millis Now() override { return m_clock.Now(); }

   private:
    tessaly::CTestClock m_clock;
    std::function<void()> m_atLast;
    int m_pauses = 0;
  };
  StartListener();
  CLogWait wait("127.0.0.2", m_folder);
  CPusher slow("127.0.0.2", PushbackListenPort());
  ASSERT_TRUE(slow.Send(Cat({Le32(0), Be32(6), Text("abc")})));
  CLastPauseClock clock([&] {
    slow.Send(Text("def"));
    slow.Close();
    AwaitStatus(wait, 1);
  });
  AwaitStatus(wait, 2);
  ASSERT_EQ(StatusOf(wait), 2);
  std::string error;
  EXPECT_EQ(WaitLogReceived(m_device, wait, error, clock), 0) << error;
  EXPECT_EQ(ReadFile(Archive("127.0.0.2")), "abcdef");
}

TEST(PushbackPort, OverrideText) {
  const std::pair<const char*, uint16_t> cases[] = {
      {nullptr, 19998}, {"", 19998},      {"0", 0},          {"2345", 2345},   {"65535", 65535},
      {"65536", 19998}, {"-1", 19998},    {"+5", 19998},     {" 5", 19998},    {"5x", 19998},
      {"99999999999999999999", 19998},
  };
  for (const auto& [text, port] : cases) EXPECT_EQ(ParsePushbackPort(text), port) << (text ? text : "unset");
}

// The port is read once: this case runs in a process of its own, whose listener is told a port
// that this test holds.
TEST(PushbackPortTaken, ListenerEndsWithTheBindFailure) {
  const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  ::setsockopt(taken, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The address is all zero, so this binds every interface on a port the system picks; it is read
  // back below for the environment variable.
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Listening matters: on Linux, two sockets that both set SO_REUSEADDR may share a port as long
  // as neither listens.
  ASSERT_EQ(::listen(taken, 1), 0);
  socklen_t len = sizeof a;
  ::getsockname(taken, reinterpret_cast<sockaddr*>(&a), &len);
  ::setenv("TESSALY_PUSHBACK_PORT", std::to_string(ntohs(a.sin_port)).c_str(), 1);
  // Fails if an earlier test in the same process has already read the port, since the new value
  // would then go unnoticed.
  ASSERT_EQ(PushbackPort(), ntohs(a.sin_port)) << "run alone: --gtest_filter=PushbackPortTaken.*";
  tessaly::CTestClock clock;
  // Called directly, with no thread, because a failed bind makes it return at once.
  LogListenThread(clock);
  ::close(taken);
  EXPECT_FALSE(g_logListening.load());
  EXPECT_EQ(PushbackListenPort(), 0);
  EXPECT_EQ(LogListenError(), "绑定失败");
}

// Two pushes of one address into one folder (a unit listed also by its controller's address, or
// a late transfer of a download that gave up) must not write into each other's file.
TEST(ReceiveArchive, TwoTransfersToOnePathKeepEachArchiveWhole) {
  const fs::path dir = fs::temp_directory_path() / ("receive_archive_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "maintain_127.0.0.2.log.tar.gz").string();
  int a[2], b[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, a), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, b), 0);
  const auto send = [](int fd, const std::vector<uint8_t>& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  };
  const timeval limit{5, 0};  // a broken case ends instead of hanging the test
  for (const int fd : {a[1], b[1]}) ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  int resultA = 1, resultB = 1;
  std::thread first([&] { resultA = ReceiveArchive(a[1], path); });
  // Sends half of the announced 8 bytes, so the first transfer stays unfinished while the second
  // runs from start to end.
  EXPECT_TRUE(send(a[0], Cat({Be32(8), Text("AAAA")})));
  // The first transfer has made its file before the second starts.
  for (int i = 0; i < 500 && fs::is_empty(dir); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::thread second([&] { resultB = ReceiveArchive(b[1], path); });
  EXPECT_TRUE(send(b[0], Cat({Be32(4), Text("BBBB")})));
  second.join();
  EXPECT_EQ(resultB, 0);
  // The second archive is already complete under the shared path although the first is still open,
  // so the first must be writing somewhere else.
  EXPECT_EQ(ReadFile(path), "BBBB");
  EXPECT_TRUE(send(a[0], Text("AAAA")));
  first.join();
  EXPECT_EQ(resultA, 0);
  // The transfer that finishes last replaces the file as a whole: eight A's, with nothing left of
  // BBBB.
  EXPECT_EQ(ReadFile(path), "AAAAAAAA");
  // Only the final archive may remain; a second entry would be a leftover working file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  // ReceiveArchive leaves its socket open, so the test closes all four ends.
  for (const int fd : {a[0], a[1], b[0], b[1]}) ::close(fd);
  fs::remove_all(dir);
}

// The transfer's own file beside the archive is one it makes: a file or a link the engineer keeps
// there, under a name a transfer on this socket of this process could pick, stays as it was.
TEST(ReceiveArchive, LeavesTheEngineersFilesBesideTheArchive) {
  const fs::path dir = fs::temp_directory_path() / ("receive_archive_beside_" + std::to_string(::getpid()));
  const std::string path = (dir / "maintain_127.0.0.2.log.tar.gz").string();
  const std::string target = (dir / "kept").string();
  for (const bool link : {false, true}) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    int s[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s), 0);
    const timeval limit{5, 0};
    ::setsockopt(s[1], SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const std::string mine = path + ".part" + std::to_string(::getpid()) + "_" + std::to_string(s[1]);
    std::ofstream(target) << "kept";
    if (link) fs::create_symlink(target, mine);
    else std::ofstream(mine) << "kept";
    const std::vector<uint8_t> push = Cat({Be32(4), Text("LOGS")});
    ASSERT_EQ(::send(s[0], push.data(), push.size(), MSG_NOSIGNAL), static_cast<ssize_t>(push.size()));
    EXPECT_EQ(ReceiveArchive(s[1], path), 0) << link;
    EXPECT_EQ(ReadFile(path), "LOGS") << link;
    EXPECT_EQ(fs::is_symlink(mine), link);
    EXPECT_EQ(ReadFile(mine), "kept") << link;
    EXPECT_EQ(ReadFile(target), "kept") << link;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3) << link;
    for (const int fd : s) ::close(fd);
  }
  fs::remove_all(dir);
}

// The archive gets the mode any new file of the program gets: the engineer's umask holds.
TEST(ReceiveArchive, StoredArchiveTakesTheUmask) {
  const fs::path dir = fs::temp_directory_path() / ("receive_archive_mode_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "maintain_127.0.0.2.log.tar.gz").string();
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    int s[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s), 0);
    const std::vector<uint8_t> push = Cat({Be32(4), Text("LOGS")});
    ASSERT_EQ(::send(s[0], push.data(), push.size(), MSG_NOSIGNAL), static_cast<ssize_t>(push.size()));
    const mode_t before = ::umask(mask);
    const int r = ReceiveArchive(s[1], path);
    ::umask(before);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0644 & ~mask)) << std::oct << mask;
    for (const int fd : s) ::close(fd);
  }
  fs::remove_all(dir);
}

TEST(PushbackStatusText, Table) {
  // Several codes share a text: 203 and 252 give one, 104 and 151 another. A code outside the
  // known ones, such as 3, gets the general text with its number in it.
  const std::pair<int32_t, const char*> cases[] = {
      {1, "日志生成或网络传输失败"},       {2, "日志生成或网络传输失败"},
      {203, "日志压缩、加密或打包失败"},   {252, "日志压缩、加密或打包失败"},
      {104, "日志生成时空间不足或日志过大"}, {151, "日志生成时空间不足或日志过大"},
      {3, "未知错误，错误码3"},            {-1, "未知错误，错误码-1"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(PushbackStatusText(status), text) << status;
}

}  // namespace
