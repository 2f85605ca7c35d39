// Arbitrary reply bytes into the library's exchanges: the rows of every catalogue, the older
// build's rows, and the hand-written exchanges beside them of both builds.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "alarm_states.h"
#include "catalogues.h"
#include "conversations.h"
#include "engine.h"
#include "legacy_rows.h"
#include "login.h"
#include "monitor_exchanges.h"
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

void run_row(const Exchange& x, std::span<const uint8_t> reply, MemorySource::End end) {
  Buffers b;
  std::vector<Arg> args(12);
  int* len = nullptr;
  void** owned_slot = nullptr;  // where a library-owned array's address lands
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
    } else if (x.reply == Reply::owned && pos == x.length_arg) {
      args[i] = Arg(static_cast<int*>(b.make(sizeof(int))));
    } else if (x.reply == Reply::owned && pos == x.buffer_arg) {
      owned_slot = static_cast<void**>(b.make(sizeof(void*)));
      args[i] = Arg(owned_slot);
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
  MemorySource in(reply, end);
  NullSink out;
  converse(x, "token", args, in, out);
  if (owned_slot) std::free(*owned_slot);
}

// The hand-written exchanges, each with guarded output buffers of the sizes its export is given.
using TalkProbe = void (*)(ByteSource& in, ByteSink& out);
struct SysId {
  char text[kTextMax + 1];
};
constexpr TalkProbe k_talks[] = {
    [](ByteSource& in, ByteSink& out) {
      char token[kTextMax + 1];
      login_converse(in, out, 1, 0, "user", "password", token);
    },
    [](ByteSource& in, ByteSink& out) { fetch_errors_converse(in, out, "token"); },
    [](ByteSource& in, ByteSink& out) {
      int verdict = 0;
      upload_talk("token", "package.bin", "/dev/null", &verdict, in, out);
    },
    [](ByteSource& in, ByteSink& out) { sys_id_talk("token", std::make_unique<SysId>()->text, in, out); },
    [](ByteSource& in, ByteSink& out) { time_talk("token", *std::make_unique<qztime>(), in, out); },
    [](ByteSource& in, ByteSink& out) { product_name_talk("token", std::vector<char>(16).data(), 16, in, out); },
    [](ByteSource& in, ByteSink& out) { other_info_talk("token", "10.0.0.1", std::vector<char>(20).data(), 20, in, out); },
    [](ByteSource& in, ByteSink& out) { other_info_ex_talk("token", std::vector<char>(64).data(), 64, in, out); },
    [](ByteSource& in, ByteSink& out) { logout_talk("token", in, out); },
    [](ByteSource& in, ByteSink& out) { probe_talk("token", in, out); },
    [](ByteSource& in, ByteSink& out) {
      const int32_t fields[] = {1, 2};
      push_request_talk(224, fields, "token", in, out);
    },
    [](ByteSource& in, ByteSink&) {
      // A whole push is renamed over its path: a file of this run's own, never a device node.
      static const std::string path = std::filesystem::temp_directory_path() / ("quorvex_reply_fuzz_" + std::to_string(::getpid()));
      push_receive_talk(in, path.c_str());
      std::remove(path.c_str());
    },
    [](ByteSource& in, ByteSink& out) {
      // A mix of pairs asked for and not: a capacity of 0, a missing buffer, a missing capacity.
      Buffers b;
      int caps[6] = {2, 0, 3, 1, 4, 2};
      FanTempPairs pairs;
      for (size_t i = 0; i < pairs.size(); ++i) {
        pairs[i].capacity = i == 5 ? nullptr : &caps[i];
        pairs[i].buffer = i == 3 ? nullptr : static_cast<uint8_t*>(b.make(static_cast<size_t>(caps[i]) * QZ_FANTEMP_ENTRY_SIZE));
      }
      fantemp_converse("token", in, out, pairs);
    },
    [](ByteSource& in, ByteSink& out) {
      const int32_t type = 1;
      resource_log_converse("token", in, out, 304, &type);
    },
    [](ByteSource& in, ByteSink& out) { resource_log_converse("token", in, out, 301, nullptr); },
};

// The older build's own exchanges.
struct HotSpare {
  char text[512];
};
constexpr TalkProbe k_older_talks[] = {
    [](ByteSource& in, ByteSink& out) { legacy_upload_talk("token", "package.bin", "/dev/null", in, out); },
    [](ByteSource& in, ByteSink& out) { legacy_hotspare_talk("token", std::make_unique<HotSpare>()->text, in, out); },
    [](ByteSource& in, ByteSink& out) { fetch_states_converse(in, out, "token"); },
};

}  // namespace

// Input: two bytes that pick the exchange (bit 15: the device stalls at the end of its bytes
// instead of closing), then the reply bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::span<const uint8_t> reply(data + 2, size - 2);
  const MemorySource::End end = (data[1] & 0x80) ? MemorySource::End::stall : MemorySource::End::close;
  // Picks past the current build's rows and exchanges reach the older build's, so that the
  // seeds keep the exchanges they were written for.
  const auto rows = all_rows();
  const auto older = legacy_rows();
  const size_t talks = std::size(k_talks);
  size_t pick = (data[0] | size_t(data[1] & 0x7f) << 8) % (rows.size() + talks + older.size() + std::size(k_older_talks));
  MemorySource in(reply, end);
  NullSink out;
  if (pick < rows.size()) {
    run_row(*rows[pick], reply, end);
  } else if ((pick -= rows.size()) < talks) {
    k_talks[pick](in, out);
  } else if ((pick -= talks) < older.size()) {
    run_row(older[pick], reply, end);
  } else {
    k_older_talks[pick - older.size()](in, out);
  }
  return 0;
}
