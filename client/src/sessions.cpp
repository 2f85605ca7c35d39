#include "sessions.h"

#include <cstring>
#include <list>
#include <memory>
#include <string>

namespace qz {
namespace {

struct PortEntry {
  std::string server;  // at most 51 bytes
  int port;
};

std::mutex g_session_list_lock;  // guards g_session_list and every session's fields but the error records
std::mutex g_port_table_lock;    // guards g_port_table

// The tables live from library start to library stop, which the shared object's load and
// unload bind; plain pointers, so that no static destructor frees them while threads run.
struct Tables {
  std::list<std::unique_ptr<Session>> sessions;  // oldest first
  std::list<PortEntry> ports;                    // newest first
};
Tables* g_tables = nullptr;

// The tables, or empty ones outside start and stop (the callers hold the matching lock).
std::list<std::unique_ptr<Session>>& session_list() {
  static std::list<std::unique_ptr<Session>> none;
  return g_tables ? g_tables->sessions : none;
}
std::list<PortEntry>& port_table() {
  static std::list<PortEntry> none;
  return g_tables ? g_tables->ports : none;
}

std::mutex g_session_id_lock;  // guards g_next_session_id
// Post-incremented, so the first id after a start is 0 and 0 is a valid id.
int g_next_session_id = 0;

std::atomic<int> g_default_port{2000};

// Per thread, as a caller's own last error is: concurrent logins on several threads (a page run
// beside a login of the main window) must not report each other's reason.
thread_local int g_last_error = 0;
std::atomic<int> g_poll_interval_ms{3000};

// A null src gives an empty text. max must not exceed kTextMax: with 50, a 60-byte text keeps its
// first 50 bytes and the terminator lands in dst[50], the last element.
void copy_text(char (&dst)[kTextMax + 1], const char* src, size_t max) {
  const size_t n = src ? strnlen(src, max) : 0;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

bool port_in_range(int port) { return port >= 0 && port <= 65535; }

// Does not look at the flags, so an invalidated session is still found by its id until it is
// erased.
Session* find_locked(int id) {
  for (auto& s : session_list())
    if (s->id == id) return s.get();
  return nullptr;
}

// The list is in creation order, so this returns the oldest valid match; poll_round_items relies
// on that to tell duplicates.
Session* find_by_token_locked(const char* token, const char* server) {
  for (auto& s : session_list())
    if ((s->flags & kValid) && std::strcmp(s->token, token) == 0 && std::strcmp(s->server, server) == 0)
      return s.get();
  return nullptr;
}

}  // namespace

std::mutex& session_list_lock() { return g_session_list_lock; }

bool session_exists_locked(int id) { return find_locked(id) != nullptr; }

bool session_resolve(int id, SessionRef& out) {
  std::lock_guard lock(g_session_list_lock);
  const Session* s = find_locked(id);
  if (!s) return false;
  std::memcpy(out.server, s->server, sizeof out.server);
  std::memcpy(out.token, s->token, sizeof out.token);
  return true;
}

// The id is drawn under its own lock, released before the list lock is taken, so concurrent calls
// may enter the list in another order than their ids.
int session_create(const char* server, const char* token, int kind) {
  int id;
  {
    std::lock_guard lock(g_session_id_lock);
    id = g_next_session_id++;
  }
  std::unique_ptr<Session> s;
  try {
    s = std::make_unique<Session>();
  } catch (const std::bad_alloc&) {
    return -1;  // the id is used up all the same
  }
  s->kind = kind;
  s->id = id;
  copy_text(s->token, token, kTextMax);
  copy_text(s->server, server, kTextMax);
  // With both first-poll bits set, the first poll reports errors that are already present. If
  // kFirstCall is cleared before it, that poll only stores them.
  s->flags = kFirstCall | kFirstPollPending | kValid | kKeepSession;
  std::lock_guard lock(g_session_list_lock);
  session_list().push_back(std::move(s));
  return id;
}

void session_invalidate(const char* server, const char* token) {
  std::lock_guard lock(g_session_list_lock);
  // The entry must not be erased here, because the poll thread may be holding a pointer to it.
  if (Session* s = find_by_token_locked(token, server)) s->flags &= ~kValid;
}

// f runs with a non-recursive lock held: it must be short and must not call functions that take
// the same lock, such as session_flags.
int with_session(int id, const std::function<int(Session&)>& f) {
  std::lock_guard lock(g_session_list_lock);
  Session* s = find_locked(id);
  return s ? f(*s) : -10;
}

int port_for_server(const char* server) {
  {
    std::lock_guard lock(g_port_table_lock);
    for (const auto& e : port_table())
      if (e.server == server) return e.port;
  }
  return g_default_port.load();
}

int set_server_port(const char* server, int port) {
  if (!server || std::strlen(server) > 51) return -12;  // a node keeps at most 51 bytes
  if (!port_in_range(port)) return -12;
  std::lock_guard lock(g_port_table_lock);
  // Overwriting in place keeps one entry per server, which lets port_for_server stop at its first
  // match.
  for (auto& e : port_table()) {
    if (e.server == server) {
      e.port = port;
      return 0;
    }
  }
  try {
    port_table().push_front(PortEntry{server, port});
  } catch (const std::bad_alloc&) {
    return -17;
  }
  return 0;
}

int set_default_port(int port) {
  if (!port_in_range(port)) return -12;
  g_default_port.store(port);
  return 0;
}

void set_last_error(int code) { g_last_error = code; }
int last_error() { return g_last_error; }

int poll_interval_ms() { return g_poll_interval_ms.load(); }
void set_poll_interval_ms(int ms) { g_poll_interval_ms.store(ms); }

std::vector<PollItem> poll_round_items() {
  std::vector<PollItem> items;
  std::lock_guard lock(g_session_list_lock);
  for (auto it = session_list().begin(); it != session_list().end();) {
    if (!((*it)->flags & kValid)) {
      // erase returns the next position, so the loop advances by itself only for sessions that are
      // kept.
      it = session_list().erase(it);
      continue;
    }
    Session* s = it->get();
    // If sessions 4 and 7 share token and server, the lookup returns 4 for both, so 7 is the
    // duplicate. Once 4 is invalid and erased, 7 is polled in its place.
    items.push_back({s, find_by_token_locked(s->token, s->server) != s});
    ++it;
  }
  return items;
}

// Returns copies so that the callbacks can run after the lock is released. A function registered
// by two matching sessions appears twice.
std::vector<qzclient_alarm_callback> alarm_callbacks_for(const char* server) {
  std::vector<qzclient_alarm_callback> out;
  std::lock_guard lock(g_session_list_lock);
  for (auto& s : session_list())
    if ((s->flags & kValid) && s->alarm_callback && std::strcmp(s->server, server) == 0)
      out.push_back(s->alarm_callback);
  return out;
}

std::vector<int> valid_ids_for(const char* server) {
  std::vector<int> out;
  std::lock_guard lock(g_session_list_lock);
  for (auto& s : session_list())
    if ((s->flags & kValid) && std::strcmp(s->server, server) == 0) out.push_back(s->id);
  return out;
}

unsigned session_flags(Session* s) {
  std::lock_guard lock(g_session_list_lock);
  return s->flags;
}

// The change is made under the lock so that bits set or cleared by another thread at the same
// moment are not lost.
void session_clear_flags(Session* s, unsigned bits) {
  std::lock_guard lock(g_session_list_lock);
  s->flags &= ~bits;
}

qzclient_error_callback session_error_callback(Session* s) {
  std::lock_guard lock(g_session_list_lock);
  return s->error_callback;
}

void sessions_reset() {
  {
    // This block must end before free_all_sessions, which takes the same mutexes again.
    std::scoped_lock lock(g_session_list_lock, g_port_table_lock);
    if (!g_tables) g_tables = std::make_unique<Tables>().release();
  }
  free_all_sessions();
  std::lock_guard lock(g_session_id_lock);
  g_next_session_id = 0;
  g_default_port.store(2000);
  // The word is thread-local, so this resets it for the calling thread only.
  g_last_error = 0;
  g_poll_interval_ms.store(3000);
}

void free_all_sessions() {
  {
    std::lock_guard lock(g_session_list_lock);
    session_list().clear();
  }
  std::lock_guard lock(g_port_table_lock);
  port_table().clear();
}

void sessions_destroy() {
  std::scoped_lock lock(g_session_list_lock, g_port_table_lock);
  // Declared after the lock, so the tables are freed while both mutexes are still held.
  std::unique_ptr<Tables> owned(g_tables);
  g_tables = nullptr;
}

}  // namespace qz
