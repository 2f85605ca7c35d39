// The exchange engine: every catalogue export is a descriptor run by one interpreter.
//
// How a row is written (one row per export, in the order of its catalogue):
//   row("qzclient_sys_code", 31).ask({str(2)}).plain()
//     command 31; after the head (command, token) it sends a2 as `str`; the reply is the status
//     and the device's result word, which is returned.
//   row("qzclient_get_global_info", 44).record({i32s(2, 15, When::ok)})
//     status, result, then (only when the result is 0) fifteen int32 into the array at a2.
//   row("qzclient_run_qz_cli", 680).then_send({raw(2, n)}).no_result({raw(3, n)}).returns_zero()
//     the device's status is not the export's result: 0 once the exchange took place.
//   row("qzclient_get_log", 45).ask({capacity(3)}).list(2, 3, sizeof(rec), offsetof(rec, link), layout)
//     list getter with its buffer at a2 and its length at a3; `layout` lists one record's fields
//     (kind, offset in the record) in their wire order.
//   row("qzclient_add_cifsuser", 156).ask({str(2), str(3), str(4)}).no_result({echo(2), echo(3), result_word()})
//     two texts come back before the result word and are written over the caller's a2 and a3.
//   row("qzclient_get_cifsuser", 168).ask({i32(2), str(3)}).array(4, 256, QZ_SHARE_USER_MAX)
//     a count, then that many 256-byte entries; the buffer at a4 holds at most the maximum.
// Argument positions count as the catalogues do: the session id is a1, the next argument a2.
// Request kinds take their value from the argument; reply kinds write through the argument
// (a pointer), at the field's offset. Every pointer an exchange uses is checked: null gives -12.
#pragma once

#include <quorvex.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>

#include "net.h"
#include "sessions.h"

