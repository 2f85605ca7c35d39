// Disk status, environment, performance and resource logs.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "catalogues.h"
#include "config.h"
#include "engine.h"
#include "export.h"
#include "monitor_exchanges.h"
#include "pushback.h"

using namespace qz;
using namespace qz::engine;

namespace {

using Disk = qzclient_disk_status_record;
// i20 and i24 are missing on purpose from this form; they arrive only in the flag 3 form below.
// That form is 2 * 4 = 8 bytes longer per record, so reading it with this table would put every
// later field in the wrong place.
constexpr Field k_disk[] = {
    at_text(offsetof(Disk, name), sizeof(Disk::name)),
    at_i32(offsetof(Disk, i28)), at_i32(offsetof(Disk, i32)), at_i32(offsetof(Disk, i36)), at_i32(offsetof(Disk, i40)),
};
// The form of flag 3 carries two more integers after the name.
constexpr Field k_disk_flag3[] = {
    at_text(offsetof(Disk, name), sizeof(Disk::name)),
    at_i32(offsetof(Disk, i20)), at_i32(offsetof(Disk, i24)),
    at_i32(offsetof(Disk, i28)), at_i32(offsetof(Disk, i32)), at_i32(offsetof(Disk, i36)), at_i32(offsetof(Disk, i40)),
};
// The record size and link offset are shared by the three disk status rows. They hold for both
// field tables, since both fill the same struct.
constexpr uint32_t kDiskSize = sizeof(Disk);
constexpr uint32_t kDiskLink = offsetof(Disk, link);
// Caps the entries stored by both the allinfo and enclosure rows, so it also sets how large the
// caller's areas must be.
constexpr int kEntries = QZ_ENVIRO_ENTRIES_MAX;

//                 export                                   cmd   request / reply
constexpr Exchange k_rows[] = {
    row("qzclient_get_disk_status",                         262).owned(2, 3, kDiskSize, kDiskLink, k_disk),
    row("qzclient_get_cpufan_status",                       263).record({raw(2, 100, 200), raw(2, 100, 0), raw(2, 100, 100)}),
    row("qzclient_get_nvr_status",                          264).no_result_whole({i32(2)}),
    row("qzclient_get_curbios",                             265).record({text(2, QZ_CURBIOS_MAX, When::ok)}),
    row("qzclient_get_disk_status_byflag",                  272).ask({i32(4)}).owned(2, 3, kDiskSize, kDiskLink, k_disk),
    row("qzclient_get_disk_status_byflag(3)",               272).ask({i32(4)}).owned(2, 3, kDiskSize, kDiskLink, k_disk_flag3),
    row("qzclient_get_disk_status_byflag_ex",               273).ask({str(2)}).record({i32(3, 0, When::ok), i32(4, 0, When::ok),
                                                                  i32(5, 0, When::ok)}),
    row("qzclient_get_system_performance",                  300).record({raw4(2, 0, 5, When::ok)}),
    row("qzclient_get_average_io",                          302).record({raw4(2, 0, 1, When::ok)}),
    row("qzclient_get_free_lun",                            303).plain().starting(2),
    // Types that push no file: the type goes after the status and the status is the answer.
    row("qzclient_download_CpuNetMem_Usedlog",              304).then_send({i32(3)}).status_only().starting(-1),
    row("qzclient_get_headexpand",                          501).no_result({i32(2), i32(3), i32(4), i32(5), i32(6), i32(7),
                                                                  i32(8), i32(9)}),
    row("qzclient_get_enviro_criticalval",                  611).record({raw(2, QZ_ENVIRO_CRITICALVAL_SIZE, 0, When::ok)}).starting(-1),
    row("qzclient_get_enviro_allinfo",                      612).record({raw(2, QZ_ENVIRO_ALLINFO_A2_SIZE, 0, When::ok), result_word(),
                                                                  raw(3, QZ_ENVIRO_ALLINFO_A3_SIZE, 0, When::ok), result_word(),
                                                                  i32(4, 0, When::ok), raw(4, 64, 4, When::ok),
                                                                  entries(4, 68, 7320, kEntries, When::ok)}).starting(-1),
    row("qzclient_get_enviro_headinfo",                     613).record({raw(2, QZ_ENVIRO_HEADINFO_SIZE, 0, When::ok)}).starting(-1),
    row("qzclient_get_enviro_chassisinfo",                  614).record({raw(2, QZ_ENVIRO_CHASSISINFO_SIZE, 0, When::ok)}).starting(-1),
    row("qzclient_get_enviro_enclosure",                    615).record({i32(2, 0, When::ok), entries(2, 4, 1008, kEntries, When::ok)})
                                                                  .starting(-1),
    row("qzclient_get_disk_temp_criticalval",               620).record({i32(2, 0, When::ok)}).starting(-1),
};

// The argument may contain parentheses: ROW(qzclient_get_disk_status_byflag(3)) yields that exact
// text, which is the key of the flag 3 row. No function of that name exists, and a space inside
// the parentheses would change the key.
#define ROW(name) find(k_rows, #name)

// More entries than any enclosure has sensors: a count past it is a broken reply.
constexpr int32_t kMaxFanTempEntries = 4096;

// The name under which a log is kept when the caller passes a null path.
constexpr const char* kResourceLogFile = "qz_ResourceUsedlog";

// Runs a conversation after which the device may connect back to deliver the file. The lambda
// holds cmd and type by reference, so it must not outlive this call. A null type selects the form
// that sends no type at all.
int download_resource_log(int id, const char* path, int32_t cmd, const int32_t* type) {
  const std::string fallback = state_path(kResourceLogFile);
  // Only a null path selects the fallback; an empty string is passed on as given. The fallback
  // string is a named local so that its c_str() stays valid for the whole conversation.
  return run_push_conversation(
      id, [&](const char* token, ByteSource& in, ByteSink& out) { return resource_log_converse(token, in, out, cmd, type); },
      path ? path : fallback.c_str());
}

}  // namespace

