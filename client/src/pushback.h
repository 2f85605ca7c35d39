// The library's receiving end for logs that the device pushes back to this host.
#pragma once

#include <vector>

#include "net.h"

namespace qz {

// Listens on the push-back port, sends the command (head and `fields`), and when the device's
// status is 0 waits (bounded) for the device's push into path. The push is taken only from the
// address of the session's server; other connections are closed unread.
// 0 once a file was stored; -1 when the port cannot be listened on; -10, -101, -16; the device's
// non-zero status; -101 when no push arrives in time.
int request_and_receive_push(int id, int cmd, const std::vector<int32_t>& fields, const char* path);

// The port a receiver listens on now (the configured one, or the system's pick for port 0); 0
// while none listens.
int pushback_listener_port();

}  // namespace qz
