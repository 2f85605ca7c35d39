#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "qz_test.h"
#include "sessions.h"
#include "threads.h"

namespace qztest {
namespace {

std::mutex g_seen_lock;  // guards the callbacks' records below
std::vector<qzclient_error_report> g_reports;
std::vector<qzclient_alarm_message> g_alarms_a, g_alarms_b;
std::vector<std::vector<uint8_t>> g_blocks;

void on_error(qzclient_error_report r) {
  std::lock_guard lock(g_seen_lock);
  g_reports.push_back(r);
}
void on_alarm_a(qzclient_alarm_message m) {
  std::lock_guard lock(g_seen_lock);
  g_alarms_a.push_back(m);
}
void on_alarm_b(qzclient_alarm_message m) {
  std::lock_guard lock(g_seen_lock);
  g_alarms_b.push_back(m);
}
void on_block(qzclient_error_block* b, int size) {
  std::lock_guard lock(g_seen_lock);
  const auto* p = reinterpret_cast<const uint8_t*>(b);
  g_blocks.emplace_back(p, p + size);
}

// A poll thread keeps a wait it has begun: no test sets a long interval before it waits for polls
// (nothing is fetched before a callback is set, so none is needed to hold them off).
class Threads : public Library {
 protected:
  void SetUp() override {
    Library::SetUp();
    std::lock_guard lock(g_seen_lock);
    g_reports.clear();
    g_alarms_a.clear();
    g_alarms_b.clear();
    g_blocks.clear();
  }
  static size_t reports() {
    std::lock_guard lock(g_seen_lock);
    return g_reports.size();
  }
  static Bytes errors(int n) {
    Bytes b = be(0).i32(n);
    for (int i = 0; i < n; ++i) b.raw("error-" + std::to_string(i)).zeros(80 - 7);
    return b;
  }
};

TEST_F(Threads, KeepSessionOncePerIntervalAndNothingElse) {
  fake::FakeAppliance dev;
  const int id = login(dev);
  ASSERT_EQ(id, 0);
  dev.on(0, {Expect(head(0).i32(0)), Send(be(0))});
  qzclient_setAlarmInterval(1);  // 1 s, scaled to 50 ms
  ASSERT_TRUE(dev.wait_for(0, 3, std::chrono::seconds(5)));
  EXPECT_EQ(dev.count(3), 0);  // no error callback: no error fetch
  EXPECT_TRUE(dev.mismatches().empty()) << dev.mismatches()[0];
  const int seen = dev.count(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_LE(dev.count(0), seen + 4);  // one per interval, not a busy loop
}

TEST_F(Threads, FirstCallOffSkipsTheFirstPollAndThreeErrorsGiveThreeReports) {
  fake::FakeAppliance dev;
  const int id = login(dev);
  qzclient_EnableKeepSession(id, 0);
  qzclient_EnableFirstCall(id, 0);
  dev.on(3, {Expect(head(3)), Send(errors(3))});
  ASSERT_EQ(qzclient_setAlarmCallBack(id, on_error), 0);
  qzclient_setAlarmInterval(1);
  ASSERT_TRUE(dev.wait_for(3, 1, std::chrono::seconds(5)));
  // The first poll only records the errors.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(dev.wait_for(3, 3, std::chrono::seconds(5)));
  qzclient_setAlarmInterval(1000);
  // Let a poll that is still reporting finish: the count settles once no report arrives for 300 ms.
  size_t seen = reports();
  for (int quiet = 0, i = 0; quiet < 30 && i < 1000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const size_t now = reports();
    quiet = (now == seen && now >= 3) ? quiet + 1 : 0;
    seen = now;
  }
  std::lock_guard lock(g_seen_lock);
  ASSERT_GE(g_reports.size(), 3u);
  ASSERT_EQ(g_reports.size() % 3, 0u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(g_reports[i].index, i);
  const qzclient_error_report& third = g_reports[2];
  EXPECT_STREQ(third.server, "127.0.0.1");
  EXPECT_STREQ(third.token, "tok-1");
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(third.records[i].bytes)), "error-" + std::to_string(i));
  EXPECT_EQ(g_reports[0].records[1].bytes[0], 0);  // call i carries records 0 to i
  EXPECT_GT(third.time.year, 2000);
}

TEST_F(Threads, FirstCallOnReportsTheErrorsOfTheFirstPoll) {
  fake::FakeAppliance dev;
  const int id = login(dev);
  qzclient_EnableKeepSession(id, 0);
  dev.on(3, {Expect(head(3)), Send(errors(1))});
  dev.on(3, {Expect(head(3)), Send(errors(0))});
  qzclient_setAlarmCallBack(id, on_error);  // first-call is on from the login
  qzclient_setAlarmInterval(1);
  ASSERT_TRUE(dev.wait_for(3, 2, std::chrono::seconds(5)));
  qzclient_setAlarmInterval(1000);
  EXPECT_EQ(reports(), 1u);  // the first poll's error, then none for the empty fetches
}

TEST_F(Threads, ZeroErrorsGiveNoReportAndARejectedFetchInvalidates) {
  fake::FakeAppliance dev;
  const int id = login(dev);
  qzclient_EnableKeepSession(id, 0);
  dev.on(3, {Expect(head(3)), Send(be(0).i32(0))});
  dev.on(3, {Expect(head(3)), Send(be(-10))});
  qzclient_setAlarmCallBack(id, on_error);
  qzclient_setAlarmInterval(1);
  for (int i = 0; i < 300 && GetNvrUserSession(id) != -1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(GetNvrUserSession(id), -1);
  EXPECT_EQ(reports(), 0u);
}

TEST_F(Threads, GetSystemErrorsHandsOneBlock) {
  fake::FakeAppliance dev;
  const int id = login(dev);
  qzclient_EnableKeepSession(id, 0);
  EXPECT_EQ(qzclient_getSystemErrors(id, nullptr), 0);
  EXPECT_EQ(dev.count(3), 0);  // a null callback sends nothing
  auto cut = [](Bytes b, size_t drop) {
    b.v.resize(b.v.size() - drop);
    return b;
  };
  Bytes hostile = errors(512);  // a hostile count: 512 records are read, the rest never
  std::memcpy(hostile.v.data() + 4, be(100000).v.data(), 4);
  const struct {
    const char* what;
    Bytes reply;
    int result;
    size_t blocks;  // blocks handed over so far
  } cases[] = {
      {"two records", errors(2), 0, 1},
      {"a negative count", be(0).i32(-4), -4, 1},
      {"a hostile count", hostile, 0, 2},
      // Once the status has come, a cut reply hands over no block.
      {"3 of 512 records", cut(errors(512), 80 * 509), -101, 2},
      {"cut inside a record", cut(errors(2), 10), -101, 2},
      {"cut inside the count", cut(errors(0), 2), -101, 2},
      {"no errors", errors(0), 0, 3},
      // A device that says nothing has not said that it has no errors.
      {"closed before the status", Bytes(), -101, 3},
      {"closed inside the status", Bytes().i16(0), -101, 3},
  };
  for (const auto& c : cases) dev.on(3, {Expect(head(3)), Send(c.reply)});
  for (const auto& c : cases) {
    EXPECT_EQ(qzclient_getSystemErrors(id, on_block), c.result) << c.what;
    std::lock_guard lock(g_seen_lock);
    EXPECT_EQ(g_blocks.size(), c.blocks) << c.what;
  }
  EXPECT_EQ(qzclient_getSystemErrors(id + 7, on_block), -10);
  std::lock_guard lock(g_seen_lock);
  ASSERT_EQ(g_blocks.size(), 3u);
  EXPECT_EQ(g_blocks[2].size(), 76u);
  const auto& b = g_blocks[0];
  ASSERT_EQ(b.size(), 76u + 88u * 2);
  int32_t count;
  std::memcpy(&count, b.data() + 72, 4);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data())), "127.0.0.1");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 76 + 88 + 8)), "error-1");
  EXPECT_EQ(g_blocks[1].size(), 76u + 88u * 512);  // counted as 512
}

