// Sessions and logins: the logins, logout, port table and the small session-level exports.
#include <sys/socket.h>
#include <sys/time.h>

#include <cstring>

#include "catalogues.h"
#include "conversations.h"
#include "engine.h"
#include "flavour.h"
#include "export.h"
#include "log.h"
#include "login.h"
#include "sessions.h"

using namespace qz;
using namespace qz::engine;

namespace {

//                 export                      cmd   request          reply
constexpr Exchange k_rows[] = {
    row("qzclient_keepSession",                 0).ask({constant(0)}).status_only(),
    row("qzclient_getServerVersion",          257).no_result({text(2, QZ_SERVER_VERSION_MAX)}).returns_zero(),
};

#define ROW(name) find(k_rows, #name)

// Shared by the three login exports. It checks the texts, connects, holds the login conversation,
// and turns the token received into a session id. Failures return -1 and leave the reason in the
// last-error word: -12, -101, -10 or the status of the conversation.
int login(const char* server, int cmd, int mode, const char* user, const char* password, int kind, bool log) {
  // Cleared first, so that a code left by an earlier call is not taken for the result of this
  // login.
  set_last_error(0);
  if (!server || !user || !password || std::strlen(server) > kTextMax) {
    // A longer name could not be stored whole: later calls would reach another host.
    set_last_error(-12);
    return -1;
  }
  Connection c = connect_server(server);
  if (!c.valid()) {
    set_last_error(-101);
    return -1;
  }
  if (log) log_write("login......\n");
  // One byte more than kTextMax, and zeroed, so a token of full length still ends in a zero.
  char token[kTextMax + 1] = {};
  // The connection is passed twice because it serves as both the source and the sink of the
  // conversation.
  const int status = login_converse(c, c, cmd, mode, user, password, token);
  // Closed before the status is examined, so success and failure both release it. The session
  // keeps the server name and token, not this socket.
  c.close();
  if (status != 0) {
    set_last_error(status);
    return -1;
  }
  const int id = session_create(server, token, kind);
  if (id < 0) set_last_error(-10);
  return id < 0 ? -1 : id;
}

}  // namespace

std::span<const Exchange> qz::session_rows() { return k_rows; }

QZ_EXPORT int qzclient_qvxlogin(const char* server, const char* user, const char* password) {
  return login(server, 1, 0, user, password, 0, true);
}

// Differs from qzclient_qvxlogin only in kind, 1 instead of 0, which GetNvrUserSession later
// returns.
QZ_EXPORT int qzclient_alllogin(const char* server, const char* user, const char* password) {
  return login(server, 1, 0, user, password, 1, true);
}

QZ_EXPORT int qzclient_halogin(const char* server, int mode, const char* user, const char* password) {
  return login(server, 188, mode, user, password, 0, false);
}

// When read_status returns false, o goes back as that function left it; the second member is set
// to true here only after a status was read.
Outcome qz::logout_talk(const char* token, ByteSource& in, ByteSink& out) {
  Request().i32(2).str(token).send_to(out);
  Outcome o;
  int32_t status = 0;
  if (read_status(in, status, o)) o = {status, true};
  return o;
}

QZ_EXPORT int qzclient_logout(int id) { return run_talk(id, logout_talk); }

QZ_EXPORT int qzclient_setServerPort(const char* server, int port) { return set_server_port(server, port); }

QZ_EXPORT int qzclient_qvxsetConnectPort(int port) { return set_default_port(port); }

QZ_EXPORT int qzclient_getLastError(void) { return last_error(); }

QZ_EXPORT int GetNvrUserSession(int id) {
  const int kind = with_session(id, [](Session& s) { return s.kind; });
  // -10 is what with_session gives when it has no session to visit. The logins store kind as 0 or
  // 1, so the two can't be confused.
  return kind == -10 ? -1 : kind;
}

QZ_EXPORT int qzclient_setAlarmCallBack(int id, qzclient_error_callback callback) {
  return with_session(id, [&](Session& s) {
    s.error_callback = callback;
    return 0;
  });
}

QZ_EXPORT int qzclient_setNvrAlarmCallBack(int id, qzclient_alarm_callback callback, int user) {
  return with_session(id, [&](Session& s) {
    s.alarm_callback = callback;
    s.user_word = user;
    return 0;
  });
}

QZ_EXPORT int qzclient_EnableFirstCall(int id, int on) {
  return with_session(id, [&](Session& s) {
    // Only the lowest bit of on counts: 1 and 3 switch the flag on, 0 and 2 switch it off. The
    // other flags are kept.
    s.flags = (on & 1) ? (s.flags | kFirstCall) : (s.flags & ~kFirstCall);
    return 0;
  });
}

QZ_EXPORT int qzclient_EnableKeepSession(int id, int on) {
  return with_session(id, [&](Session& s) {
    // Must be read before the flags change. Enabling twice returns 0 and then -1, so -1 here means
    // it was already on.
    const int previous = (s.flags & kKeepSession) ? -1 : 0;
    s.flags = (on & 1) ? (s.flags | kKeepSession) : (s.flags & ~kKeepSession);
    return previous;
  });
}

QZ_EXPORT int qzclient_setAlarmInterval(int seconds) {
  if (seconds < 1) return -12;
  // Tested by division because the product could overflow an int: 2147483 seconds gives 2147483000
  // ms, while 2147484 is capped at INT32_MAX.
  set_poll_interval_ms(seconds > INT32_MAX / 1000 ? INT32_MAX : seconds * 1000);
  return 0;
}

QZ_EXPORT int qzclient_getMajorVersion(void) { return 1; }
QZ_EXPORT int qzclient_getMinorVersion(void) { return 0; }

QZ_EXPORT int qzclient_getClientVersion(char* buffer) {
  if (!buffer) return -1;
  // Copies the terminator too; buffer must have room for the whole version text plus one byte.
  std::memcpy(buffer, flavour().version_text, std::strlen(flavour().version_text) + 1);
  return 0;
}

QZ_EXPORT int qzclient_getServerVersion(int id, char* buffer) {
  if (!buffer) return -1;
  return call(ROW(qzclient_getServerVersion), id, buffer);
}

QZ_EXPORT int qzclient_keepSession(int id) {
  log_write("%s", flavour().keep_alive_line);
  return call(ROW(qzclient_keepSession), id);
}

Outcome qz::probe_talk(const char* token, ByteSource& in, ByteSink& out) {
  Request().i32(305).str(token).send_to(out);
  int32_t ignored = 0;
  // Neither the value nor a failed read changes the outcome, so this talk ends with 0 either way.
  recv_int32(in, ignored);
  return {0};
}

QZ_EXPORT int qzclient_test(int id) { return run_talk(id, probe_talk); }

QZ_EXPORT int qzclient_recvFile(int socket, const char* path) {
  if (socket < 0) return -12;
  // The socket is the caller's: its own receive time-out holds, and it goes back unclosed.
  timeval tv{};
  socklen_t len = sizeof tv;
  std::chrono::milliseconds timeout(-1);
  // A zero time-out means none is set, and timeout then stays at -1. Otherwise 2 s and 500000 us
  // become 2500 ms.
  if (::getsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &tv, &len) == 0 && (tv.tv_sec > 0 || tv.tv_usec > 0))
    timeout = std::chrono::milliseconds(static_cast<long long>(tv.tv_sec) * 1000 + tv.tv_usec / 1000);
  Connection c(socket, timeout);
  const int r = recv_file(c, path);
  // Must come before c goes out of scope, so that the caller's socket is given up and not closed.
  c.release();
  return r;
}
