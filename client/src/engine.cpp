#include "engine.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "config.h"
#include "sessions.h"

namespace qz::engine {
namespace {

// Positions count the export's parameters from 1 with id as the first, so position 2 is args[0].
// Position 0, or one past the end, yields the blank Arg, which check_args sees as null.
const Arg& arg_at(std::span<const Arg> args, int pos) {
  static const Arg none;
  const size_t i = static_cast<size_t>(pos - 2);
  return (pos >= 2 && i < args.size()) ? args[i] : none;
}

// A nested record's bytes as they lie in memory, integers to network order, filler skipped.
void append_block(Request& r, const Layout& l, const uint8_t* base) {
  // Fields go out in the order of the layout, which need not be the order in memory. For an array
  // field, size is the distance from one element to the next.
  for (const Field& f : l.fields) {
    for (int k = 0; k < f.count; ++k) {
      const uint8_t* p = base + f.offset + static_cast<size_t>(k) * f.size;
      switch (f.kind) {
        case W::i32: {
          int32_t v;
          // Copied rather than read through a cast pointer, because a field of a caller's record
          // need not be aligned.
          std::memcpy(&v, p, 4);
          r.i32(v);
          break;
        }
        case W::i16: {
          int16_t v;
          std::memcpy(&v, p, 2);
          r.i16(v);
          break;
        }
        case W::byte: r.byte(*p); break;
        case W::raw4:
        case W::raw: r.raw(p, f.size); break;
        // Recurses with p as the new base, so the inner layout's offsets count from the start of
        // the nested record.
        case W::block: append_block(r, *f.sub, p); break;
        default: break;  // not used inside records
      }
    }
  }
}

void append_request_field(Request& r, const Field& f, std::span<const Arg> args, uint32_t record_size) {
  const Arg& a = arg_at(args, f.arg);
  switch (f.kind) {
    case W::i32:
      // A count above 1 repeats the same argument; it does not walk through an array.
      for (int k = 0; k < f.count; ++k) r.i32(a.i());
      break;
    // The constant to send is kept in the field's offset, and no argument is used.
    case W::k32: r.i32(static_cast<int32_t>(f.offset)); break;
    case W::i16: r.i16(static_cast<int16_t>(a.i())); break;
    case W::byte: r.byte(static_cast<uint8_t>(a.i())); break;
    case W::raw4: r.raw(a.ptr<const uint8_t>() + f.offset, 4u * f.count); break;
    case W::str: r.str(a.ptr<const char>()); break;
    case W::cstr: {
      const char* s = a.ptr<const char>();
      // The terminator is counted and sent: "abc" travels as length 4 and four bytes. The strn
      // kind below sends length 3 and three bytes for the same text.
      const size_t n = std::strlen(s) + 1;
      r.i32(static_cast<int32_t>(n)).raw(s, n);
      break;
    }
    case W::raw: r.raw(a.ptr<const uint8_t>() + f.offset, f.size); break;
    case W::time: r.time(*a.ptr<const qztime>()); break;
    // The caller's buffer size in whole records: 1000 bytes with records of 300 give 3. A row
    // without a record size sends 0 instead of dividing by it.
    case W::capacity: r.i32(record_size ? *a.ptr<const int>() / static_cast<int>(record_size) : 0); break;
    case W::block:
      for (int k = 0; k < f.count; ++k) append_block(r, *f.sub, a.ptr<const uint8_t>() + f.offset + static_cast<size_t>(k) * f.size);
      break;
    case W::strn: {
      const char* s = a.ptr<const char>();
      const size_t n = strnlen(s, f.size);
      r.i32(static_cast<int32_t>(n)).raw(s, n);
      break;
    }
    case W::fixed: {
      // Always f.size bytes on the wire, padded with zeros. A text of f.size characters or more is
      // cut and goes out without a terminator.
      std::vector<uint8_t> field(f.size, 0);
      const char* text = a.ptr<const char>();
      std::memcpy(field.data(), text, strnlen(text, f.size));
      r.raw(field.data(), field.size());
      break;
    }
    case W::text:
    case W::entries:
    case W::counted:
    case W::echo:
    case W::result:
    case W::decimal: break;  // reply only
  }
}

// What one receive did: the primitive's return value, and whether the item arrived whole.
struct Got {
  int last = 0;
  bool whole = true;
};

Got got(int r, int want) { return {r, r == want}; }

// A text's announced length, then at most `bound` of its bytes into dst; what does not fit is read
// and dropped, so the fields after it stay in step. `kept` receives the bytes stored, -1 when
// not even the length arrived.
Got read_text(ByteSource& in, uint8_t* dst, uint32_t bound, int32_t& kept) {
  int32_t n = 0;
  kept = -1;
  Got g = got(recv_int32(in, n), 4);
  if (!g.whole) return g;
  kept = 0;
  if (n <= 0) return g;
  // With n at 300 and a bound of 256, 256 bytes are stored and 44 are dropped below. The cast to
  // unsigned is sound because n is above 0 here. No terminator is written.
  const int keep = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(n), bound));
  const int r = recv_all(in, dst, keep);
  kept = std::max(r, 0);
  g = got(r, keep);
  if (g.whole && n > keep) g = got(recv_discard(in, n - keep), n - keep);
  return g;
}

