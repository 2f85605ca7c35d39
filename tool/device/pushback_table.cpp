#include <sys/socket.h>

#include <algorithm>
#include <list>

#include "device/device_info.h"
#include "device/pushback.h"
#include "device/pushback_waits.h"

std::vector<std::shared_ptr<DownTask>> g_downTasks;
std::mutex g_downTaskLock;
std::atomic<bool> g_logListening{false};
std::string g_logListenError;
std::string g_logDir;

namespace pushback {

std::list<LogWaitEntry> g_logWaits;
uint64_t g_nextTicket = 1;
int g_nListenerHolds = 0;

bool AnyoneWaits() { return !g_logWaits.empty() || g_nListenerHolds > 0; }

std::shared_ptr<DownTask> ClaimWait(const std::string& peerIp, int socket) {
  for (LogWaitEntry& w : g_logWaits) {
    if (w.record || w.givenUp || w.ip != peerIp) continue;
    w.record = std::make_shared<DownTask>(socket, peerIp, w.folder, 0, std::string());
    w.record->m_nTicket = w.ticket;
    return w.record;
  }
  return nullptr;
}

void GiveUp(LogWaitEntry& wait) {
  wait.givenUp = true;
  DownTask* record = wait.record.get();
  if (!record || record->m_nStatus == 1 || record->m_nStatus == -1) return;
  record->m_bGivenUp = true;
  // Under the lock, where the socket number is still the transfer's own; a shut socket wakes its
  // receive thread at once, whatever the sender does.
  if (record->m_socket >= 0) ::shutdown(record->m_socket, SHUT_RDWR);
}

}  // namespace pushback

DownTask::DownTask(int socket, std::string peerIp, std::string dir, int status, std::string message)
    : m_socket(socket),
      m_strPeerIp(std::move(peerIp)),
      m_strDir(std::move(dir)),
      m_nStatus(status),
      m_strMessage(std::move(message)) {}

CLogWait::CLogWait(std::string ip, std::string folder) {
  std::lock_guard lock(g_downTaskLock);
  m_ticket = pushback::g_nextTicket++;
  pushback::g_logWaits.push_back({m_ticket, std::move(ip), std::move(folder), nullptr});
}

CLogWait::~CLogWait() {
  std::lock_guard lock(g_downTaskLock);
  pushback::g_logWaits.remove_if([this](pushback::LogWaitEntry& w) {
    if (w.ticket != m_ticket) return false;
    pushback::GiveUp(w);
    return true;
  });
}

CListenerHold::CListenerHold() {
  std::lock_guard lock(g_downTaskLock);
  ++pushback::g_nListenerHolds;
}

CListenerHold::~CListenerHold() {
  std::lock_guard lock(g_downTaskLock);
  --pushback::g_nListenerHolds;
}

int WaitLogReceived(const CDeviceInfo&, const CLogWait& wait, std::string& error, tessaly::IClock& clock) {
  using tessaly::Millis;
  const Millis start = clock.Now();
  if (!g_logListening) {
    error = "监听服务不存在";
    return -1;
  }
  // The state of the wait's transfer; with giveUp, the wait ends unless its archive is stored,
  // decided under the lock that a transfer stores its archive under.
  const auto status = [&wait](bool giveUp) {
    std::lock_guard lock(g_downTaskLock);
    const auto it = std::find_if(pushback::g_logWaits.begin(), pushback::g_logWaits.end(),
                                 [&](const pushback::LogWaitEntry& w) { return w.ticket == wait.Ticket(); });
    if (it == pushback::g_logWaits.end()) return 0;
    const int s = it->record ? it->record->m_nStatus : 0;
    if (giveUp && s != 1) pushback::GiveUp(*it);
    return s;
  };
  for (;;) {
    const int s = status(false);
    if (s == 1) return 0;
    if (s == -1) {
      error = "下载失败";
      return -1;
    }
    clock.Pause(Millis(10000));
    if (clock.Now() - start > Millis(300000)) {
      if (status(true) == 1) return 0;  // stored during the last pause: it is in the folder
      error = "下载失败，300秒未能成功接收日志";
      return -1;
    }
    if (!g_logListening) {
      error = "监听服务不存在";
      return -1;
    }
  }
}

std::string PushbackStatusText(int32_t status) {
  switch (status) {
    case 1:
    case 2:
      return "日志生成或网络传输失败";
    case 203:
    case 249:
    case 250:
    case 252:
      return "日志压缩、加密或打包失败";
    case 104:
    case 105:
    case 149:
    case 150:
    case 151:
      return "日志生成时空间不足或日志过大";
    default:
      return "未知错误，错误码" + std::to_string(status);
  }
}

std::string LogListenError() {
  std::lock_guard lock(g_downTaskLock);
  return g_logListenError;
}

void SetLogDir(const std::string& folder) {
  std::lock_guard lock(g_downTaskLock);
  g_logDir = folder;
}