// A fetch that ends before its status leaves the records of the fetch before. The keep-session
// before each fetch tells when a round has ended: its writes are done by the next round's.
TEST_F(Threads, AFetchClosedBeforeItsStatusKeepsTheSessionsErrors) {
  fake::FakeAppliance dev;
  const int id = login(dev);
  dev.on(3, {Expect(head(3)), Send(errors(2))});
  dev.on(3, {Expect(head(3)), Close()});
  ASSERT_EQ(qzclient_setAlarmCallBack(id, on_error), 0);
  qzclient_setAlarmInterval(1);
  ASSERT_TRUE(dev.wait_for(3, 2, std::chrono::seconds(5)));
  const int keeps = dev.count(0);
  ASSERT_TRUE(dev.wait_for(0, keeps + 1, std::chrono::seconds(5)));
  int32_t count = -1;
  std::string second;
  qz::with_session(id, [&](qz::Session& s) {
    count = s.error_count;
    second = reinterpret_cast<const char*>(s.errors[1].bytes);
    return 0;
  });
  EXPECT_EQ(count, 2);
  EXPECT_EQ(second, "error-1");
}

// A connection from `from` to the library's alarm listener, or -1 when it is not made within
// 5 s (a listener whose queue is full leaves the connect pending).
int open_alarm_connection(const char* from) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &local.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(qz::alarm_listener_port()));
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
  if (ok && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    ok = errno == EINPROGRESS && ::poll(&p, 1, 5000) == 1 &&
         ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
  }
  if (!ok) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const timeval limit{10, 0};  // a listener that never closes does not hang the test
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

