// The pushed-alarm listener: takes the alarms appliances push to the alarm port and hands each
// whole one on. Connections are read side by side, so a slow or silent peer holds up only its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

namespace qz {

// A listening socket, or fd -1; error is the errno of the last failed step (0 when it listens):
// the listener thread reports it, and errno would be another thread's by then.
struct AlarmSocket {
  int fd = -1;
  int error = 0;
};

// Binds the port on all interfaces (three attempts, 10 ms apart) and listens.
AlarmSocket alarm_listening_socket(int port);
// The port a listening socket is bound to, 0 when it does not listen.
int alarm_socket_port(const AlarmSocket& l);

using AlarmDelivery = std::function<void(const char* sender, std::span<const uint8_t> payload)>;

// Serves the socket until stop is set and the library's stop signal wakes it, then closes it.
// deliver runs on this thread, once per alarm whose announced length arrived in full before its
// deadline; the payload is cut at the message's room.
void serve_alarms(AlarmSocket l, const std::atomic<int>& stop, const AlarmDelivery& deliver);

}  // namespace qz