// The device's text over the caller's text, only where a byte differs.
Got read_echo(ByteSource& in, char* text) {
  // The room is the length of the caller's present text, at most 65536 bytes, so a longer reply
  // never reaches the caller's terminator or the memory behind it.
  std::vector<uint8_t> tmp(std::min<size_t>(std::strlen(text), 1u << 16));
  int32_t kept = 0;
  const Got g = read_text(in, tmp.data(), static_cast<uint32_t>(tmp.size()), kept);
  for (int32_t k = 0; k < kept; ++k)
    if (text[k] != static_cast<char>(tmp[k])) text[k] = static_cast<char>(tmp[k]);
  return g;
}

// Reads one reply field into base (+ its offset); the bytes a hostile device announces beyond
// the field's room are never written. Elements of a field stop at the first that fails.
Got read_field(ByteSource& in, const Field& f, uint8_t* base) {
  uint8_t* dst = base + f.offset;
  Got g;
  switch (f.kind) {
    case W::i32:
      for (int k = 0; k < f.count && g.whole; ++k) {
        int32_t v;
        // The slot's present value is loaded first, so a receive that leaves v alone writes the
        // same value back.
        std::memcpy(&v, dst + 4 * k, 4);
        g = got(recv_int32(in, v), 4);
        std::memcpy(dst + 4 * k, &v, 4);
      }
      break;
    case W::i16:
      for (int k = 0; k < f.count && g.whole; ++k) {
        int16_t v;
        std::memcpy(&v, dst + 2 * k, 2);
        g = got(recv_int16(in, v), 2);
        std::memcpy(dst + 2 * k, &v, 2);
      }
      break;
    case W::byte:
      for (int k = 0; k < f.count && g.whole; ++k) g = got(recv_all(in, dst + k, 1), 1);
      break;
    case W::raw4: g = got(recv_all(in, dst, 4 * f.count), 4 * f.count); break;
    case W::raw:
      for (int k = 0; k < f.count && g.whole; ++k) g = got(recv_all(in, dst + static_cast<size_t>(k) * f.size, static_cast<int>(f.size)), static_cast<int>(f.size));
      break;
    case W::time: {
      qztime t;
      std::memcpy(&t, dst, sizeof t);
      // The 4 is the return value that counts as a whole time here, not the size of the structure.
      g = got(recv_qztime(in, t), 4);
      std::memcpy(dst, &t, sizeof t);
      break;
    }
    case W::text: {
      int32_t kept = 0;
      g = read_text(in, dst, f.size, kept);
      break;
    }
    case W::counted: {
      int32_t kept = 0;
      g = read_text(in, dst, f.size, kept);
      // The count goes to aux, measured from the record and not from the text. It is the number of
      // bytes stored, not the length announced, so the caller can trust it as an index bound; it
      // is left alone when no length arrived.
      if (kept >= 0) std::memcpy(base + f.aux, &kept, 4);
      break;
    }
    case W::echo: g = read_echo(in, reinterpret_cast<char*>(base)); break;
    case W::block:
      for (int k = 0; k < f.count && g.whole; ++k) {
        uint8_t* rec = dst + static_cast<size_t>(k) * f.size;
        for (const Field& sub : f.sub->fields) {
          // Each nested field is read against its own record, so offsets in the sub-layout start
          // again at 0. The break leaves only the inner loop; the outer one ends because g is no
          // longer whole.
          g = read_field(in, sub, rec);
          if (!g.whole) break;  // a silent device costs one time-out, not one per field
        }
      }
      break;
    case W::entries: {
      int32_t n = 0;
      std::memcpy(&n, dst, 4);
      g = got(recv_int32(in, n), 4);
      std::memcpy(dst, &n, 4);
      if (!g.whole) break;
      // The elements start right after the 4-byte count. A negative count reads none, and one
      // above f.count reads only f.count elements.
      const int64_t take = std::clamp<int64_t>(n, 0, f.count);
      for (int64_t k = 0; k < take && g.whole; ++k)
        g = got(recv_all(in, dst + 4 + k * f.size, static_cast<int>(f.size)), static_cast<int>(f.size));
      break;
    }
    case W::str:
    case W::cstr:
    case W::k32:
    case W::capacity:
    case W::decimal: {
      // In a reply these kinds bring one integer, stored as decimal text. With f.size at 0 the
      // word is read only to keep the stream in step.
      int32_t v = 0;
      g = got(recv_int32(in, v), 4);
      if (!g.whole || f.size == 0) break;
      // The longest value, -2147483648, takes 11 characters and the terminator. With a field of 4
      // bytes, 12345 is cut to "123" and a zero.
      char digits[12];
      const int n = std::snprintf(digits, sizeof digits, "%d", v);
      const size_t keep = std::min<size_t>(static_cast<size_t>(n), f.size - 1);
      std::memcpy(dst, digits, keep);
      dst[keep] = 0;
      break;
    }
    case W::strn:
    case W::fixed:
    case W::result: break;  // request only, or handled by the reply
  }
  // A closed connection reads as 0, a socket error as -1, whatever part of the item came.
  if (!g.whole && g.last > 0) g.last = 0;
  return g;
}

