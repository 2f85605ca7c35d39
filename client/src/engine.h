// The exchange engine: every catalogue export is a descriptor run by one interpreter.
//
// How a row is written (one row per export, in the order of its catalogue):
//   row("qzclient_sys_code", 31).ask({str(2)}).plain()
//     command 31; after the head (command, token) it sends a2 as `str`; the reply is the status
//     and the device's result word, which is returned.
//   row("qzclient_get_global_info", 44).record({i32s(2, 15, When::ok)})
//     status, result, then (only when the result is 0) fifteen int32 into the array at a2.
//   row("qzclient_get_log", 45).ask({capacity(3)}).list(2, 3, sizeof(rec), offsetof(rec, link), layout)
//     list getter with its buffer at a2 and its length at a3; `layout` lists one record's fields
//     (kind, offset in the record) in their wire order.
// Argument positions count as the catalogues do: the session id is a1, the next argument a2.
// Request kinds take their value from the argument; reply kinds write through the argument
// (a pointer), at the field's offset. Every pointer an exchange uses is checked: null gives -12.
#pragma once

#include <quorvex.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "net.h"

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
};

enum class When : uint8_t { always, ok /* result 0 */, positive /* result above 0 */ };

struct Field {
  W kind = W::i32;
  uint8_t arg = 0;      // argument position (a2 = 2); 0 inside a list record
  uint16_t count = 1;   // consecutive elements of the same kind
  uint32_t size = 0;    // raw width, text bound
  uint32_t offset = 0;  // byte offset in the argument's buffer or in the list record
  When when = When::always;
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
// Fields of a list record: no argument, an offset in the record.
constexpr Field at_i32(uint32_t offset) { return {W::i32, 0, 1, 4, offset, When::always}; }
constexpr Field at_raw(uint32_t offset, uint32_t size) { return {W::raw, 0, 1, size, offset, When::always}; }
constexpr Field at_time(uint32_t offset) { return {W::time, 0, 1, 24, offset, When::always}; }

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

enum class Reply : uint8_t {
  plain,   // status, then the device's result word: the result
  status,  // status only: the status
  record,  // status, result word, then fields (some only when the result is 0): the result
  fields,  // status, then fields, no result word: the status
  list,    // status, int32 count, count records: the count, or -11 with the needed length
  file,    // status, then a framed file into the path argument: the transfer's result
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

  constexpr Exchange ask(FieldList f) const { Exchange x = *this; x.request = f; return x; }
  constexpr Exchange then_send(FieldList f) const { Exchange x = *this; x.after = f; return x; }
  constexpr Exchange plain() const { Exchange x = *this; x.reply = Reply::plain; return x; }
  constexpr Exchange status_only() const { Exchange x = *this; x.reply = Reply::status; return x; }
  constexpr Exchange record(FieldList f) const { Exchange x = *this; x.reply = Reply::record; x.fields = f; return x; }
  constexpr Exchange no_result(FieldList f) const { Exchange x = *this; x.reply = Reply::fields; x.fields = f; return x; }
  constexpr Exchange list(int buffer, int length, uint32_t size, uint32_t link, std::span<const Field> l) const {
    Exchange x = *this;
    x.reply = Reply::list;
    x.buffer_arg = uint8_t(buffer);
    x.length_arg = uint8_t(length);
    x.record_size = size;
    x.link_offset = link;
    x.layout = l;
    return x;
  }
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

// Status word handling shared with the hand-written exchanges: -101 for a failed read.
inline int status_of(int read_result, int32_t status) { return read_result == -1 ? -101 : status; }

}  // namespace qz::engine
