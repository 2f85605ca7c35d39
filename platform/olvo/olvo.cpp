// The discovery library's calls over the simulated devices, with one discovery thread.
#include "olvo.h"

#include <arpa/inet.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "sim_devices.h"

namespace olvo_sim {
namespace {

// FieldText returns all size bytes when there is no NUL, so the length test refuses an
// unterminated field. Empty text fails in inet_pton.
bool IsIpv4Field(const char* field, size_t size) {
  const std::string s = FieldText(field, size);
  in_addr parsed{};
  return s.size() < size && ::inet_pton(AF_INET, s.c_str(), &parsed) == 1;
}

// Owns the device list and the one worker thread. An inquiry only raises a counter and wakes the
// worker, which picks the devices not heard yet under m_stateLock and then calls back without it.
// Where both locks are needed, m_lifeLock is taken first; a call made on the worker must not take
// it, since an outside Stop holds it while joining that worker.
class CDiscovery {
 public:
  ~CDiscovery() {
    if (OnWorker()) {  // the process ends from inside a callback
      EndRunning();
      // A thread cannot join itself, and destroying a std::thread that is still joinable
      // terminates the process.
      if (m_worker.joinable()) m_worker.detach();
      return;
    }
    Stop();
  }

  int Start(OLVO_DeviceFound callback, void* user_data) {
    // A restart has to join the old worker first, which the worker itself cannot do.
    if (OnWorker()) return 0;
    std::lock_guard life(m_lifeLock);
    {
      std::lock_guard state(m_stateLock);
      if (m_bRunning) return 0;
    }
    // That thread is still joinable, and assigning a new one over it would terminate the process.
    if (m_worker.joinable()) m_worker.join();  // stopped from its own callback earlier
    {
      std::lock_guard state(m_stateLock);
      m_devices = LoadSimDevices();
      m_heard.clear();
      m_nPendingInquiries = 0;
      m_bRunning = true;
      m_callback = callback;
      m_userData = user_data;
    }
    m_worker = std::thread([this] { Run(); });
    m_workerId = m_worker.get_id();
    return 1;
  }

  int Stop() {
    // From a callback: the thread ends once the callback returns; joining itself would hang.
    if (OnWorker()) return EndRunning() ? 1 : 0;
    std::lock_guard life(m_lifeLock);
    const bool was_running = EndRunning();
    // Waits for a callback in progress to return, so the caller must not hold a lock which that
    // callback needs.
    if (m_worker.joinable()) m_worker.join();
    m_workerId = std::thread::id();
    return was_running ? 1 : 0;
  }

  int SendInquiry() {
    {
      std::lock_guard state(m_stateLock);
      if (!m_bRunning) return 0;
      // A count rather than a flag: inquiries sent during a callback are worked off one by one
      // afterwards.
      ++m_nPendingInquiries;
    }
    m_wake.notify_all();
    return 1;
  }

  int Clearup() {
    std::lock_guard state(m_stateLock);
    m_heard.clear();
    return 1;
  }

  int SendLamp(const char* mac, int on) {
    std::lock_guard state(m_stateLock);
    SSimDevice* d = Find(mac);
    if (!d) return 0;
    d->lamp_on = on != 0;
    return 1;
  }

  int GetConfig(const char* mac, int type, void* out, int out_len) {
    std::lock_guard state(m_stateLock);
    SSimDevice* d = Find(mac);
    if (!d) return 0;
    if (type == OLVO_CONFIG_LOCATE_BAD_DISKS) {
      d->locating_bad_disks = true;
      return 1;
    }
    if (type != OLVO_CONFIG_SELF_CHECK || !out || out_len < static_cast<int>(sizeof(SelfCheckRecord)) ||
        !d->answers_self_check)
      return 0;
    SelfCheckRecord filled = d->self_check;
    filled.size = static_cast<int32_t>(sizeof(SelfCheckRecord));
    std::memcpy(out, &filled, sizeof filled);
    return 1;
  }

  // All three addresses must be valid, but only ipv4 is stored, as the discovery record has no
  // field for mask or gateway. The MAC stays the same, so the device is still found by it.
  int ModifyNetParam(const char* mac, const NetParamRecord* param) {
    if (!param || !IsIpv4Field(param->ipv4, sizeof param->ipv4) || !IsIpv4Field(param->mask, sizeof param->mask) ||
        !IsIpv4Field(param->gateway, sizeof param->gateway))
      return 0;
    std::lock_guard state(m_stateLock);
    SSimDevice* d = Find(mac);
    if (!d || !d->accepts_netparam) return 0;
    CopyText(d->record.ipv4, sizeof d->record.ipv4, FieldText(param->ipv4, sizeof param->ipv4));
    // The device restarts its network and announces itself again.
    std::erase_if(m_heard, [&](const std::string& m) { return SameMac(m, d->record.mac); });
    return 1;
  }