// Not every command of this catalogue has a row: 301 and 616 are spoken by the functions below,
// and 304 has a row only for the types that push no file.
std::span<const Exchange> qz::monitor_rows() { return k_rows; }

// Builds the request word from the selected pairs: the low half collects low[i], the high half
// high[i]. With pairs 0 and 1 selected, lo = 2 | 2 = 2 and hi = 1 | 2 = 3, giving 0x00030002. With
// none selected the result is 0. The tables are indexed by pair position, so they must follow the
// order in which qzclient_get_enviro_fantemp fills the pairs.
int32_t qz::fantemp_mask(const FanTempPairs& pairs) {
  static constexpr int32_t low[6] = {2, 2, 4, 4, 8, 8};
  static constexpr int32_t high[6] = {1, 2, 1, 1, 1, 1};
  int32_t lo = 0, hi = 0;
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (!pairs[i].selected()) continue;
    lo |= low[i];
    hi |= high[i];
  }
  // hi is at most 3, so the shift can't reach the sign bit.
  return (hi << 16) | lo;
}

// Sends command 616 with the mask, then reads a status, a result word and one counted list per
// pair. A selected pair's capacity is read as the room in its buffer and written back as the
// number of entries stored. It is dereferenced only where selected() holds.
Outcome qz::fantemp_converse(const char* token, ByteSource& in, ByteSink& out, const FanTempPairs& pairs) {
  Request().i32(616).str(token).i32(fantemp_mask(pairs)).send_to(out);
  Outcome o;
  int32_t var = -1;
  if (!read_status(in, var, o)) return o;
  recv_int32(in, var);
  o.result = var;
  // A result other than 0 ends the exchange before any list, with the caller's counts untouched,
  // so callers must check the result before using them.
  if (var != 0) return o;
  // All six lists are read, selected or not. Skipping an unselected one would leave its bytes in
  // the stream, where they would be taken for the next pair's count.
  for (size_t i = 0; i < pairs.size(); ++i) {
    const FanTempPair& p = pairs[i];
    const bool selected = p.selected();
    int32_t count = -1;
    const bool counted = recv_int32(in, count) == 4;
    if (!counted || count < 0 || count > kMaxFanTempEntries) {
      // Pairs not reached report nothing rather than what the caller's buffers held before.
      for (size_t j = i; j < pairs.size(); ++j)
        if (pairs[j].selected()) *pairs[j].capacity = 0;
      return {-1, false};
    }
    // With room for 4 and a count of 6, keep is 4: entries 0 to 3 are stored, and 4 and 5 are read
    // and dropped. With room for 10, keep is 6.
    const int keep = selected ? std::min(*p.capacity, count) : 0;
    int stored = 0;
    for (int32_t k = 0; k < count; ++k) {
      uint8_t entry[QZ_FANTEMP_ENTRY_SIZE];
      // Entries past the caller's room go to the local scratch buffer, so they are consumed
      // without being written beyond the buffer's end.
      uint8_t* dst = k < keep ? p.buffer + static_cast<size_t>(k) * QZ_FANTEMP_ENTRY_SIZE : entry;
      if (recv_all(in, dst, QZ_FANTEMP_ENTRY_SIZE) != QZ_FANTEMP_ENTRY_SIZE) {
        // Whole entries received before the break are still reported. If the third read fails,
        // this pair reports 2 and the later selected pairs report 0.
        if (selected) *p.capacity = stored;
        for (size_t j = i + 1; j < pairs.size(); ++j)
          if (pairs[j].selected()) *pairs[j].capacity = 0;
        return {-1, false};
      }
      // Counted only after a complete read, so an entry cut off halfway is never included.
      if (k < keep) ++stored;
    }
    if (selected) *p.capacity = keep;
  }
  return o;
}