// Pushes one alarm from `from` to the library's listener and waits until the listener is done
// with it.
void push_alarm(const char* from, const Bytes& b) {
  const int fd = open_alarm_connection(from);
  ASSERT_GE(fd, 0) << "no connection to the alarm listener";
  ::send(fd, b.v.data(), b.v.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  char c;
  EXPECT_EQ(::recv(fd, &c, 1, 0), 0) << "the listener did not close the connection";
  ::close(fd);
}

// The peer closed its end, or failed: what a listener that gave up on a connection leaves.
bool sees_close(int fd) {
  char c;
  const ssize_t r = ::recv(fd, &c, 1, MSG_DONTWAIT);
  return r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

TEST_F(Threads, PushedAlarmReachesOnlyTheSessionsOfItsSender) {
  ASSERT_GT(qz::alarm_listener_port(), 0);
  fake::FakeAppliance a("127.0.0.2"), b("127.0.0.3");
  const int ida = login(a);
  const int idb = login(b);
  qzclient_EnableKeepSession(ida, 0);
  qzclient_EnableKeepSession(idb, 0);
  qzclient_setNvrAlarmCallBack(ida, on_alarm_a, 0);
  qzclient_setNvrAlarmCallBack(idb, on_alarm_b, 0);

  push_alarm("127.0.0.2", Bytes().i32(5).raw("fire!"));
  push_alarm("127.0.0.2", Bytes().i32(3000).raw(std::string(3000, 'x')));  // longer than the message
  push_alarm("127.0.0.2", Bytes().i32(-5).raw("junk"));                     // hostile length
  push_alarm("127.0.0.2", Bytes().i16(1));                                  // no whole length word
  push_alarm("127.0.0.2", Bytes().i32(100).raw("cut"));                     // cut short of its length
  push_alarm("127.0.0.2", Bytes().i32(3000).raw(std::string(2000, 'y')));  // longer than the message, and cut
  std::lock_guard lock(g_seen_lock);
  ASSERT_EQ(g_alarms_a.size(), 2u);
  EXPECT_TRUE(g_alarms_b.empty());
  EXPECT_STREQ(g_alarms_a[0].sender, "127.0.0.2");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_alarms_a[0].payload)), "fire!");
  EXPECT_EQ(g_alarms_a[1].payload[QZ_ALARM_PAYLOAD_MAX - 1], 'x');
}

// A peer that trickles its alarm byte by byte has one deadline for the whole message (30 s,
// scaled to 1.5 s), not one per byte: it is cut long before its 1 000 bytes would be through.
TEST_F(Threads, TricklingPeerIsCutAtItsDeadline) {
  fake::FakeAppliance a("127.0.0.2");
  const int id = login(a);
  qzclient_EnableKeepSession(id, 0);
  qzclient_setNvrAlarmCallBack(id, on_alarm_a, 0);
  const int fd = open_alarm_connection("127.0.0.2");
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::send(fd, be(1000).v.data(), 4, MSG_NOSIGNAL), 4);
  bool cut = false;
  for (int i = 0; i < 1000 && !cut; ++i) {  // 10 s at the most
    cut = ::send(fd, "x", 1, MSG_NOSIGNAL) != 1 || sees_close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::close(fd);
  EXPECT_TRUE(cut);
  std::lock_guard lock(g_seen_lock);
  EXPECT_TRUE(g_alarms_a.empty());
}

