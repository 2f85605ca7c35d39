// Product type, quick set-up, cluster and controller queries, device command line.
#include <algorithm>
#include <cstring>

#include "catalogues.h"
#include "conversations.h"
#include "engine.h"
#include "export.h"
#include "sessions.h"

using namespace qz;
using namespace qz::engine;

namespace {

//                 export                                   cmd   request / reply
constexpr Exchange k_rows[] = {
    row("qzclient_san_quick_config",                        650).then_send({cstr(2)}).plain(),
    row("qzclient_qmb_quick_config",                        660).plain(),
    row("qzclient_get_qmb_setting_ret",                     661).plain(),
    row("qzclient_check_server_mode",                       651).plain(),
    row("qzclient_get_system_set_status",                   652).plain(),
    row("qzclient_get_iscsi_lun_num",                       653).then_send({i32(2)}).plain(),
    row("qzclient_get_setting_process",                     654).plain(),
    row("qzclient_get_setting_ret",                         655).plain(),
    row("qzclient_Is_cluster",                              656).plain(),
    row("qzclient_get_setting_version",                     659).plain(),
    row("qzclient_get_passwd_md5",                          662).then_send({str(2)}).no_result({text(3, QZ_PASSWD_MD5_MAX)}),
    row("qzclient_get_fastsetting_disk_info",               670).record({text(2, QZ_FASTSETTING_DISK_INFO_MAX, When::positive)}),
    row("qzclient_check_cluster_mode",                      672).plain(),
    row("qzclient_run_qz_cli",                              680).then_send({raw(2, QZ_CLI_BLOCK_SIZE)}).no_result({raw(3, QZ_CLI_BLOCK_SIZE)}).returns_zero(),
};

// The argument is taken as written and becomes the lookup text, so renaming an export means
// renaming its row in the table above.
#define ROW(name) find(k_rows, #name)

constexpr int kControllerTextMax = 128;  // the library's buffer for controller texts

// Sends the head of a controller query and reads its status; false when the query ends there.
bool open_query(int32_t cmd, const char* token, ByteSource& in, ByteSink& out, Outcome& o) {
  // Command and token go out as one request before anything is read. When the status read fails, o
  // already holds what the talk should return, so the callers pass it on unchanged.
  Request().i32(cmd).str(token).send_to(out);
  int32_t status = 0;
  return read_status(in, status, o);
}

// Reads a controller text of length n into the library's buffer; false when n does not fit it
// or the device stopped before the whole text arrived (nothing of it is handed on then).
bool read_controller_text(ByteSource& in, int32_t n, char (&buf)[kControllerTextMax]) {
  // Zeroed first, so bytes beyond the text never hold leftovers from the stack.
  std::memset(buf, 0, sizeof buf);
  // A length of exactly 128 is accepted and leaves no room for a terminator, so the callers copy
  // by count and don't treat buf as a C string.
  if (n < 0 || n > kControllerTextMax) return false;
  return recv_all(in, buf, n) == n;
}

}  // namespace

std::span<const Exchange> qz::setup_rows() { return k_rows; }

Outcome qz::product_name_talk(const char* token, char* name, int size, ByteSource& in, ByteSink& out) {
  Outcome o;
  if (!open_query(630, token, in, out, o)) return o;
  // Starts at 0, so an answer that never arrives gives the text NONE.
  int32_t type = 0;
  recv_int32(in, type);
  const char* text = type == 1 ? "ZEPH" : type == 2 ? "QUIL" : "NONE";
  // Each text is four letters plus a terminator, 5 bytes. A size of 3 copies just "ZEP" with no
  // terminator; zero or less copies nothing, which also keeps a negative size from turning into a
  // huge count.
  if (size > 0) std::memcpy(name, text, std::min(size, 5));
  return {0};
}

QZ_EXPORT int qzclient_get_product_name(int id, char* name, int size) {
  if (!name) return -12;
  // The lambda adds name and size to the token, source and sink that run_talk supplies.
  return run_talk(id, [&](const char* token, ByteSource& in, ByteSink& out) { return product_name_talk(token, name, size, in, out); });
}

QZ_EXPORT int qzclient_san_quick_config(int id, const char* config) { return call(ROW(qzclient_san_quick_config), id, config); }
QZ_EXPORT int qzclient_qmb_quick_config(int id) { return call(ROW(qzclient_qmb_quick_config), id); }
QZ_EXPORT int qzclient_get_qmb_setting_ret(int id) { return call(ROW(qzclient_get_qmb_setting_ret), id); }
QZ_EXPORT int qzclient_check_server_mode(int id) { return call(ROW(qzclient_check_server_mode), id); }
QZ_EXPORT int qzclient_get_system_set_status(int id) { return call(ROW(qzclient_get_system_set_status), id); }
QZ_EXPORT int qzclient_get_iscsi_lun_num(int id, int a2) { return call(ROW(qzclient_get_iscsi_lun_num), id, a2); }
QZ_EXPORT int qzclient_get_setting_process(int id) { return call(ROW(qzclient_get_setting_process), id); }
QZ_EXPORT int qzclient_get_setting_ret(int id) { return call(ROW(qzclient_get_setting_ret), id); }
QZ_EXPORT int qzclient_Is_cluster(int id) { return call(ROW(qzclient_Is_cluster), id); }

