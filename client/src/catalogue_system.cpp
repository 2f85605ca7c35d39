// System control, file upload, logs and system information.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "catalogues.h"
#include "config.h"
#include "conversations.h"
#include "engine.h"
#include "export.h"
#include "pushback.h"
#include "sessions.h"

using namespace qz;
using namespace qz::engine;

namespace {

// Offsets are relative to the start of one record. The link member is not listed because it does
// not travel; read_records fills it in locally.
constexpr Field k_log_record[] = {
    at_raw(offsetof(qzclient_log_record, time), 100),
    at_raw(offsetof(qzclient_log_record, text), 256),
};

//                 export                                   cmd   request / reply
constexpr Exchange k_rows[] = {
    row("qzclient_reset_system",                             29).plain(),
    row("qzclient_rescan",                                   28).plain(),
    row("qzclient_sys_code",                                 31).ask({str(2)}).plain(),
    row("qzclient_sys_status",                               32).plain(),
    row("qzclient_system_control",                           33).ask({str(2)}).plain(),
    row("qzclient_restore_bios",                             35).plain(),
    row("qzclient_restore_osconfig",                         36).plain(),
    row("qzclient_fix_system",                               40).plain(),
    row("qzclient_fix_pv_config",                           176).plain(),
    row("qzclient_remove_faulty",                           177).plain(),
    row("qzclient_channel_alarm_off",                       178).plain(),
    row("qzclient_open_alarm",                              510).plain(),
    row("qzclient_close_alarm",                             511).plain(),
    row("qzclient_locate_disk",                              41).ask({str(2)}).plain(),
    row("qzclient_modify_admin_passwd",                      25).ask({str(2), str(3), str(4)}).plain(),
    row("qzclient_set_time",                                 26).ask({time(2)}).plain(),
    row("qzclient_get_global_info",                          44).record({i32s(2, 15, When::ok)}),
    row("qzclient_get_system_info",                          48).no_result({raw(2, 512, 0), raw(2, 512, 512),
                                                                  raw(2, 512, 1024), raw(2, 512, 1536), raw(2, 512, 2048)}),
    row("qzclient_clear_log",                                 8).plain(),
    row("qzclient_get_log",                                  45).ask({capacity(3)}).list(2, 3,
                                                                  sizeof(qzclient_log_record), offsetof(qzclient_log_record, link), k_log_record),
    row("qzclient_download_syslog",                         221).file(2, "qz_log"),
    row("qzclient_download_raidlog",                        223).file(2, "qz_raidlog"),
    row("qzclient_download_complete_maintainlog_v2",        224).status_only(),
    row("qzclient_auto_download_maintainlog",               658).status_only(),
};

// Turns the export's name into the string that find looks up, so the name given here and the
// string in the table must match letter for letter.
#define ROW(name) find(k_rows, #name)

// The two static getters share their shape: result word, then the data when it is 0.
template <class ReadData>
Outcome static_getter_talk(int32_t cmd, const char* token, ByteSource& in, ByteSink& out, ReadData read_data) {
  // The same head as every table-driven request: command number, then token. Neither getter sends
  // anything after it.
  Request().i32(cmd).str(token).send_to(out);
  Outcome o;
  int32_t status = 0;
  if (!read_status(in, status, o)) return o;
  // Starts from the status, so a receive that leaves result alone reports the status rather than
  // an unset value.
  int32_t result = status;
  recv_int32(in, result);
  // The data follows only a result of 0. After any other result nothing more is read, and the
  // number itself becomes the outcome.
  if (result == 0) read_data(in);
  o.result = result;
  return o;
}

// One result area per thread, as the last-error word: a call on another thread never overwrites
// what this thread was handed.
thread_local char g_sys_id[kTextMax + 1];
thread_local qztime g_time;

}  // namespace

std::span<const Exchange> qz::system_rows() { return k_rows; }