PushReply qz::resource_log_converse(const char* token, ByteSource& in, ByteSink& out, int32_t cmd, const int32_t* type) {
  Request().i32(cmd).str(token).send_to(out);
  PushReply r;
  int32_t status = type ? -1 : 0;
  if (!read_status(in, status, r.outcome)) return r;
  if (type) Request().i32(*type).send_to(out);
  r.outcome.result = status;
  // Whatever the status, the device may still push the log: the receiver's bounded wait decides.
  r.push = true;
  return r;
}

QZ_EXPORT int qzclient_get_disk_status(int id, qzclient_disk_status_record** records, int* count) {
  return call(ROW(qzclient_get_disk_status), id, records, count);
}
// The flag is sent in both cases and the command is 272 in both; only the layout used to read the
// records differs.
QZ_EXPORT int qzclient_get_disk_status_byflag(int id, qzclient_disk_status_record** records, int* count, int flag) {
  if (flag == 3) return call(ROW(qzclient_get_disk_status_byflag(3)), id, records, count, flag);
  return call(ROW(qzclient_get_disk_status_byflag), id, records, count, flag);
}
// Frees one block with a single std::free, so it must be given the pointer the library returned
// and not a record further down the list. Null is harmless, as std::free ignores it.
QZ_EXPORT void qzclient_release_disk_status(qzclient_disk_status_record* records) { std::free(records); }
// Three 100-byte pieces fill the buffer out of order: the first goes to offset 200, the second to
// 0, the third to 100. The caller must provide 300 bytes.
QZ_EXPORT int qzclient_get_cpufan_status(int id, void* buffer) { return call(ROW(qzclient_get_cpufan_status), id, buffer); }
QZ_EXPORT int qzclient_get_nvr_status(int id, int32_t* state) { return call(ROW(qzclient_get_nvr_status), id, state); }
QZ_EXPORT int qzclient_get_curbios(int id, char* buffer) { return call(ROW(qzclient_get_curbios), id, buffer); }
QZ_EXPORT int qzclient_get_disk_status_byflag_ex(int id, const char* a2, int32_t* a3, int32_t* a4, int32_t* a5) {
  return call(ROW(qzclient_get_disk_status_byflag_ex), id, a2, a3, a4, a5);
}
// The 5 in the parameter is not checked by the compiler, as an array parameter is just a pointer.
// The row writes five 4-byte words, so the caller needs 20 bytes.
QZ_EXPORT int qzclient_get_system_performance(int id, uint32_t words[5]) {
  return call(ROW(qzclient_get_system_performance), id, words);
}
QZ_EXPORT int qzclient_download_ResourceUsedlog(int id, const char* path) { return download_resource_log(id, path, 301, nullptr); }
QZ_EXPORT int qzclient_get_average_io(int id, uint32_t* word) { return call(ROW(qzclient_get_average_io), id, word); }
QZ_EXPORT int qzclient_get_free_lun(int id) { return call(ROW(qzclient_get_free_lun), id); }
// Types 0 to 3 make the device push a file, so they take the conversation with a path. Any other
// type, such as -1 or 4, goes through the row, which sends the type and does not use path.
QZ_EXPORT int qzclient_download_CpuNetMem_Usedlog(int id, const char* path, int type) {
  if (type < 0 || type > 3) return call(ROW(qzclient_download_CpuNetMem_Usedlog), id, path, type);
  const int32_t t = type;
  return download_resource_log(id, path, 304, &t);
}
QZ_EXPORT int qzclient_get_headexpand(int id, int32_t* a2, int32_t* a3, int32_t* a4, int32_t* a5, int32_t* a6, int32_t* a7,
                                      int32_t* a8, int32_t* a9) {
  return call(ROW(qzclient_get_headexpand), id, a2, a3, a4, a5, a6, a7, a8, a9);
}
QZ_EXPORT int qzclient_get_enviro_criticalval(int id, void* buffer) { return call(ROW(qzclient_get_enviro_criticalval), id, buffer); }
// The third area holds an integer at offset 0, 64 bytes at offset 4 and entries of 7320 bytes from
// offset 68, so entry 1 starts at 7388. a4 must have room for 68 + 7320 * QZ_ENVIRO_ENTRIES_MAX
// bytes.
QZ_EXPORT int qzclient_get_enviro_allinfo(int id, void* a2, void* a3, void* a4) {
  return call(ROW(qzclient_get_enviro_allinfo), id, a2, a3, a4);
}
QZ_EXPORT int qzclient_get_enviro_headinfo(int id, void* buffer) { return call(ROW(qzclient_get_enviro_headinfo), id, buffer); }
QZ_EXPORT int qzclient_get_enviro_chassisinfo(int id, void* buffer) { return call(ROW(qzclient_get_enviro_chassisinfo), id, buffer); }
// The area starts with an integer, and entries of 1008 bytes follow from offset 4; entry 2 thus
// starts at 2020. It must hold 4 + 1008 * QZ_ENVIRO_ENTRIES_MAX bytes.
QZ_EXPORT int qzclient_get_enviro_enclosure(int id, void* area) { return call(ROW(qzclient_get_enviro_enclosure), id, area); }
// Each buffer is followed by its own count pointer, making six pairs. Their position here is their
// index in the mask tables and in the reply: a2 and a3 are pair 0, a12 and a13 pair 5. Buffers
// become byte pointers so that entries can be addressed by size.
QZ_EXPORT int qzclient_get_enviro_fantemp(int id, void* a2, int* a3, void* a4, int* a5, void* a6, int* a7, void* a8, int* a9,
                                          void* a10, int* a11, void* a12, int* a13) {
  const FanTempPairs pairs = {{{static_cast<uint8_t*>(a2), a3},
                               {static_cast<uint8_t*>(a4), a5},
                               {static_cast<uint8_t*>(a6), a7},
                               {static_cast<uint8_t*>(a8), a9},
                               {static_cast<uint8_t*>(a10), a11},
                               {static_cast<uint8_t*>(a12), a13}}};
  return run_talk(id, [&](const char* token, ByteSource& in, ByteSink& out) {
    return fantemp_converse(token, in, out, pairs);
  });
}
QZ_EXPORT int qzclient_get_disk_temp_criticalval(int id, int32_t* value) {
  return call(ROW(qzclient_get_disk_temp_criticalval), id, value);
}
