#include "alarms.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "alarm_states.h"
#include "config.h"
#include "export.h"
#include "log.h"
#include "net.h"
#include "sessions.h"
#include "system_errors.h"
#include "threads.h"
#include "time_records.h"

namespace qz {
namespace {

// What the older build keeps per session beside the shared session record.
struct AlarmWatch {
  std::vector<AlarmState> states;  // of the previous poll; touched only by the poll thread
  qzclient86_alarm_callback alarm_callback = nullptr;
  qzclient86_channel_callback channel_callback = nullptr;
  int32_t user_word = 0;
};

std::mutex g_watch_lock;  // guards g_watches (taken after the session-list lock, never before)
std::map<int, AlarmWatch>* g_watches = nullptr;

struct AlarmChannel {
  int fd = -1;
  std::string host;
  int references = 0;
  bool open = true;
  ~AlarmChannel() {
    if (fd >= 0) ::close(fd);
  }
};

// Guards the channel list, each channel's state and its reference count. Never held across a
// receive, and never held while the session-list lock is taken.
std::mutex g_alarm_channel_lock;
std::vector<std::shared_ptr<AlarmChannel>>* g_alarm_channels = nullptr;

std::atomic<int> g_stop_flag{0};
std::mutex g_poll_wait_lock;  // guards the poll thread's sleep, so that stop wakes it
struct Workers {
  std::condition_variable wake;
  std::thread poll;
  std::thread channels;
};
Workers* g_workers = nullptr;

struct Watched {
  int id;
  SessionRef ref;
  unsigned flags;
  bool duplicate;
  AlarmWatch watch;  // callbacks and user word; states left empty
};

std::vector<Watched> watched_sessions() {
  std::vector<Watched> out;
  for (const PollItem& item : poll_round_items()) {
    Watched w{item.session->id, {}, session_flags(item.session), item.duplicate, {}};
    if (!session_resolve(w.id, w.ref)) continue;
    std::lock_guard lock(g_watch_lock);
    if (g_watches) {
      auto it = g_watches->find(w.id);
      if (it != g_watches->end()) {
        w.watch.alarm_callback = it->second.alarm_callback;
        w.watch.channel_callback = it->second.channel_callback;
        w.watch.user_word = it->second.user_word;
      }
    }
    out.push_back(std::move(w));
  }
  return out;
}

// Drops the entries of sessions that are gone, judged against the list itself, not against a
// round's earlier copy: a callback registered since that copy was taken stays.
void prune_watches() {
  std::lock_guard sessions(session_list_lock());
  std::lock_guard lock(g_watch_lock);
  if (!g_watches) return;
  std::erase_if(*g_watches, [](const auto& entry) { return !session_exists_locked(entry.first); });
}

std::atomic<void (*)()> g_round_hook{nullptr};

qzclient86_alarm_info info_of(const SessionRef& s, const qztime* when) {
  qzclient86_alarm_info info;
  std::memset(&info, 0, sizeof info);
  std::memcpy(info.host, s.server, std::min(std::strlen(s.server), sizeof info.host));
  std::memcpy(info.token, s.token, std::min(std::strlen(s.token), sizeof info.token));
  if (when) info.time = *when;
  return info;
}

void poll_states(Watched& w) {
  Connection c = connect_server(w.ref.server);
  if (!c.valid()) return;
  FetchedStates f = fetch_states_converse(c, c, w.ref.token);
  c = Connection();
  if (f.result == -10) {
    session_invalidate(w.ref.server, w.ref.token);
    return;
  }
  if (f.result < 0) return;  // a failed fetch reports nothing and keeps the old states
  std::vector<AlarmState> before;
  {
    std::lock_guard lock(g_watch_lock);
    if (!g_watches) return;
    before = (*g_watches)[w.id].states;
  }
  // The older appliances are pinged once more before ended states are told. When that fails the
  // previous states stay, so that the next poll still tells what ended.
  if (!before.empty() && (w.flags & kKeepSession) && qzclient_keepSession(w.id) != 0) return;
  const std::vector<AlarmReport> reports = alarm_changes(before, f.states);
  const qzclient86_alarm_info ended = info_of(w.ref, nullptr);
  qztime now{};
  now_qztime(&now);
  const qzclient86_alarm_info began = info_of(w.ref, &now);
  for (const AlarmReport& r : reports) {
    if (g_stop_flag.load()) return;
    qzclient86_alarm_info info = r.flag ? began : ended;
    info.code = r.state.code;
    info.value = r.state.value;
    w.watch.alarm_callback(r.state.code, info, r.flag);
  }
  std::lock_guard lock(g_watch_lock);
  if (g_watches) (*g_watches)[w.id].states = std::move(f.states);
}

bool is_valid(int id) {
  unsigned flags = 0;
  return with_session(id, [&](Session& s) {
           flags = s.flags;
           return 0;
         }) == 0 &&
         (flags & kValid);
}

// Channel references per host: the valid sessions of that host with a channel callback. Read
// before the channel lock is taken, so that it never nests with the session-list lock.
std::map<std::string, int> channel_references_of(const std::vector<Watched>& all) {
  std::map<std::string, int> refs;
  for (const Watched& w : all)
    if (w.watch.channel_callback && is_valid(w.id)) ++refs[w.ref.server];
  return refs;
}

void keep_channel(const Watched& w, int references) {
  const std::string host = w.ref.server;
  {
    std::lock_guard lock(g_alarm_channel_lock);
    auto& list = *g_alarm_channels;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& ch) { return ch->host == host; });
    if (it != list.end() && (*it)->open) {
      (*it)->references = references;
      return;
    }
    if (it != list.end()) list.erase(it);  // a closed channel is freed, then opened anew
  }
  Connection c = connect_server(w.ref.server);
  log_write("sockfd = %d\n", c.valid() ? c.fd() : -1);
  if (!c.valid()) return;
  Request().i32(234).str(w.ref.token).send_to(c);
  int32_t status = 0;
  if (recv_int32(c, status) != 4) {
    set_last_error(-101);
    return;
  }
  if (status == -10) {
    session_invalidate(w.ref.server, w.ref.token);
    set_last_error(-10);
    return;
  }
  auto ch = std::make_shared<AlarmChannel>();
  ch->fd = c.release();
  ch->host = host;
  ch->references = 1;
  std::lock_guard lock(g_alarm_channel_lock);
  g_alarm_channels->push_back(std::move(ch));
}

