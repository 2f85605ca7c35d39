#include "threads.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "alarm_listener.h"
#include "config.h"
#include "export.h"
#include "log.h"
#include "net.h"
#include "sessions.h"
#include "system_errors.h"
#include "time_records.h"

namespace qz {
namespace {

std::atomic<int> g_stop_flag{0};
std::mutex g_poll_wait_lock;  // guards the poll thread's sleep, so that stop wakes it

// Held from library start to stop by a plain pointer: a static destructor must never see a
// running thread or a waited-on condition.
struct Workers {
  std::condition_variable poll_wake;
  std::thread poll;
  std::thread alarm;
};
Workers* g_workers = nullptr;
std::atomic<int> g_alarm_port{0};

// Runs on the poll thread and on threads calling qzclient_getSystemErrors, so it works from a
// SessionRef copy and touches no Session.
FetchedErrors fetch_system_errors(const SessionRef& s) {
  Connection c = connect_server(s.server);
  if (!c.valid()) return {-101, {}};
  return fetch_errors_converse(c, c, s.token);
}

// The same report is filled further at each call: with 3 records, the third call has index 2 and
// finds records 0 to 2 in place.
void report_errors(Session* s, const std::vector<qzclient_error_record>& records, qzclient_error_callback cb) {
  now_qztime(&s->report_time);
  // The report is 41 KiB: on the heap, copied into the callback's argument at each call.
  auto report = std::make_unique<qzclient_error_report>();
  std::memset(report.get(), 0, sizeof *report);
  {
    std::lock_guard lock(session_list_lock());
    std::memcpy(report->server, s->server, std::min<size_t>(std::strlen(s->server), sizeof report->server));
    std::memcpy(report->token, s->token, std::min<size_t>(std::strlen(s->token), sizeof report->token));
  }
  report->time = s->report_time;
  if (g_stop_flag.load()) return;
  for (size_t i = 0; i < records.size(); ++i) {
    // Copied as text: the record ends at its first zero byte.
    const auto& src = records[i].bytes;
    const auto* end = static_cast<const uint8_t*>(std::memchr(src, 0, sizeof src));
    const size_t n = end ? static_cast<size_t>(end - src) : sizeof src;
    std::memcpy(report->records[i].bytes, src, n);
    report->index = static_cast<int32_t>(i);
    cb(*report);
  }
}

void poll_session(const PollItem& item) {
  Session* s = item.session;
  if (item.duplicate) return;
  // One snapshot serves the whole poll, so a flag changed during the network exchange takes effect
  // in the next round.
  const unsigned flags = session_flags(s);
  if (flags & kKeepSession) {
    // A failed ping ends this session's turn, and its first-poll bits stay as they were.
    if (qzclient_keepSession(s->id) != 0) return;
  }
  const qzclient_error_callback cb = session_error_callback(s);
  // Without a callback nothing is fetched and kFirstPollPending stays set, so the first-poll rule
  // still applies when a callback is registered later.
  if (!cb) return;
  SessionRef ref;
  if (!session_resolve(s->id, ref)) return;
  FetchedErrors f = fetch_system_errors(ref);
  if (f.result == -10) {
    // The session is only marked here; the next poll_round_items erases it, since the current
    // round still holds its pointer.
    session_clear_flags(s, kValid);
    return;
  }
  if (f.result >= 0) {
    s->error_count = f.result;
    // Fits because the fetch caps the count at 512. Places past error_count keep records of
    // earlier polls.
    std::copy(f.records.begin(), f.records.end(), s->errors);
  }
  // If the first poll finds 3 errors, they are reported only when kFirstCall is set. Once
  // kFirstPollPending is cleared, each poll that finds errors reports them, whatever kFirstCall
  // says.
  if (f.result >= 1 && (!(flags & kFirstPollPending) || (flags & kFirstCall))) {
    report_errors(s, f.records, cb);
    if (g_stop_flag.load()) return;
  }
  session_clear_flags(s, kFirstPollPending);
}

void session_poll_thread() {
  while (!g_stop_flag.load()) {
    // The list is rebuilt each round, so a session created meanwhile waits for the next one.
    for (const PollItem& item : poll_round_items()) {
      if (g_stop_flag.load()) break;
      poll_session(item);
    }
    if (g_stop_flag.load()) break;
    std::unique_lock lock(g_poll_wait_lock);
    // threads_stop sets the flag under this lock, so it cannot change between the test and the
    // sleep, and the wake-up is not missed. The interval is read again each round.
    g_workers->poll_wake.wait_for(lock, config().scaled(std::chrono::milliseconds(poll_interval_ms())),
                         [] { return g_stop_flag.load() != 0; });
  }
  log_write("thread stopped.\n");
}

void alarm_listener_thread(AlarmSocket l) {
  if (l.fd < 0 || l.error != 0) {
    std::fprintf(stderr, "Listen error:%s\n\a", std::strerror(l.error));
    if (l.fd >= 0) ::close(l.fd);
    return;  // the host process goes on without pushed alarms
  }
  serve_alarms(l, g_stop_flag, dispatch_alarm);
  log_write("thread stopped.\n");
}

}  // namespace

// Matching is by exact text, so a session logged in by host name does not receive alarms sent from
// its numeric address.
void dispatch_alarm(const char* sender, std::span<const uint8_t> payload) {
  qzclient_alarm_message msg;
  std::memset(&msg, 0, sizeof msg);
  // One byte less than the field is copied, so the zero from memset still ends the text.
  std::memcpy(msg.sender, sender, std::min<size_t>(std::strlen(sender), sizeof msg.sender - 1));
  std::memcpy(msg.payload, payload.data(), std::min(payload.size(), sizeof msg.payload));
  for (qzclient_alarm_callback cb : alarm_callbacks_for(sender)) cb(msg);
}

int alarm_listener_port() { return g_alarm_port.load(); }

void threads_start() {
  g_stop_flag.store(0);
  // Listening in the start, before the port is told, so that an alarm pushed right after the
  // start is taken; a failure is still told by the listener thread.
  const AlarmSocket l = alarm_listening_socket(config().alarm_port);
  g_alarm_port.store(alarm_socket_port(l));
  g_workers = std::make_unique<Workers>().release();
  g_workers->poll = std::thread(session_poll_thread);
  g_workers->alarm = std::thread(alarm_listener_thread, l);
}

// Must not be called from an alarm or error callback: that thread would have to join itself.
void threads_stop() {
  {
    std::lock_guard lock(g_poll_wait_lock);
    g_stop_flag.store(1);
  }
  // Null before the first start and after a completed stop, so a repeated call ends here.
  if (!g_workers) return;
  g_workers->poll_wake.notify_all();
  transport_stop();
  if (g_workers->poll.joinable()) g_workers->poll.join();
  if (g_workers->alarm.joinable()) g_workers->alarm.join();
  // Freed only after the joins, since the poll thread uses the condition until it ends.
  std::unique_ptr<Workers> owned(g_workers);
  g_workers = nullptr;
}

}  // namespace qz

using namespace qz;

QZ_EXPORT int qzclient_getSystemErrors(int id, qzclient_block_callback callback) {
  SessionRef s;
  if (!session_resolve(id, s)) return -10;
  // Returns before any connection is made, so 0 here says nothing about the device.
  if (!callback) return 0;
  FetchedErrors f = fetch_system_errors(s);
  if (f.result < 0) return f.result;
  // A count of 0 still calls the callback, with a block that has no slots.
  return deliver_error_block<qzclient_error_slot>(s, f.records.size(), callback, [&](qzclient_error_slot* slots) {
    for (size_t i = 0; i < f.records.size(); ++i) slots[i].record = f.records[i];
  });
}
