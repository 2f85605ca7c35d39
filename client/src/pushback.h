// The library's receiving end for logs that the device pushes back to this host.
#pragma once

#include <functional>
#include <vector>

#include "engine.h"
#include "net.h"

namespace qz {

// Listens on the push-back port, sends the command (head and `fields`), and when the device's
// status is 0 waits (bounded) for the device's push into path. The push is taken only from the
// address of the session's server; other connections are closed unread.
// 0 once a file was stored; -1 when the port cannot be listened on; -10, -101, -16; the device's
// non-zero status; -101 when no push arrives in time, or when it is cut short or announces a size
// below 0 (a file already at path then stays).
int request_and_receive_push(int id, int cmd, const std::vector<int32_t>& fields, const char* path);

// The port a receiver listens on now (the configured one, or the system's pick for port 0); 0
// while none listens.
int pushback_listener_port();
// The request part of a push-back download: its result so far, and whether a push follows.
struct PushReply {
  engine::Outcome outcome;
  bool push = false;
};
using PushConversation = std::function<PushReply(const char* token, ByteSource& in, ByteSink& out)>;
// As above with a hand-written request conversation: listens, connects, talks, closes; when the
// conversation says a push follows, waits (bounded) for it from the server's address into path.
int run_push_conversation(int id, const PushConversation& talk, const char* path);

}  // namespace qz