namespace qz::engine {

enum class W : uint8_t {
  i32,       // int32
  i16,       // int16
  byte,      // one byte
  raw4,      // 4 bytes as they lie in memory
  str,       // int32 length, then the bytes (request: a NUL-terminated text)
  cstr,      // int32 length + 1, then the bytes and the terminator (request only)
  raw,       // raw[size] from or into the argument's buffer
  time,      // qztime, six int32
  text,      // reply: int32 length n, then n bytes, at most `size` kept (negative n: none)
  capacity,  // request: int32 (*length argument) / record size of the list
  k32,       // request: a constant int32 (held in `offset`)
  block,     // a nested record (`sub`), `count` of them `size` apart; its walk stops at a failed item
  entries,   // reply: int32 count at `offset` (stored as sent), then min(count, `count`) x raw[size] after it
  result,    // reply: an int32 into the result variable (later `When` tests see it)
  counted,   // reply: as text, and the number of bytes kept stored as int32 at `aux`
  echo,      // reply: as text, written back over the request text of the argument (see echo())
  strn,      // request: str of the text up to its first zero byte, at most `size` bytes
  fixed,     // request: a text copied into a zero-padded field of `size` bytes (no terminator when full)
  decimal,   // reply: an int32 kept as its decimal text and a terminator, in at most `size` bytes
};

enum class When : uint8_t { always, ok /* result 0 */, positive /* result above 0 */, one /* result 1 */ };

struct Layout;

struct Field {
  W kind = W::i32;
  uint8_t arg = 0;      // argument position (a2 = 2); 0 inside a list record
  uint16_t count = 1;   // consecutive elements of the same kind
  uint32_t size = 0;    // raw width, text bound
  uint32_t offset = 0;  // byte offset in the argument's buffer or in the list record
  When when = When::always;
  const Layout* sub = nullptr;  // block: the nested record
  uint32_t aux = 0;             // counted: offset of the int32 that receives the kept length
};

// A record that travels field by field: its fields in wire order (offsets in the record) and
// the size of the caller's record. Filler between the fields is neither sent nor received.
struct Layout {
  std::span<const Field> fields;
  uint32_t size = 0;
};

constexpr Field i32(int arg, uint32_t offset = 0, When w = When::always) { return {W::i32, uint8_t(arg), 1, 4, offset, w}; }
constexpr Field i32s(int arg, int count, When w = When::always) { return {W::i32, uint8_t(arg), uint16_t(count), 4, 0, w}; }
constexpr Field i16(int arg, uint32_t offset = 0) { return {W::i16, uint8_t(arg), 1, 2, offset, When::always}; }
constexpr Field byte(int arg, uint32_t offset = 0) { return {W::byte, uint8_t(arg), 1, 1, offset, When::always}; }
constexpr Field raw4(int arg, uint32_t offset = 0, int count = 1, When w = When::always) { return {W::raw4, uint8_t(arg), uint16_t(count), 4, offset, w}; }
constexpr Field str(int arg) { return {W::str, uint8_t(arg), 1, 0, 0, When::always}; }
constexpr Field cstr(int arg) { return {W::cstr, uint8_t(arg), 1, 0, 0, When::always}; }
constexpr Field raw(int arg, uint32_t size, uint32_t offset = 0, When w = When::always) { return {W::raw, uint8_t(arg), 1, size, offset, w}; }
constexpr Field time(int arg, When w = When::always) { return {W::time, uint8_t(arg), 1, 24, 0, w}; }
constexpr Field text(int arg, uint32_t bound, When w = When::always) { return {W::text, uint8_t(arg), 1, bound, 0, w}; }
constexpr Field constant(int32_t v) { return {W::k32, 0, 1, 4, static_cast<uint32_t>(v), When::always}; }
constexpr Field capacity(int length_arg) { return {W::capacity, uint8_t(length_arg), 1, 4, 0, When::always}; }
constexpr Field block(int arg, const Layout& l, When w = When::always) { return {W::block, uint8_t(arg), 1, l.size, 0, w, &l}; }
constexpr Field entries(int arg, uint32_t count_offset, uint32_t entry_size, int max, When w = When::always) {
  return {W::entries, uint8_t(arg), uint16_t(max), entry_size, count_offset, w};
}
constexpr Field result_word(When w = When::always) { return {W::result, 0, 1, 4, 0, w}; }
constexpr Field time_at(int arg, uint32_t offset, When w = When::always) { return {W::time, uint8_t(arg), 1, 24, offset, w}; }
constexpr Field fixed(int arg, uint32_t size) { return {W::fixed, uint8_t(arg), 1, size, 0, When::always}; }
constexpr Field decimal(int arg, uint32_t offset, uint32_t size, When w = When::always) {
  return {W::decimal, uint8_t(arg), 1, size, offset, w};
}
// The device's text written over the start of the caller's own request text at `arg`: never more
// than that text's length (its terminator stays), and only the bytes that differ, so a constant
// text that the device hands back unchanged is never written.
constexpr Field echo(int arg) { return {W::echo, uint8_t(arg), 1, 0, 0, When::always}; }
constexpr Field str_upto(int arg, uint32_t bound) { return {W::strn, uint8_t(arg), 1, bound, 0, When::always}; }
// Fields of a list record: no argument, an offset in the record.
constexpr Field at_i32(uint32_t offset, int count = 1) { return {W::i32, 0, uint16_t(count), 4, offset, When::always}; }
constexpr Field at_i16(uint32_t offset, int count = 1) { return {W::i16, 0, uint16_t(count), 2, offset, When::always}; }
constexpr Field at_byte(uint32_t offset, int count = 1) { return {W::byte, 0, uint16_t(count), 1, offset, When::always}; }
constexpr Field at_text(uint32_t offset, uint32_t bound) { return {W::text, 0, 1, bound, offset, When::always}; }
// int32 n, then n bytes into `offset`, at most `bound` kept; the number kept goes to `length_at`.
constexpr Field at_counted_text(uint32_t length_at, uint32_t offset, uint32_t bound) {
  return {W::counted, 0, 1, bound, offset, When::always, nullptr, length_at};
}
constexpr Field at_block(uint32_t offset, const Layout& l, int count = 1) {
  return {W::block, 0, uint16_t(count), l.size, offset, When::always, &l};
}
constexpr Field at_raw(uint32_t offset, uint32_t size, int count = 1) { return {W::raw, 0, uint16_t(count), size, offset, When::always}; }
constexpr Field at_time(uint32_t offset) { return {W::time, 0, 1, 24, offset, When::always}; }
// The same from a member of a record type of the header, so widths and offsets come from the type.
#define QZ_AT_RAW(T, m) ::qz::engine::at_raw(offsetof(T, m), sizeof(T::m))
#define QZ_AT_I32(T, m) ::qz::engine::at_i32(offsetof(T, m))
#define QZ_AT_TIME(T, m) ::qz::engine::at_time(offsetof(T, m))
// A member of a record type at argument `a`, read when `w` holds for the result.
#define QZ_RAW(a, T, m, w) ::qz::engine::raw(a, sizeof(T::m), offsetof(T, m), w)
#define QZ_I32(a, T, m, w) ::qz::engine::i32(a, offsetof(T, m), w)
#define QZ_TIME(a, T, m, w) ::qz::engine::time_at(a, offsetof(T, m), w)

struct FieldList {
  std::array<Field, 12> items{};
  uint8_t n = 0;
  constexpr FieldList() = default;
  constexpr FieldList(std::initializer_list<Field> l) {
    for (const Field& f : l) items[n++] = f;
  }
  constexpr const Field* begin() const { return items.data(); }
  constexpr const Field* end() const { return items.data() + n; }
};

// Bytes of the argument's buffer that a field may touch (from the buffer's start).
constexpr uint32_t extent(const Field& f) {
  if (f.kind == W::entries) return f.offset + 4 + f.size * f.count;
  if (f.kind == W::counted) return (f.aux + 4 > f.offset + f.size) ? f.aux + 4 : f.offset + f.size;
  if (f.kind == W::time) return f.offset + 24 * f.count;
  return f.offset + (f.size < 4 ? 4 : f.size) * f.count;
}

// One argument of an export, integer or pointer, as the interpreter sees it.
struct Arg {
  intptr_t v = 0;
  constexpr Arg() = default;
  template <class T>
  Arg(T* p) : v(reinterpret_cast<intptr_t>(p)) {}
  Arg(int i) : v(i) {}
  template <class T>
  T* ptr() const { return reinterpret_cast<T*>(v); }
  int32_t i() const { return static_cast<int32_t>(v); }
};

enum class Reply : uint8_t {
  plain,   // status, then the device's result word: the result
  status,  // status only: the status
  record,  // status, result word, then fields (some only when the result is 0): the result
  fields,  // status, then fields, no result word: the status
  list,    // status, int32 count, count records: the count, or -11 with the needed length
  file,    // status, then a framed file into the path argument: the transfer's result
  whole,   // status, then fields, no result word: 0 when every field arrived whole, else -1
  config,  // status, result; above 0 an int32 marker; marker 1: the one block field. The last word
           // read, or the block walk's last receive
  owned,   // status, int32 count into *length, count records into an array the library allocates
           // (its address into *buffer); the status, -1 when the array cannot be had
  array,   // status, int32 count, count entries of record_size bytes: the entries kept (at most
           // max_count, into the buffer; the rest drained); a count of 0 or below as it is
};

struct Exchange {
  const char* name = "";
  int32_t cmd = 0;
  Reply reply = Reply::plain;
  FieldList request;  // after the head
  FieldList after;    // sent after a good status (dialogue)
  FieldList fields;   // reply fields of record and fields replies
  std::span<const Field> layout;  // one list record, in wire order
  uint32_t record_size = 0;
  uint32_t link_offset = 0;
  uint8_t buffer_arg = 0;  // list buffer; file path
  uint8_t length_arg = 0;  // list length (in/out)
  const char* default_file = nullptr;  // file replies: name in the library's folder for a null path
  int32_t start = 0;  // the reply variable before anything arrived
  void (*note)(std::span<const Arg> args) = nullptr;  // after a reply past the status (a log line)
  uint32_t max_count = 0;  // array replies: the entries the caller's buffer holds
  uint8_t clear_arg = 0;   // an output record zeroed before connecting
  uint32_t clear_size = 0;
  bool clears_last_error = false;  // the last-error word is set to 0 after the connect attempt
  bool zero_result = false;  // 0 once a status was read that is not -10, whatever the device said