// In this and the following exports the arguments after id must keep the order the row counts them
// in. Position 2 is the first argument after id, which is why arg_at subtracts 2.
QZ_EXPORT int qzclient_reset_system(int id) { return call(ROW(qzclient_reset_system), id); }
QZ_EXPORT int qzclient_rescan(int id) { return call(ROW(qzclient_rescan), id); }
QZ_EXPORT int qzclient_sys_code(int id, const char* code) { return call(ROW(qzclient_sys_code), id, code); }
QZ_EXPORT int qzclient_sys_status(int id) { return call(ROW(qzclient_sys_status), id); }
QZ_EXPORT int qzclient_system_control(int id, const char* word) { return call(ROW(qzclient_system_control), id, word); }
QZ_EXPORT int qzclient_restore_bios(int id) { return call(ROW(qzclient_restore_bios), id); }
QZ_EXPORT int qzclient_restore_osconfig(int id) { return call(ROW(qzclient_restore_osconfig), id); }
QZ_EXPORT int qzclient_fix_system(int id) { return call(ROW(qzclient_fix_system), id); }
QZ_EXPORT int qzclient_fix_pv_config(int id) { return call(ROW(qzclient_fix_pv_config), id); }
QZ_EXPORT int qzclient_remove_faulty(int id) { return call(ROW(qzclient_remove_faulty), id); }
QZ_EXPORT int qzclient_channel_alarm_off(int id) { return call(ROW(qzclient_channel_alarm_off), id); }
QZ_EXPORT int qzclient_open_alarm(int id) { return call(ROW(qzclient_open_alarm), id); }
QZ_EXPORT int qzclient_close_alarm(int id) { return call(ROW(qzclient_close_alarm), id); }
QZ_EXPORT int qzclient_locate_disk(int id, const char* disk) { return call(ROW(qzclient_locate_disk), id, disk); }
QZ_EXPORT int qzclient_modify_admin_passwd(int id, const char* a2, const char* a3, const char* a4) {
  return call(ROW(qzclient_modify_admin_passwd), id, a2, a3, a4);
}
QZ_EXPORT int qzclient_set_time(int id, const qztime* t) { return call(ROW(qzclient_set_time), id, t); }

Outcome qz::time_talk(const char* token, qztime& time, ByteSource& in, ByteSink& out) {
  // Cleared before anything is sent, so a talk that fails half-way leaves zeros and not the time
  // of an earlier call.
  time = qztime{};
  return static_getter_talk(50, token, in, out, [&](ByteSource& data) { recv_qztime(data, time); });
}

Outcome qz::sys_id_talk(const char* token, char (&sys_id)[kTextMax + 1], ByteSource& in, ByteSink& out) {
  // The parameter is a reference to the array, so sizeof covers all kTextMax + 1 bytes. The zeros
  // written here also end the text, since the read below adds no terminator.
  std::memset(sys_id, 0, sizeof sys_id);
  return static_getter_talk(49, token, in, out, [&](ByteSource& data) {
    int32_t n = 0;
    recv_int32(data, n);
    // A negative length becomes 0 and one above kTextMax becomes kTextMax, so the last byte of the
    // array stays 0. A length that never arrives leaves n at 0.
    n = std::clamp<int32_t>(n, 0, kTextMax);
    recv_all(data, sys_id, n);
  });
}

QZ_EXPORT qztime* qzclient_get_time(int id) {
  // The outcome goes into the last-error word, because the return value is a pointer. An unknown
  // id or a failed connection ends run_talk before the talk runs, so g_time then keeps its old
  // content and only the null return tells the caller.
  set_last_error(run_talk(id, [](const char* token, ByteSource& in, ByteSink& out) { return time_talk(token, g_time, in, out); }));
  return last_error() == 0 ? &g_time : nullptr;
}

QZ_EXPORT char* qzclient_get_sys_id(int id) {
  set_last_error(run_talk(id, [](const char* token, ByteSource& in, ByteSink& out) { return sys_id_talk(token, g_sys_id, in, out); }));
  return last_error() == 0 ? g_sys_id : nullptr;
}

