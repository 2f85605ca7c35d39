// Inside the push-back unit: the open download waits. Callers hold g_downTaskLock.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "device/pushback.h"

namespace pushback {

struct LogWaitEntry {
  uint64_t ticket;
  std::string ip;
  std::string folder;
  std::shared_ptr<DownTask> record;  // the transfer given to this wait; null until one arrives
  bool givenUp = false;              // takes no transfer any more
};

extern std::list<LogWaitEntry> g_logWaits;
extern uint64_t g_nextTicket;
extern int g_nListenerHolds;  // CListenerHold objects alive

// Something waits for the listener: an open download wait or a hold.
bool AnyoneWaits();

// Gives a connection from peerIp to the oldest open wait for that address that has no transfer
// yet; null when nobody waits for the address.
std::shared_ptr<DownTask> ClaimWait(const std::string& peerIp, int socket);

// Ends a wait without its archive: it takes no transfer, and the one it has, unless already
// stored or failed, is cut off, so its receive thread removes what it wrote.
void GiveUp(LogWaitEntry& wait);

}  // namespace pushback