bool wanted(When w, int32_t result) {
  switch (w) {
    case When::always: return true;
    case When::ok: return result == 0;
    case When::positive: return result > 0;
    case When::one: return result == 1;
  }
  return true;
}

// Reads n records of the layout into buf, linking each to the next. false when the reply was
// cut: the record it was cut in is zeroed and the link to it cleared, so no half-filled record
// passes for a whole one.
bool read_records(const Exchange& x, ByteSource& in, uint8_t* buf, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    uint8_t* rec = buf + i * x.record_size;
    for (const Field& f : x.layout) {
      if (read_field(in, f, rec).whole) continue;
      if (i > 0) {
        uint8_t* none = nullptr;
        std::memcpy(rec - x.record_size + x.link_offset, &none, sizeof none);
      }
      std::memset(rec, 0, x.record_size);
      return false;
    }
    if (i + 1 < n) {
      uint8_t* next = rec + x.record_size;
      std::memcpy(rec + x.link_offset, &next, sizeof next);
    }
  }
  return true;
}

// The count of a list-like reply, read after a whole status into `count`. false when the reply
// was cut there, `result` then saying what the call returns: a device that closes straight
// after a refusing status keeps that status; any other cut is -101.
bool read_count(ByteSource& in, int32_t status, int32_t& count, int& result) {
  count = status;
  const int r = recv_int32(in, count);
  if (r == 4) return true;
  result = (r == 0 && status != 0) ? status : -101;
  return false;
}