// Connections held open by peers that stay silent or trickle, with the library's full 30 s
// deadline: the listener still takes and delivers an alarm pushed after them, and a stop with
// them still open ends it.
class ThreadsStalledPeers : public Threads {
 protected:
  void SetUp() override {
    if (const char* v = std::getenv("QUORVEX_TIMEOUT_SCALE")) m_scale = v;
    ::setenv("QUORVEX_TIMEOUT_SCALE", "1", 1);
    Threads::SetUp();
  }
  void TearDown() override {
    Threads::TearDown();  // the peers are still open
    m_done.store(true);
    if (m_trickler.joinable()) m_trickler.join();
    for (const int fd : m_stalled) ::close(fd);
    if (m_scale.empty()) ::unsetenv("QUORVEX_TIMEOUT_SCALE");
    else ::setenv("QUORVEX_TIMEOUT_SCALE", m_scale.c_str(), 1);
  }
  std::string m_scale;
  std::vector<int> m_stalled;
  std::atomic<bool> m_done{false};
  std::thread m_trickler;
};

TEST_F(ThreadsStalledPeers, AlarmArrivesWhileTheyAreStillOpen) {
  fake::FakeAppliance a("127.0.0.2");
  const int id = login(a);
  qzclient_EnableKeepSession(id, 0);
  qzclient_setNvrAlarmCallBack(id, on_alarm_a, 0);
  for (int i = 0; i < 20; ++i) {
    const int fd = open_alarm_connection("127.0.0.4");
    ASSERT_GE(fd, 0) << "silent peer " << i << " found the listener's queue full";
    m_stalled.push_back(fd);
  }
  const int trickle = open_alarm_connection("127.0.0.5");
  ASSERT_GE(trickle, 0);
  m_stalled.push_back(trickle);
  ASSERT_EQ(::send(trickle, be(1000).v.data(), 4, MSG_NOSIGNAL), 4);
  m_trickler = std::thread([this, trickle] {
    for (int i = 0; i < 1000 && !m_done.load(); ++i) {  // 10 s at the most
      if (::send(trickle, "x", 1, MSG_NOSIGNAL) != 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  push_alarm("127.0.0.2", Bytes().i32(5).raw("fire!"));
  {
    std::lock_guard lock(g_seen_lock);
    ASSERT_EQ(g_alarms_a.size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_alarms_a[0].payload)), "fire!");
  }
  for (const int fd : m_stalled) EXPECT_FALSE(sees_close(fd)) << "a stalled peer was let go before the alarm came";
}

// More silent peers than the listener reads at once: an alarm pushed after them still arrives at
// once (push_alarm gives up after 10 s, well inside the 30 s deadline), and the listener keeps no
// more of them open than it reads side by side.
TEST_F(ThreadsStalledPeers, AlarmArrivesPastMoreSilentPeersThanAreRead) {
  fake::FakeAppliance a("127.0.0.2");
  const int id = login(a);
  qzclient_EnableKeepSession(id, 0);
  qzclient_setNvrAlarmCallBack(id, on_alarm_a, 0);
  for (int i = 0; i < 100; ++i) {
    const int fd = open_alarm_connection("127.0.0.4");
    ASSERT_GE(fd, 0) << "silent peer " << i << " found the listener's queue full";
    m_stalled.push_back(fd);
  }
  push_alarm("127.0.0.2", Bytes().i32(5).raw("fire!"));
  {
    std::lock_guard lock(g_seen_lock);
    ASSERT_EQ(g_alarms_a.size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_alarms_a[0].payload)), "fire!");
  }
  const auto held = std::count_if(m_stalled.begin(), m_stalled.end(), [](int fd) { return !sees_close(fd); });
  EXPECT_LE(held, 64) << "the listener holds every silent peer, or leaves them queued";
}

// What the library prints to standard error while `f` runs.
template <class F>
std::string stderr_of(F f) {
  const std::string path = ::testing::TempDir() + "/qz_threads_stderr.txt";
  std::fflush(stderr);
  const int saved = ::dup(2);
  const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(out, 2);
  ::close(out);
  f();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ThreadsStart, AlarmPortTakenLogsAndGoesOn) {
  // A second listener on a taken port fails to bind; the library still serves calls.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, 1);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string port = std::to_string(ntohs(a.sin_port));
  ::setenv("QUORVEX_ALARM_PORT", port.c_str(), 1);
  // The configuration is read once per process: this test runs in a process of its own.
  const std::string printed = stderr_of([] {
    qz::library_start();
    EXPECT_EQ(qz::alarm_listener_port(), 0);
    EXPECT_EQ(qzclient_getMajorVersion(), 1);
    qz::library_stop();  // joins the listener thread, which has printed by then
  });
  EXPECT_NE(printed.find("Listen error:" + std::string(std::strerror(EADDRINUSE))), std::string::npos) << printed;
  ::close(fd);
}

}  // namespace
}  // namespace qztest
