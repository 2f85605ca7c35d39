// The library's sessions, id counter, port table and last-error word.
#pragma once

#include <quorvex.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace qz {

constexpr int kTextMax = 50;  // token and server name

enum SessionFlag : unsigned {
  kFirstCall = 1u << 0,         // report the errors already present at the first poll
  kFirstPollPending = 1u << 1,  // no poll with a callback has completed yet
  kValid = 1u << 2,
  kKeepSession = 1u << 3,       // the poll thread pings the server
};

struct Session {
  int32_t kind = 0;  // 0 qvxlogin/halogin, 1 alllogin
  int32_t id = 0;
  char token[kTextMax + 1] = {};
  char server[kTextMax + 1] = {};
  qztime report_time = {};
  qzclient_error_record errors[512] = {};  // touched only by the poll thread
  int32_t error_count = 0;
  qzclient_error_callback error_callback = nullptr;
  qzclient_alarm_callback alarm_callback = nullptr;
  int32_t user_word = 0;
  unsigned flags = 0;
};

// What an exchange needs of its session, copied so that no lock is held across the network.
struct SessionRef {
  char server[kTextMax + 1] = {};
  char token[kTextMax + 1] = {};
};

// false when no session has the id (the export then returns -10).
bool session_resolve(int id, SessionRef& out);
// The new session's id, or -1 when it could not be made.
int session_create(const char* server, const char* token, int kind);
// Clears the valid flag of the first valid session with this token and server.
void session_invalidate(const char* server, const char* token);
// Runs f on the session with the id under the session-list lock; -10 when there is none.
int with_session(int id, const std::function<int(Session&)>& f);

int port_for_server(const char* server);
// 0, or -12 for a port no TCP connection can use (and nothing changes).
int set_server_port(const char* server, int port);
int set_default_port(int port);

// The last-error word of the calling thread.
void set_last_error(int code);
int last_error();

// Poll interval of the session thread, milliseconds.
int poll_interval_ms();
void set_poll_interval_ms(int ms);

// The session thread's view of the list: walk, prune, and visit valid sessions.
struct PollItem {
  Session* session;  // stays alive: only the poll thread frees sessions
  bool duplicate;    // an earlier valid session has the same token and server
};
std::vector<PollItem> poll_round_items();  // removes invalid sessions first
// Alarm callbacks of the valid sessions logged in to exactly this server text.
std::vector<qzclient_alarm_callback> alarm_callbacks_for(const char* server);
// Ids of the valid sessions logged in to exactly this server text, in list order.
std::vector<int> valid_ids_for(const char* server);
// Reads or changes a session's flags under the lock.
unsigned session_flags(Session* s);
void session_clear_flags(Session* s, unsigned bits);
qzclient_error_callback session_error_callback(Session* s);

// Library start and stop.
void sessions_reset();
void free_all_sessions();
void sessions_destroy();

// The session-list lock, for the few places that must hold it around a short step.
std::mutex& session_list_lock();
// Whether a session (valid or not) has the id; the caller holds the session-list lock.
bool session_exists_locked(int id);

}  // namespace qz
