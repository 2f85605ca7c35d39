#pragma once
// Connections the appliance opens itself: the maintenance-log push-back and pushed alarms.
// Both leave from the controller's own address, which is how the receiver knows the sender.

#include <atomic>
#include <string>

#include "sim_config.h"
#include "socket_util.h"

namespace qzsim {

// Status word least significant byte first; after 0 the archive as int32 size and bytes.
// Returns a text for the log.
std::string PushBack(const SSimConfig& cfg, const std::string& fromIp, const SEndpoint& to,
                     const std::atomic<bool>& stop);

// int32 length, then the payload.
std::string PushAlarm(const std::string& fromIp, const SEndpoint& to, const std::string& payload,
                      int timeoutMs, const std::atomic<bool>& stop);

}  // namespace qzsim