int read_list(const Exchange& x, std::span<const Arg> args, ByteSource& in, int32_t count) {
  auto* buf = arg_at(args, x.buffer_arg).ptr<uint8_t>();
  int* len = arg_at(args, x.length_arg).ptr<int>();
  if (count <= 0) return count;
  const int64_t needed = static_cast<int64_t>(count) * x.record_size;
  if (*len < needed) {
    if (!read_records(x, in, buf, *len / x.record_size)) return -101;
    *len = static_cast<int>(std::min<int64_t>(needed, INT_MAX));
    return -11;
  }
  return read_records(x, in, buf, count) ? count : -101;
}

int read_array(const Exchange& x, std::span<const Arg> args, ByteSource& in, int32_t count) {
  if (count <= 0) return count;
  auto* buf = arg_at(args, x.buffer_arg).ptr<uint8_t>();
  const int64_t kept = std::min<int64_t>(count, x.max_count);
  const int64_t bytes = kept * x.record_size;
  if (recv_all(in, buf, static_cast<int>(bytes)) != bytes) return -101;
  if (count > kept) recv_discard(in, (count - kept) * x.record_size);
  return static_cast<int>(kept);
}

// More records than any appliance holds: a count past it is a broken or hostile reply.
constexpr int32_t kMaxOwnedRecords = 4096;

int read_owned(const Exchange& x, std::span<const Arg> args, ByteSource& in, int32_t status) {
  auto** out = arg_at(args, x.buffer_arg).ptr<void*>();
  int* count = arg_at(args, x.length_arg).ptr<int>();
  int32_t n = 0;
  int cut = 0;
  if (!read_count(in, status, n, cut)) {
    *count = 0;
    return cut;
  }
  *count = n;
  if (n <= 0) return status;
  if (n > kMaxOwnedRecords) {
    *count = 0;  // nothing was allocated: the caller walks no records
    return -1;
  }
  // Released by the caller through the library's release export (std::free).
  std::unique_ptr<uint8_t, decltype(&std::free)> buf(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(n), x.record_size)),
                                                     &std::free);
  if (!buf) {
    *count = 0;
    return -1;
  }
  if (!read_records(x, in, buf.get(), n)) {
    *count = 0;  // a cut reply hands out no array
    return -101;
  }
  *out = buf.release();
  return status;
}

// Two words come before the block: the first must be above 0 and the second exactly 1. Otherwise
// the word that failed the test is returned and the caller's block is not written. After a block,
// the result is the return value of its last receive.
int read_config(const Exchange& x, std::span<const Arg> args, ByteSource& in, int32_t var) {
  recv_int32(in, var);
  if (var <= 0) return var;
  recv_int32(in, var);
  if (var != 1) return var;
  const Field& rec = *x.fields.begin();
  return read_field(in, rec, arg_at(args, rec.arg).ptr<uint8_t>()).last;
}

}  // namespace

int check_args(const Exchange& x, std::span<const Arg> args) {
  auto null_at = [&](const Field& f) {
    if (f.arg == 0) return false;
    // For these kinds 0 is an ordinary value; for the others it is a null pointer. A file reply's
    // path is not tested either, because converse has a default for null.
    if (f.kind == W::i32 || f.kind == W::i16 || f.kind == W::byte || f.kind == W::k32) return false;  // values
    return arg_at(args, f.arg).v == 0;
  };
  for (const Field& f : x.request)
    if (null_at(f)) return -12;
  for (const Field& f : x.after)
    if (null_at(f)) return -12;
  for (const Field& f : x.fields)
    if (f.arg && arg_at(args, f.arg).v == 0) return -12;  // reply fields write through their argument
  if (x.reply == Reply::list || x.reply == Reply::owned) {
    if (arg_at(args, x.buffer_arg).v == 0 || arg_at(args, x.length_arg).v == 0) return -12;
    // A negative length would become a huge size in run's memset, and a record size of 0 would be
    // a divisor in read_list.
    if (x.reply == Reply::list && (*arg_at(args, x.length_arg).ptr<int>() < 0 || x.record_size == 0)) return -12;
  }
  if (x.reply == Reply::array && arg_at(args, x.buffer_arg).v == 0) return -12;
  if (x.clear_arg && arg_at(args, x.clear_arg).v == 0) return -12;
  return 0;
}

