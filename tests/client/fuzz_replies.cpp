// Arbitrary reply bytes into the library's exchanges: the first two bytes pick the exchange.
#include <algorithm>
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

bool is_value(const Field& f) { return f.kind == W::i32 || f.kind == W::i16 || f.kind == W::byte; }

void run_row(const Exchange& x, std::span<const uint8_t> reply) {
  Buffers b;
  std::vector<Arg> args(12);
  int* len = nullptr;
  for (size_t i = 0; i < args.size(); ++i) {
    const int pos = static_cast<int>(i) + 2;
    const Field* f = nullptr;
    bool text = false;
    size_t room = 0;  // what any field of this argument may read or write
    auto see = [&](const FieldList& l, bool reply_side) {
      for (const Field& r : l) {
        if (r.arg != pos) continue;
        f = &r;
        text = text || r.kind == W::str || r.kind == W::cstr || r.kind == W::strn || r.kind == W::fixed;
        if (reply_side || !is_value(r)) room = std::max<size_t>(room, extent(r));
      }
    };
    see(x.request, false);
    see(x.after, false);
    see(x.fields, true);
    if (x.clear_arg == pos) room = std::max<size_t>(room, x.clear_size);
    if (x.reply == Reply::list && pos == x.length_arg) {
      len = static_cast<int*>(b.make(sizeof(int)));
      *len = static_cast<int>(x.record_size * 2);
      args[i] = Arg(len);
    } else if (x.reply == Reply::list && pos == x.buffer_arg) {
      args[i] = Arg(b.make(x.record_size * 2));
    } else if (x.reply == Reply::array && pos == x.buffer_arg) {
      args[i] = Arg(b.make(static_cast<size_t>(x.record_size) * x.max_count));
    } else if (x.reply == Reply::file && pos == x.buffer_arg) {
      args[i] = Arg("/dev/null");
    } else if (text) {
      // A writable text of its own: echoes write the device's text back over it.
      auto* t = static_cast<char*>(b.make(5));
      std::memcpy(t, "text", 5);
      args[i] = Arg(t);
    } else if (f && is_value(*f) && room == 0) {
      args[i] = Arg(3);
    } else if (f) {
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
  if (size < 2) return 0;
  // Two bytes pick the exchange: there are more rows than one byte can name.
  const std::span<const uint8_t> reply(data + 2, size - 2);
  const auto rows = all_rows();
  const size_t pick = (static_cast<size_t>(data[0]) << 8 | data[1]) % (rows.size() + 2);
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