// A channel that no valid session refers to any more is closed and freed.
void close_unreferenced(const std::map<std::string, int>& refs) {
  std::lock_guard lock(g_alarm_channel_lock);
  std::erase_if(*g_alarm_channels, [&](const auto& ch) {
    if (refs.count(ch->host)) return false;
    ch->open = false;
    ::shutdown(ch->fd, SHUT_RDWR);  // a receive of the channel thread ends at once
    return true;
  });
}

void poll_thread() {
  while (!g_stop_flag.load()) {
    legacy::poll_round();
    if (g_stop_flag.load()) break;
    std::unique_lock lock(g_poll_wait_lock);
    g_workers->wake.wait_for(lock, config().scaled(std::chrono::milliseconds(poll_interval_ms())),
                             [] { return g_stop_flag.load() != 0; });
  }
  log_write("thread stopped.\n");
}

void channel_thread() {
  // Read once: the settings stay those of this start until the thread is joined, and the loop
  // turns every 10 ms.
  const auto pause = config().scaled(std::chrono::milliseconds(10));
  while (!g_stop_flag.load()) {
    legacy::read_alarm_channels();
    std::unique_lock lock(g_poll_wait_lock);
    g_workers->wake.wait_for(lock, pause, [] { return g_stop_flag.load() != 0; });
  }
}

// Receives one (code, value) pair: 4 on success, else the failing receive's result.
int recv_alarm_pair(ByteSource& in, AlarmState& pair) {
  int r = recv_int32(in, pair.code);
  if (r != 4) return r;
  r = recv_int32(in, pair.value);
  return r;
}

}  // namespace

