// The workstation's side of the maintenance-log push-back: a listener, one receive thread per
// connection, the table of transfers, and the wait of a download for its own archive.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/clock.h"

class CDeviceInfo;

// One accepted push-back connection.
struct DownTask {
  DownTask() = default;
  DownTask(int socket, std::string peerIp, std::string dir, int status, std::string message);
  DownTask(const DownTask&) = default;
  DownTask& operator=(const DownTask&) = default;

  int m_socket = -1;
  std::string m_strPeerIp;
  std::string m_strDir;   // ends with a path separator
  int m_nStatus = 0;      // 0 accepted, 2 receiving, 1 archive stored, -1 failed
  std::string m_strMessage;
  uint64_t m_nTicket = 0; // the download wait this transfer belongs to
  bool m_bGivenUp = false; // its wait gave up: the transfer is ended and stores nothing
};

// Records are shared with their receive threads, so neither a growing table nor a listener
// restart that empties it can pull a record from under a running transfer.
extern std::vector<std::shared_ptr<DownTask>> g_downTasks;
extern std::mutex g_downTaskLock;  // guards g_downTasks, every record, the waits, g_logDir, g_logListenError
extern std::atomic<bool> g_logListening;
extern std::string g_logListenError;
extern std::string g_logDir;

// A listener ends after this long with nothing waiting and no new connection.
inline constexpr tessaly::Millis kPushbackIdleLimit{300000};
// A transfer whose sender stays silent this long fails.
inline constexpr tessaly::Millis kPushbackTransferTimeout{1200000};

// TCP port of the listener: 19998, or TESSALY_PUSHBACK_PORT (read once); 0 lets the system pick.
uint16_t PushbackPort();
// The port an override text names: a decimal 0 to 65535, anything else (or none) gives 19998.
uint16_t ParsePushbackPort(const char* text);
// The port the running listener is bound to, 0 while none listens.
uint16_t PushbackListenPort();

// Listener thread body: serves until the socket fails, or until 300 s pass on the clock with
// neither a new connection nor anything waiting (a CLogWait or a CListenerHold), or until stop.
// listening, when given, is called once the socket listens, so a starter can wait for that.
void LogListenThread(tessaly::IClock& clock, const std::function<void()>& listening = {},
                     const std::atomic<bool>* stop = nullptr);
void LogListenThread();

// What ends a transfer early: a sender silent for kPushbackTransferTimeout on the clock, or stop.
struct SRecvBounds {
  tessaly::IClock& clock = tessaly::DefaultClock();
  const std::atomic<bool>* stop = nullptr;
};

// Receive thread body for one record: reads the status word, then the archive.
void LogRecvThread(std::shared_ptr<DownTask> record, const SRecvBounds& bounds = {});

// Keeps a running listener from idling out while it lives. Taken before a run looks for the
// listener: either the listener sees it, or it has already stopped listening and the run starts
// a new one.
class CListenerHold {
 public:
  CListenerHold();
  ~CListenerHold();
  CListenerHold(const CListenerHold&) = delete;
  CListenerHold& operator=(const CListenerHold&) = delete;
};

// Marks an address as awaited by one download, before the request goes out: the listener
// accepts a connection only from an awaited address and gives it to the oldest open wait.
class CLogWait {
 public:
  CLogWait(std::string ip, std::string folder);
  ~CLogWait();
  CLogWait(const CLogWait&) = delete;
  CLogWait& operator=(const CLogWait&) = delete;
  uint64_t Ticket() const { return m_ticket; }

 private:
  uint64_t m_ticket;
};

// Waits up to 300 s, polling every 10 s, for the archive of the wait's transfer. A wait that
// ends without the archive (and a CLogWait that goes) ends its transfer and leaves no file.
int WaitLogReceived(const CDeviceInfo& device, const CLogWait& wait, std::string& error,
                    tessaly::IClock& clock);

// Text of a push-back status word other than 0.
std::string PushbackStatusText(int32_t status);

// Puts a whole archive in place: renames partial to path and returns true, or declines (false)
// and leaves the partial file to be removed.
using PlaceArchive = std::function<bool(const std::string& partial, const std::string& path)>;

// Reads one framed archive (big-endian int32 size, then the bytes) into path, by way of a
// temporary file that is put in place (place, else a plain rename) only when every byte arrived.
// 0 stored, -1 short or bad size or declined, -16 the file cannot be written.
int ReceiveArchive(int socket, const std::string& path, const SRecvBounds& bounds = {}, const PlaceArchive& place = {});

// The listener's failure text, read under its lock.
std::string LogListenError();
// Records the folder of the latest download in g_logDir. An archive itself goes to the folder
// of the wait it is given to (CLogWait), so concurrent downloads into other folders stay apart.
void SetLogDir(const std::string& folder);