  constexpr Exchange ask(FieldList f) const { Exchange x = *this; x.request = f; return x; }
  constexpr Exchange then_send(FieldList f) const { Exchange x = *this; x.after = f; return x; }
  constexpr Exchange plain() const { Exchange x = *this; x.reply = Reply::plain; return x; }
  constexpr Exchange status_only() const { Exchange x = *this; x.reply = Reply::status; return x; }
  constexpr Exchange returns_zero() const { Exchange x = *this; x.zero_result = true; return x; }
  constexpr Exchange record(FieldList f) const { Exchange x = *this; x.reply = Reply::record; x.fields = f; return x; }
  constexpr Exchange no_result(FieldList f) const { Exchange x = *this; x.reply = Reply::fields; x.fields = f; return x; }
  constexpr Exchange list(int buffer, int length, uint32_t size, uint32_t link, std::span<const Field> l) const {
    // The link is a host pointer: a record too small to hold one at its offset is no record.
    if (link + sizeof(void*) > size) throw "list record without room for its link";
    Exchange x = *this;
    x.reply = Reply::list;
    x.buffer_arg = uint8_t(buffer);
    x.length_arg = uint8_t(length);
    x.record_size = size;
    x.link_offset = link;
    x.layout = l;
    return x;
  }
  constexpr Exchange no_result_whole(FieldList f) const { Exchange x = *this; x.reply = Reply::whole; x.fields = f; return x; }
  constexpr Exchange config(const Field& rec) const { Exchange x = *this; x.reply = Reply::config; x.fields = {rec}; return x; }
  constexpr Exchange owned(int buffer, int length, uint32_t size, uint32_t link, std::span<const Field> l) const {
    Exchange x = list(buffer, length, size, link, l);
    x.reply = Reply::owned;
    return x;
  }
  constexpr Exchange array(int buffer, uint32_t entry_size, uint32_t max) const {
    Exchange x = *this;
    x.reply = Reply::array;
    x.buffer_arg = uint8_t(buffer);
    x.record_size = entry_size;
    x.max_count = max;
    return x;
  }
  constexpr Exchange cleared(int arg, uint32_t size) const {
    Exchange x = *this;
    x.clear_arg = uint8_t(arg);
    x.clear_size = size;
    return x;
  }
  // The usual list getter (id, buffer a2, length a3): capacity is the only request field.
  template <class T>
  constexpr Exchange list_of(std::span<const Field> l) const {
    return ask({capacity(3)}).list(2, 3, sizeof(T), offsetof(T, link), l);
  }
  constexpr Exchange clearing_last_error() const { Exchange x = *this; x.clears_last_error = true; return x; }
  constexpr Exchange starting(int32_t v) const { Exchange x = *this; x.start = v; return x; }
  constexpr Exchange noting(void (*f)(std::span<const Arg>)) const { Exchange x = *this; x.note = f; return x; }
  constexpr Exchange file(int path, const char* fallback) const {
    Exchange x = *this;
    x.reply = Reply::file;
    x.buffer_arg = uint8_t(path);
    x.default_file = fallback;
    return x;
  }
};

constexpr Exchange row(const char* name, int32_t cmd) {
  Exchange x;
  x.name = name;
  x.cmd = cmd;
  return x;
}

struct Outcome {
  int result = 0;
  bool rejected = false;  // the device answered -10: the session is to be marked invalid
};

// The socket-free part: sends the request through `out`, reads the reply from `in`.
// `args[0]` is a2. The caller has checked the arguments (check_args).
Outcome converse(const Exchange& x, const char* token, std::span<const Arg> args, ByteSource& in, ByteSink& out);
// -12 when a pointer the exchange uses is null or a list length is negative, else 0.
int check_args(const Exchange& x, std::span<const Arg> args);
// Resolve, check, connect, converse, close, mark a rejected session invalid.
int run(const Exchange& x, int id, std::span<const Arg> args);

template <class... A>
int call(const Exchange& x, int id, A... a) {
  const std::array<Arg, sizeof...(A)> argv{Arg(a)...};
  return run(x, id, std::span<const Arg>(argv.data(), argv.size()));
}

// Finds a row by its export name at compile time (a misspelt name does not compile).
template <size_t N>
consteval const Exchange& find(const Exchange (&rows)[N], std::string_view name) {
  for (const Exchange& x : rows)
    if (std::string_view(x.name) == name) return x;
  throw "no such row";
}

// ---- Hand-written exchanges ---------------------------------------------------------------
// The few exports that no row describes (upload, controller queries, static getters, logout,
// push-back requests) are conversations of their own over the same byte source and sink, so
// that tests and the reply fuzz target feed them from memory, and share the steps below.

// Reads the status word of a reply into `status`, which keeps its start value when the device
// closed before a whole word. false when the exchange ends there, `o` then saying how: -101 for a
// failed read, -10 (rejected) for a refused token.
bool read_status(ByteSource& in, int32_t& status, Outcome& o);

// Sends its request (head included) through `out` and reads its reply from `in`.
using Talk = std::function<Outcome(const char* token, ByteSource& in, ByteSink& out)>;

// The frame around every conversation: the session's server and token, its connection, and
// what ends a call (close, then mark a rejected session invalid).
class Frame {
 public:
  bool resolve(int id);  // false: no session has the id (-10)
  bool connect();        // false: no connection could be made (-101)
  const char* token() const { return m_session.token; }
  Connection& connection() { return m_connection; }
  int finish(const Outcome& o);  // o.result

 private:
  SessionRef m_session;
  Connection m_connection;
};

// Resolve (-10), then the export's own argument check (`refused`, non-zero ends the call),
// connect (-101), talk, close, mark a rejected session invalid.
int run_talk(int id, const Talk& talk, int refused = 0);

}  // namespace qz::engine
