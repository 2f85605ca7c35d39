// Arbitrary reply bytes into the library's exchanges: the first byte picks the exchange.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "catalogues.h"
#include "engine.h"
#include "login.h"
#include "system_errors.h"

namespace {

using namespace qz;
using namespace qz::engine;

// Guarded buffers: every output argument gets a buffer of its own, so ASan sees any overrun.
struct Buffers {
  std::vector<std::vector<uint8_t>> owned;
  void* make(size_t n) {
    owned.emplace_back(n);
    return owned.back().data();
  }
};

void run_row(const Exchange& x, std::span<const uint8_t> reply) {
  Buffers b;
  std::vector<Arg> args(12);
  int* len = nullptr;
  for (size_t i = 0; i < args.size(); ++i) {
    const int pos = static_cast<int>(i) + 2;
    const Field* f = nullptr;
    for (const Field& r : x.request)
      if (r.arg == pos) f = &r;
    for (const Field& r : x.after)
      if (r.arg == pos) f = &r;
    for (const Field& r : x.fields)
      if (r.arg == pos) f = &r;
    if (x.reply == Reply::list && pos == x.length_arg) {
      len = static_cast<int*>(b.make(sizeof(int)));
      *len = static_cast<int>(x.record_size * 2);
      args[i] = Arg(len);
    } else if (x.reply == Reply::list && pos == x.buffer_arg) {
      args[i] = Arg(b.make(x.record_size * 2));
    } else if (x.reply == Reply::file && pos == x.buffer_arg) {
      args[i] = Arg("/dev/null");
    } else if (f && (f->kind == W::i32 || f->kind == W::i16 || f->kind == W::byte) && f->arg && x.reply != Reply::record &&
               x.reply != Reply::fields) {
      args[i] = Arg(3);
    } else if (f && (f->kind == W::str || f->kind == W::cstr)) {
      args[i] = Arg("text");
    } else if (f) {
      // Room for what the field may write: its width times its count, at its offset.
      size_t room = static_cast<size_t>(f->offset) + std::max<size_t>(f->size, 4) * f->count;
      for (const Field& r : x.fields)
        if (r.arg == pos) room = std::max<size_t>(room, r.offset + std::max<size_t>(r.size, 4) * r.count);
      args[i] = Arg(b.make(std::max<size_t>(room, sizeof(qztime))));
    }
  }
  if (check_args(x, args) != 0) return;
  MemorySource in(reply);
  NullSink out;
  converse(x, "token", args, in, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::span<const uint8_t> reply(data + 1, size - 1);
  const auto rows = all_rows();
  const size_t pick = data[0] % (rows.size() + 2);
  if (pick < rows.size()) {
    run_row(*rows[pick], reply);
  } else if (pick == rows.size()) {
    MemorySource in(reply);
    NullSink out;
    char token[kTextMax + 1];
    login_converse(in, out, 1, 0, "user", "password", token);
  } else {
    MemorySource in(reply);
    NullSink out;
    fetch_errors_converse(in, out, "token");
  }
  return 0;
}