Outcome converse(const Exchange& x, const char* token, std::span<const Arg> args, ByteSource& in, ByteSink& out) {
  Outcome o;
  Request req;
  req.i32(x.cmd).str(token);
  for (const Field& f : x.request) append_request_field(req, f, args, x.record_size);
  // A failed send is not an answer: the status read below tells what the device did.
  req.send_to(out);

  int32_t var = x.start;
  bool status_whole = false;
  if (!read_status(in, var, o, &status_whole)) return o;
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
      for (const Field& f : x.fields) {
        if (!wanted(f.when, var)) continue;
        if (f.kind == W::result) recv_int32(in, var);
        else read_field(in, f, arg_at(args, f.arg).ptr<uint8_t>());
      }
      break;
    case Reply::fields:
      for (const Field& f : x.fields) {
        if (f.kind == W::result) recv_int32(in, var);  // a result word after the fields
        else read_field(in, f, arg_at(args, f.arg).ptr<uint8_t>());
      }
      break;
    case Reply::array:
    case Reply::list: {
      // A device that closed before its whole status said nothing more: the start value stays.
      if (!status_whole) break;
      int cut = 0;
      if (!read_count(in, var, var, cut)) var = cut;
      else var = x.reply == Reply::list ? read_list(x, args, in, var) : read_array(x, args, in, var);
      break;
    }
    case Reply::whole: {
      bool all = true;
      for (const Field& f : x.fields)
        if (all) all = read_field(in, f, arg_at(args, f.arg).ptr<uint8_t>()).whole;
      var = all ? 0 : -1;
      break;
    }
    case Reply::config: var = read_config(x, args, in, var); break;
    case Reply::owned:
      if (status_whole) var = read_owned(x, args, in, var);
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
  if (x.note) x.note(args);
  o.result = x.zero_result ? 0 : var;
  return o;
}

bool read_status(ByteSource& in, int32_t& status, Outcome& o, bool* whole) {
  const int r = recv_int32(in, status);
  if (whole) *whole = r == 4;
  if (r == -1) {
    o.result = -101;
    return false;
  }
  if (status == -10) {
    o.result = -10;
    o.rejected = true;
    return false;
  }
  return true;
}

bool Frame::resolve(int id) { return session_resolve(id, m_session); }

bool Frame::connect() {
  m_connection = connect_server(m_session.server);
  return m_connection.valid();
}

int Frame::finish(const Outcome& o) {
  // The connection is closed first; nothing further is sent on it for a rejected session.
  m_connection.close();
  if (o.rejected) session_invalidate(m_session.server, m_session.token);
  return o.result;
}

int run(const Exchange& x, int id, std::span<const Arg> args) {
  Frame f;
  // The order of the tests fixes which error wins: an unknown id gives -10 even when the arguments
  // are bad too, and bad arguments give -12 without a connection being opened.
  if (!f.resolve(id)) return -10;
  if (const int e = check_args(x, args)) return e;
  if (x.reply == Reply::list) {
    // Must come after check_args, which has made sure that both pointers are set and the length is
    // not negative. It runs before connecting, so the buffer is empty after -101 as well.
    std::memset(arg_at(args, x.buffer_arg).ptr<void>(), 0, static_cast<size_t>(*arg_at(args, x.length_arg).ptr<int>()));
  }
  if (x.clear_arg) std::memset(arg_at(args, x.clear_arg).ptr<void>(), 0, x.clear_size);
  const bool connected = f.connect();
  // Done after the attempt to connect and before its result is looked at, so the word is cleared
  // on a failed connection too.
  if (x.clears_last_error) set_last_error(0);
  if (!connected) return -101;
  return f.finish(converse(x, f.token(), args, f.connection(), f.connection()));
}

int run_talk(int id, const Talk& talk, int refused) {
  Frame f;
  if (!f.resolve(id)) return -10;
  // refused is the verdict of the export's own argument check, held back until the id is known to
  // be good. The connection serves the talk as both source and sink.
  if (refused) return refused;
  if (!f.connect()) return -101;
  return f.finish(talk(f.token(), f.connection(), f.connection()));
}

}  // namespace qz::engine