namespace legacy {

void poll_round() {
  std::vector<Watched> all = watched_sessions();
  if (auto hook = g_round_hook.load()) hook();
  prune_watches();
  for (Watched& w : all) {
    if (g_stop_flag.load()) return;
    if (w.duplicate) continue;
    if (w.flags & kKeepSession) {
      if (qzclient_keepSession(w.id) != 0) continue;
    }
    if (w.watch.alarm_callback) poll_states(w);
    if (w.watch.channel_callback && is_valid(w.id)) {
      const auto refs = channel_references_of(all);
      const auto it = refs.find(w.ref.server);
      keep_channel(w, it == refs.end() ? 0 : it->second);
    }
  }
  close_unreferenced(channel_references_of(all));
}

void read_alarm_channels() {
  std::vector<std::shared_ptr<AlarmChannel>> open;
  {
    std::lock_guard lock(g_alarm_channel_lock);
    if (!g_alarm_channels) return;
    for (const auto& ch : *g_alarm_channels) {
      if (!ch->open) break;  // a closed node ends the pass
      open.push_back(ch);
    }
  }
  for (const auto& ch : open) {
    if (g_stop_flag.load()) return;
    Connection c(ch->fd, config().io_timeout());
    AlarmState pair;
    while (true) {
      log_write("recvNvrAlarmInfo.............sockfd = %d\n", ch->fd);
      const int r = recv_alarm_pair(c, pair);
      if (r != 4) {  // an error, a silence of the receive time-out, or a close
        log_write("recv error.....sockfd = %d\n", ch->fd);
        std::lock_guard lock(g_alarm_channel_lock);
        ch->open = false;
        break;
      }
      if (pair.code == -1 && pair.value == -1) {
        log_write("recv info  -1 \n");
        continue;
      }
      // Callbacks are called with no lock held: the receivers are copied first.
      std::vector<std::pair<int, AlarmWatch>> receivers;
      const std::vector<int> ids = valid_ids_for(ch->host.c_str());
      {
        std::lock_guard lock(g_watch_lock);
        for (int id : ids) {
          if (!g_watches) break;
          const auto it = g_watches->find(id);
          if (it != g_watches->end() && it->second.channel_callback) receivers.emplace_back(id, it->second);
        }
      }
      for (const auto& [id, w] : receivers) w.channel_callback(id, pair.code, pair.value, w.user_word);
      break;
    }
    c.release();
  }
}

void set_round_hook(void (*hook)()) { g_round_hook.store(hook); }

int channel_count() {
  std::lock_guard lock(g_alarm_channel_lock);
  return g_alarm_channels ? static_cast<int>(g_alarm_channels->size()) : 0;
}

int channel_references(const std::string& host) {
  std::lock_guard lock(g_alarm_channel_lock);
  if (!g_alarm_channels) return -1;
  for (const auto& ch : *g_alarm_channels)
    if (ch->host == host) return ch->open ? ch->references : 0;
  return -1;
}

}  // namespace legacy

// The older build's threads: the alarm-state poll and the channel reader; no listener.
void threads_start() {
  g_stop_flag.store(0);
  {
    std::lock_guard lock(g_watch_lock);
    g_watches = std::make_unique<std::map<int, AlarmWatch>>().release();
  }
  {
    std::lock_guard lock(g_alarm_channel_lock);
    g_alarm_channels = std::make_unique<std::vector<std::shared_ptr<AlarmChannel>>>().release();
  }
  g_workers = std::make_unique<Workers>().release();
  g_workers->poll = std::thread(poll_thread);
  g_workers->channels = std::thread(channel_thread);
}

void threads_stop() {
  {
    std::lock_guard lock(g_poll_wait_lock);
    g_stop_flag.store(1);
  }
  if (g_workers) {
    g_workers->wake.notify_all();
    transport_stop();
    if (g_workers->poll.joinable()) g_workers->poll.join();
    if (g_workers->channels.joinable()) g_workers->channels.join();
    std::unique_ptr<Workers> owned(g_workers);
    g_workers = nullptr;
  }
  {
    std::lock_guard lock(g_alarm_channel_lock);
    std::unique_ptr<std::vector<std::shared_ptr<AlarmChannel>>> owned(g_alarm_channels);
    g_alarm_channels = nullptr;
  }
  std::lock_guard lock(g_watch_lock);
  std::unique_ptr<std::map<int, AlarmWatch>> owned(g_watches);
  g_watches = nullptr;
}

}  // namespace qz

using namespace qz;

namespace {

template <class F>
int with_watch(int id, F f) {
  SessionRef ref;
  if (!session_resolve(id, ref)) return -10;
  std::lock_guard lock(g_watch_lock);
  if (!g_watches) return -10;
  f((*g_watches)[id]);
  return 0;
}

}  // namespace

QZ_EXPORT int qzclient86_setAlarmCallBack(int id, qzclient86_alarm_callback cb) {
  return with_watch(id, [&](AlarmWatch& w) { w.alarm_callback = cb; });
}

QZ_EXPORT int qzclient86_setNvrAlarmCallBack(int id, qzclient86_channel_callback cb, int user) {
  return with_watch(id, [&](AlarmWatch& w) {
    w.channel_callback = cb;
    w.user_word = user;
  });
}

QZ_EXPORT int qzclient86_getSystemErrors(int id, qzclient_block_callback callback) {
  SessionRef s;
  if (!session_resolve(id, s)) return -10;
  if (!callback) return 0;
  Connection c = connect_server(s.server);
  if (!c.valid()) return -101;
  FetchedStates f = fetch_states_converse(c, c, s.token);
  c = Connection();
  if (f.result == -10) session_invalidate(s.server, s.token);
  if (f.result < 0) return f.result;
  return deliver_error_block<qzclient86_error_slot>(s, f.states.size(), callback, [&](qzclient86_error_slot* slots) {
    for (size_t i = 0; i < f.states.size(); ++i) {
      slots[i].code = f.states[i].code;
      slots[i].value = f.states[i].value;
    }
  });
}
