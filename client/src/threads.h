// The library's own threads: the session poll and the pushed-alarm listener.
#pragma once

#include <cstdint>
#include <span>

namespace qz {

void threads_start();
// Stops both threads and joins them; no library thread touches a session afterwards.
void threads_stop();

// Builds the message of one pushed alarm and hands it to the sessions of that sender.
void dispatch_alarm(const char* sender, std::span<const uint8_t> payload);

// The port the alarm listener is bound to, 0 when it could not bind (tests use port 0).
int alarm_listener_port();

}  // namespace qz