 private:
  // The pointer leads into m_devices, so callers hold m_stateLock for as long as they use it; a
  // new start replaces the list.
  SSimDevice* Find(const char* mac) {
    if (!mac) return nullptr;
    for (SSimDevice& d : m_devices)
      if (SameMac(FieldText(d.record.mac, sizeof d.record.mac), mac)) return &d;
    return nullptr;
  }

  // Atomic because it is read before any lock is taken. The empty id set by Stop equals no running
  // thread.
  bool OnWorker() const { return m_workerId.load() == std::this_thread::get_id(); }

  // Returns whether this call was the one that ended discovery, so a second stop reports 0. The
  // flag changes under the lock so the worker cannot miss it between testing its condition and
  // going to sleep.
  bool EndRunning() {
    bool was_running;
    {
      std::lock_guard state(m_stateLock);
      was_running = m_bRunning;
      m_bRunning = false;
    }
    m_wake.notify_all();
    return was_running;
  }

  bool Heard(const char* mac) const {
    for (const std::string& m : m_heard)
      if (SameMac(m, mac)) return true;
    return false;
  }

  void Run() {
    for (;;) {
      std::vector<DiscoveryRecord> answers;
      OLVO_DeviceFound callback = nullptr;
      void* user_data = nullptr;
      {
        std::unique_lock state(m_stateLock);
        // The condition is tested before sleeping, so an inquiry counted before the worker got
        // here is not lost, and a spurious wake-up does nothing.
        m_wake.wait(state, [this] { return !m_bRunning || m_nPendingInquiries > 0; });
        // Stopping goes before inquiries that are still pending; those are dropped.
        if (!m_bRunning) return;
        --m_nPendingInquiries;
        for (const SSimDevice& d : m_devices) {
          const std::string mac = FieldText(d.record.mac, sizeof d.record.mac);
          if (Heard(mac.c_str())) continue;
          // Marked before the callback runs. With A already heard and B new, only B is answered.
          // If the callback then changes B's network parameters, the mark is removed again and the
          // next inquiry reports B with its new address.
          m_heard.push_back(mac);
          answers.push_back(d.record);
        }
        callback = m_callback;
        user_data = m_userData;
      }
      // No lock is held across the callback: it may call back into the library.
      for (DiscoveryRecord& record : answers) {
        {
          std::lock_guard state(m_stateLock);
          // Tested again for each record, so after a stop from inside a callback the remaining
          // answers are not delivered.
          if (!m_bRunning) return;
        }
        if (callback) callback(&record, user_data);
      }
    }
  }

  std::mutex m_lifeLock;   // serialises start and stop from outside the worker; guards m_worker
  std::thread m_worker;
  std::atomic<std::thread::id> m_workerId{};
  std::mutex m_stateLock;  // guards everything below
  std::condition_variable m_wake;
  bool m_bRunning = false;
  int m_nPendingInquiries = 0;
  OLVO_DeviceFound m_callback = nullptr;
  void* m_userData = nullptr;
  std::vector<SSimDevice> m_devices;
  std::vector<std::string> m_heard;  // MAC texts heard since the start or the last clear-up
};

// Created at the first call, which C++ makes thread-safe, and destroyed at process exit, where the
// destructor ends the worker.
CDiscovery& Discovery() {
  static CDiscovery discovery;
  return discovery;
}

}  // namespace
}  // namespace olvo_sim

extern "C" {

int OLVO_Start(OLVO_DeviceFound callback, int /*flags*/, void* user_data) {
  return olvo_sim::Discovery().Start(callback, user_data);
}
int OLVO_Stop(void) { return olvo_sim::Discovery().Stop(); }
int OLVO_SendInquiry(void) { return olvo_sim::Discovery().SendInquiry(); }
int OLVO_Clearup(void) { return olvo_sim::Discovery().Clearup(); }
int OLVO_SendLamp(const char* mac, int on) { return olvo_sim::Discovery().SendLamp(mac, on); }
int OLVO_GetDeviceConfigByMAC(const char* mac, int type, int /*arg1*/, int /*arg2*/, void* out, int out_len) {
  return olvo_sim::Discovery().GetConfig(mac, type, out, out_len);
}
int OLVO_ModifyDeviceNetParam(const char* mac, const char* /*password*/, const NetParamRecord* param) {
  return olvo_sim::Discovery().ModifyNetParam(mac, param);
}

}  // extern "C"