// The key is sent only after the status has been accepted, then the result, the length and the
// text are read in turn. Returns 0 with the text copied, 1 when there is nothing to report, -3
// when it does not fit and -1 for other failures.
Outcome qz::other_info_talk(const char* token, const char* key, char* text, int size, ByteSource& in, ByteSink& out) {
  Outcome o;
  if (!open_query(657, token, in, out, o)) return o;
  // The terminator is counted and sent: the key "abc" goes out as length 4 followed by 4 bytes.
  const size_t key_len = std::strlen(key) + 1;
  Request().i32(static_cast<int32_t>(key_len)).raw(key, key_len).send_to(out);
  int32_t result = 0;
  recv_int32(in, result);
  if (result == 0) return {1};  // no other controller to report
  if (result == -1) return {-1};
  int32_t n = 0;
  recv_int32(in, n);
  if (n == 0) return {1};
  if (n < 0) return {-1};
  // Comes after the tests for zero and negative, so n is at least 1 here. It leaves text
  // untouched, and the caller can tell this case apart by its -3.
  if (n > kControllerTextMax || n > size) return {-3};  // does not fit
  char buf[kControllerTextMax];
  if (!read_controller_text(in, n, buf)) return {-1};  // cut short: no address
  // Copies exactly n bytes. No terminator is added, so text ends in a zero only if the device
  // counted one.
  std::memcpy(text, buf, static_cast<size_t>(n));
  return {0};
}

QZ_EXPORT int qzclient_get_other_info(int id, const char* key, char* out, int size) {
  // Size is tested before the pointers, so a size of 0 with a null key gives -1, not -12. Together
  // the two tests protect the strlen and memcpy in the talk.
  if (size <= 0) return -1;
  if (!key || !out) return -12;
  return run_talk(id, [&](const char* token, ByteSource& in, ByteSink& sink) { return other_info_talk(token, key, out, size, in, sink); });
}

QZ_EXPORT int qzclient_get_setting_version(int id) { return call(ROW(qzclient_get_setting_version), id); }
QZ_EXPORT int qzclient_get_passwd_md5(int id, const char* user, char* out) { return call(ROW(qzclient_get_passwd_md5), id, user, out); }
// unused is passed along, but the row refers to parameter 2 alone. The text is taken on a positive
// result, not on 0 as with the ok rows elsewhere.
QZ_EXPORT int qzclient_get_fastsetting_disk_info(int id, void* out, int* unused) {
  return call(ROW(qzclient_get_fastsetting_disk_info), id, out, unused);
}

// Works like other_info_talk without a key, but with other codes: an empty text and one that is
// too long both give -1.
Outcome qz::other_info_ex_talk(const char* token, char* text, int size, ByteSource& in, ByteSink& out) {
  Outcome o;
  if (!open_query(671, token, in, out, o)) return o;
  int32_t result = 0;
  recv_int32(in, result);
  // Ends here because no length is read after -2; any other result is followed by one.
  if (result == -2) return {-2};
  int32_t n = 0;
  recv_int32(in, n);
  if (n <= 0 || n > size) return {-1};
  char buf[kControllerTextMax];
  // Applies the library's own limit as well: with size 256 and n 200 the text passes the test
  // above but is refused here.
  if (!read_controller_text(in, n, buf)) return {-1};
  std::memcpy(text, buf, static_cast<size_t>(n));
  // A result of -1 is returned only after the text was copied, so out may be filled although the
  // call reports -1.
  return {result == -1 ? -1 : 0};
}

QZ_EXPORT int qzclient_get_other_infoEx(int id, char* out, int size) {
  if (size <= 0) return -1;
  if (!out) return -12;
  return run_talk(id, [&](const char* token, ByteSource& in, ByteSink& sink) { return other_info_ex_talk(token, out, size, in, sink); });
}

QZ_EXPORT int qzclient_check_cluster_mode(int id) { return call(ROW(qzclient_check_cluster_mode), id); }

// Request and reply are both fixed blocks of QZ_CLI_BLOCK_SIZE bytes, so a short command still
// needs a full-sized buffer. The row returns zero instead of a device result; what the command
// produced has to be read from reply.
QZ_EXPORT int qzclient_run_qz_cli(int id, const void* request, void* reply) { return call(ROW(qzclient_run_qz_cli), id, request, reply); }