// The 15 in the parameter is not enforced by the language: the caller must bring room for 15
// integers, 60 bytes. They are filled only when the result word is 0.
QZ_EXPORT int qzclient_get_global_info(int id, int32_t counters[15]) { return call(ROW(qzclient_get_global_info), id, counters); }
// The caller's buffer must hold 2560 bytes: five blocks of 512, the last one starting at offset
// 2048.
QZ_EXPORT int qzclient_get_system_info(int id, void* buffer) { return call(ROW(qzclient_get_system_info), id, buffer); }
QZ_EXPORT int qzclient_clear_log(int id) { return call(ROW(qzclient_clear_log), id); }
// On entry length holds the buffer's size in bytes, not records. It is also divided by the record
// size and sent, so the device learns how many records fit. When the reply needs more, length
// receives the bytes needed and the call returns -11.
QZ_EXPORT int qzclient_get_log(int id, void* buffer, int* length) { return call(ROW(qzclient_get_log), id, buffer, length); }

Outcome qz::upload_talk(const char* token, const char* name, const char* path, int* verdict, ByteSource& in, ByteSink& out) {
  Request().i32(30).str(token).str(name).send_to(out);
  // A failed transfer ends the talk before the status is read, with the verdict untouched.
  if (send_file(out, path) != 0) return {-16};
  Outcome o;
  int32_t var = 0;
  if (!read_status(in, var, o)) return o;
  // Checking and storing a package can take the device minutes: up to six receives that deliver
  // nothing are waited out. Once the verdict has begun, it must arrive whole.
  uint8_t word[4];
  int got = 0;
  // The idle count matters only before the first byte. Two empty receives, then 3 bytes, then 1
  // byte give a whole verdict; an empty receive after those 3 bytes ends the loop at once with got
  // at 3.
  for (int idle = 0; got < 4 && idle < 6;) {
    const int r = in.receive(word + got, 4 - got);
    if (r > 0) got += r;
    else if (got > 0) break;
    else ++idle;
  }
  if (got < 4) return {-101};  // silent throughout, or a cut verdict: no verdict
  *verdict = decode_int32(word);
  // 0 says only that a verdict arrived. Whether the device accepted the package is in *verdict
  // alone.
  return {0};
}

QZ_EXPORT int qzclient_upload_bios(int id, const char* name, const char* path, int* verdict) {
  // The argument check is passed in as a code instead of returned here, so an unknown id is still
  // answered with -10 before -12. The talk does not run when that code is set, so it never sees a
  // null pointer.
  return run_talk(
      id, [&](const char* token, ByteSource& in, ByteSink& out) { return upload_talk(token, name, path, verdict, in, out); },
      (!name || !path || !verdict) ? -12 : 0);
}

// A null path is allowed: converse then stores the file under the row's default name in the
// library's state folder.
QZ_EXPORT int qzclient_download_syslog(int id, const char* path) { return call(ROW(qzclient_download_syslog), id, path); }
QZ_EXPORT int qzclient_download_raidlog(int id, const char* path) { return call(ROW(qzclient_download_raidlog), id, path); }

QZ_EXPORT int qzclient_download_complete_maintainlog(int id, const char* path) {
  // Built as a named string because its characters must outlive the call below, which receives
  // only a pointer to them.
  const std::string fallback = state_path("qz_raidlog");
  return request_and_receive_push(id, 224, {}, path ? path : fallback.c_str());
}

// Sends the same command 224 as the export above, but its row reads the status only and no pushed
// file is received here.
QZ_EXPORT int qzclient_download_complete_maintainlog_v2(int id) {
  return call(ROW(qzclient_download_complete_maintainlog_v2), id);
}
QZ_EXPORT int qzclient_auto_download_maintainlog(int id) { return call(ROW(qzclient_auto_download_maintainlog), id); }
