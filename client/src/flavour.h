// What tells the two builds of the library apart at run time: the few constants that the older
// protocol's build changes. Each build links exactly one definition of flavour().
#pragma once

#include <cstddef>

namespace qz {

struct Flavour {
  int connect_wait_ms;         // wait of one connection attempt
  const char* log_name;        // the library's log file, in its folder
  const char* keep_alive_line; // logged by every keep-alive
  const char* version_text;    // getClientVersion, copied with its terminator
  bool push_returns_transfer;  // a pushed file's download returns the transfer's result, not 0
};

const Flavour& flavour();

}  // namespace qz
