#include "engine.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "config.h"
#include "sessions.h"

namespace qz::engine {
namespace {

const Arg& arg_at(std::span<const Arg> args, int pos) {
  static const Arg none;
  const size_t i = static_cast<size_t>(pos - 2);
  return (pos >= 2 && i < args.size()) ? args[i] : none;
}

void append_request_field(Request& r, const Field& f, std::span<const Arg> args, uint32_t record_size) {
  const Arg& a = arg_at(args, f.arg);
  switch (f.kind) {
    case W::i32:
      for (int k = 0; k < f.count; ++k) r.i32(a.i());
      break;
    case W::k32: r.i32(static_cast<int32_t>(f.offset)); break;
    case W::i16: r.i16(static_cast<int16_t>(a.i())); break;
    case W::byte: r.byte(static_cast<uint8_t>(a.i())); break;
    case W::raw4: r.raw(a.ptr<const uint8_t>() + f.offset, 4u * f.count); break;
    case W::str: r.str(a.ptr<const char>()); break;
    case W::cstr: {
      const char* s = a.ptr<const char>();
      const size_t n = std::strlen(s) + 1;
      r.i32(static_cast<int32_t>(n)).raw(s, n);
      break;
    }
    case W::raw: r.raw(a.ptr<const uint8_t>() + f.offset, f.size); break;
    case W::time: r.time(*a.ptr<const qztime>()); break;
    case W::capacity: r.i32(record_size ? *a.ptr<const int>() / static_cast<int>(record_size) : 0); break;
    case W::text: break;  // reply only
  }
}

// Reads one reply field into base (+ its offset); the bytes a hostile device announces beyond
// the field's room are never written.
void read_field(ByteSource& in, const Field& f, uint8_t* base) {
  uint8_t* dst = base + f.offset;
  switch (f.kind) {
    case W::i32:
      for (int k = 0; k < f.count; ++k) {
        int32_t v;
        std::memcpy(&v, dst + 4 * k, 4);
        recv_int32(in, v);
        std::memcpy(dst + 4 * k, &v, 4);
      }
      break;
    case W::i16: {
      int16_t v;
      std::memcpy(&v, dst, 2);
      recv_int16(in, v);
      std::memcpy(dst, &v, 2);
      break;
    }
    case W::byte: recv_all(in, dst, 1); break;
    case W::raw4: recv_all(in, dst, 4 * f.count); break;
    case W::raw: recv_all(in, dst, static_cast<int>(f.size)); break;
    case W::time: {
      qztime t;
      std::memcpy(&t, dst, sizeof t);
      recv_qztime(in, t);
      std::memcpy(dst, &t, sizeof t);
      break;
    }
    case W::text: {
      int32_t n = 0;
      if (recv_int32(in, n) != 4 || n <= 0) break;
      recv_all(in, dst, static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(n), f.size)));
      break;
    }
    case W::str:
    case W::cstr:
    case W::k32:
    case W::capacity: break;  // request only
  }
}

bool wanted(When w, int32_t result) {
  switch (w) {
    case When::always: return true;
    case When::ok: return result == 0;
    case When::positive: return result > 0;
  }
  return true;
}

int read_list(const Exchange& x, std::span<const Arg> args, ByteSource& in, int32_t count) {
  auto* buf = arg_at(args, x.buffer_arg).ptr<uint8_t>();
  int* len = arg_at(args, x.length_arg).ptr<int>();
  if (count <= 0) return count;
  const int64_t needed = static_cast<int64_t>(count) * x.record_size;
  int64_t n = count;
  bool short_buffer = false;
  if (*len < needed) {
    n = *len / x.record_size;
    short_buffer = true;
  }
  for (int64_t i = 0; i < n; ++i) {
    uint8_t* rec = buf + i * x.record_size;
    for (const Field& f : x.layout) read_field(in, f, rec);
    if (i + 1 < n) {
      uint8_t* next = rec + x.record_size;
      std::memcpy(rec + x.link_offset, &next, sizeof next);
    }
  }
  if (short_buffer) {
    *len = static_cast<int>(std::min<int64_t>(needed, INT_MAX));
    return -11;
  }
  return count;
}

}  // namespace

int check_args(const Exchange& x, std::span<const Arg> args) {
  auto null_at = [&](const Field& f) {
    if (f.arg == 0) return false;
    if (f.kind == W::i32 || f.kind == W::i16 || f.kind == W::byte || f.kind == W::k32) return false;  // values
    return arg_at(args, f.arg).v == 0;
  };
  for (const Field& f : x.request)
    if (null_at(f)) return -12;
  for (const Field& f : x.after)
    if (null_at(f)) return -12;
  for (const Field& f : x.fields)
    if (arg_at(args, f.arg).v == 0) return -12;  // reply fields write through their argument
  if (x.reply == Reply::list) {
    if (arg_at(args, x.buffer_arg).v == 0 || arg_at(args, x.length_arg).v == 0) return -12;
    if (*arg_at(args, x.length_arg).ptr<int>() < 0 || x.record_size == 0) return -12;
  }
  return 0;
}

Outcome converse(const Exchange& x, const char* token, std::span<const Arg> args, ByteSource& in, ByteSink& out) {
  Outcome o;
  Request req;
  req.i32(x.cmd).str(token);
  for (const Field& f : x.request) append_request_field(req, f, args, x.record_size);
  // A failed send is not an answer: the status read below tells what the device did.
  req.send_to(out);

  int32_t var = 0;
  const int r = recv_int32(in, var);
  if (r == -1) {
    o.result = -101;
    return o;
  }
  if (var == -10) {
    o.result = -10;
    o.rejected = true;
    return o;
  }
  if (x.after.n) {
    Request more;
    for (const Field& f : x.after) append_request_field(more, f, args, x.record_size);
    more.send_to(out);
  }

  switch (x.reply) {
    case Reply::status: break;
    case Reply::plain: recv_int32(in, var); break;
    case Reply::record:
      recv_int32(in, var);
      for (const Field& f : x.fields)
        if (wanted(f.when, var)) read_field(in, f, arg_at(args, f.arg).ptr<uint8_t>());
      break;
    case Reply::fields:
      for (const Field& f : x.fields) read_field(in, f, arg_at(args, f.arg).ptr<uint8_t>());
      break;
    case Reply::list:
      recv_int32(in, var);
      var = read_list(x, args, in, var);
      break;
    case Reply::file: {
      const char* path = arg_at(args, x.buffer_arg).ptr<const char>();
      std::string fallback;
      if (!path && x.default_file) {
        fallback = state_path(x.default_file);
        path = fallback.c_str();
      }
      var = recv_file(in, path);
      break;
    }
  }
  o.result = var;
  return o;
}

int run(const Exchange& x, int id, std::span<const Arg> args) {
  SessionRef s;
  if (!session_resolve(id, s)) return -10;
  if (const int e = check_args(x, args)) return e;
  if (x.reply == Reply::list) {
    std::memset(arg_at(args, x.buffer_arg).ptr<void>(), 0, static_cast<size_t>(*arg_at(args, x.length_arg).ptr<int>()));
  }
  Connection c = connect_server(s.server);
  if (!c.valid()) return -101;
  const Outcome o = converse(x, s.token, args, c, c);
  c.close();
  if (o.rejected) session_invalidate(s.server, s.token);
  return o.result;
}

}  // namespace qz::engine
