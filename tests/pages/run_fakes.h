// Fakes for the run engines: devices and a clock that write into one event record kept per
// thread, a recording window, and a device factory driven by a table.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "device/device_info.h"
#include "pages/run_types.h"
#include "pages/run_view.h"

// Events in the order each thread made them; threads in the order they first spoke.
class CEventRecord {
 public:
  void Add(const std::string& event) {
    // Thread ids are reused once a thread ends; a thread-local key is not.
    static std::atomic<unsigned long> s_keys{0};
    thread_local const unsigned long t_key = ++s_keys;
    std::lock_guard hold(m_lock);
    const unsigned long id = t_key;
    auto it = m_index.find(id);
    if (it == m_index.end()) {
      it = m_index.emplace(id, m_threads.size()).first;
      m_threads.emplace_back();
    }
    m_threads[it->second].push_back(event);
    m_all.push_back(event);
  }
  void Clear() {
    std::lock_guard hold(m_lock);
    m_index.clear();
    m_threads.clear();
    m_all.clear();
  }
  std::vector<std::vector<std::string>> Threads() const {
    std::lock_guard hold(m_lock);
    return m_threads;
  }
  std::vector<std::string> All() const {
    std::lock_guard hold(m_lock);
    return m_all;
  }
  // The sequence of the thread whose events include this one.
  std::vector<std::string> ThreadWith(const std::string& event) const {
    std::lock_guard hold(m_lock);
    for (const auto& seq : m_threads) {
      for (const auto& e : seq) {
        if (e == event) return seq;
      }
    }
    return {};
  }

 private:
  mutable std::mutex m_lock;  // guards everything below
  std::map<unsigned long, size_t> m_index;
  std::vector<std::vector<std::string>> m_threads;
  std::vector<std::string> m_all;
};

class CRecordingClock final : public tessaly::IClock {
 public:
  explicit CRecordingClock(CEventRecord& record) : m_record(record) {}
  void Pause(tessaly::Millis length) override { m_record.Add("pause " + std::to_string(length.count())); }
  tessaly::Millis Now() override { return tessaly::Millis(0); }

 private:
  CEventRecord& m_record;
};

// What one fake device does.
struct SFakeBehaviour {
  // By "<controller address> <package name>", else by package name; 0 when not listed.
  std::map<std::string, int> uploadResults;
  std::function<void()> onUpload;            // runs inside every upload (a gate for tests)
  std::function<void()> onGone;              // runs when the device object ends
};

class CFakeDevice final : public CDeviceInfo {
 public:
  CFakeDevice(const std::string& ip, CEventRecord& record, SFakeBehaviour behaviour)
      : CDeviceInfo(ip, "user", "pw", 2001), m_record(record), m_behaviour(std::move(behaviour)) {}
  ~CFakeDevice() override {
    if (m_behaviour.onGone) m_behaviour.onGone();
  }
  int Upgrade(const std::string& name, const std::string&, std::string& error) override {
    m_record.Add("upload " + m_strIp + " " + name);
    if (m_behaviour.onUpload) m_behaviour.onUpload();
    const auto& results = m_behaviour.uploadResults;
    auto it = results.find(m_strIp + " " + name);
    if (it == results.end()) it = results.find(name);
    const int r = it == results.end() ? 0 : it->second;
    if (r != 0) error = "refused";
    return r;
  }
  int Reboot(const std::string& command, std::string&) override {
    m_record.Add(command + " " + m_strIp);
    return 0;
  }
  int Logout(std::string&) override {
    m_record.Add("logout " + m_strIp);
    return 0;
  }

 private:
  CEventRecord& m_record;
  SFakeBehaviour m_behaviour;
};

// The login of the table-driven factories: recorded; an address not in the table fails with
// noAnswer, one listed with a reason fails with it; else make builds the unit's device.
template <class TUnit, class TMake>
std::unique_ptr<CDeviceInfo> TableLogin(CEventRecord& record, const std::map<std::string, TUnit>& units,
                                        const std::string& ip, const std::string& noAnswer, std::string& error,
                                        TMake make) {
  record.Add("login " + ip);
  const auto it = units.find(ip);
  if (it == units.end()) {
    error = noAnswer;
    return nullptr;
  }
  if (!it->second.reason.empty()) {
    error = it->second.reason;
    return nullptr;
  }
  return make(it->second);
}

// Device factory: an address listed with a reason fails with it; one with a peer is a unit.
struct SFakeUnit {
  std::string reason;  // non-empty: the login fails with this text
  std::string peer;    // the other controller's address, or empty
  SFakeBehaviour behaviour;
};

class CFakeFactory {
 public:
  CFakeFactory(CEventRecord& record) : m_record(record) {}
  std::map<std::string, SFakeUnit> units;
  DeviceConnector Connector() {
    return [this](const std::string& ip, const std::string&, const std::string&, int, std::string& error) {
      return TableLogin(m_record, units, ip, "no answer", error, [&](const SFakeUnit& unit) {
        auto device = std::make_unique<CFakeDevice>(ip, m_record, unit.behaviour);
        if (!unit.peer.empty()) device->m_pPeer = std::make_unique<CFakeDevice>(unit.peer, m_record, unit.behaviour);
        return device;
      });
    };
  }

 private:
  CEventRecord& m_record;
};

class CRecordingView final : public IRunView {
 public:
  void Clear() {
    std::lock_guard hold(m_lock);
    log.clear();
    statuses.clear();
    messages.clear();
    states.clear();
  }
  void ClearLogText(int) override {
    std::lock_guard hold(m_lock);
    log.clear();
  }
  void AppendLogText(int id, const std::string& text) override {
    std::lock_guard hold(m_lock);
    logControl = id;
    log += text;
  }
  void SetStatusText(int id, const std::string& text) override {
    std::lock_guard hold(m_lock);
    statusControl = id;
    statuses.push_back(text);
  }
  void ShowMessage(const std::string& text) override {
    std::lock_guard hold(m_lock);
    messages.push_back(text);
  }
  void RunStateChanged(bool running) override {
    std::lock_guard hold(m_lock);
    states.push_back(running);
    m_changed.notify_all();
  }
  // Waits until the last state told is "not running".
  bool WaitIdle(std::chrono::seconds timeout = std::chrono::seconds(20)) {
    std::unique_lock hold(m_lock);
    return m_changed.wait_for(hold, timeout, [this] { return !states.empty() && !states.back(); });
  }
  template <class T>
  T Get(T CRecordingView::*field) {
    std::lock_guard hold(m_lock);
    return this->*field;
  }

  std::string log;
  int logControl = 0;
  int statusControl = 0;
  std::vector<std::string> statuses;
  std::vector<std::string> messages;
  std::vector<bool> states;

 private:
  std::mutex m_lock;  // guards the records, written by the engine's threads
  std::condition_variable m_changed;
};

// A device of the XML API that records the requests it is sent and answers from its replies
// (by request line; an empty reply for any other line), or refuses every request.
class CXmlDevice final : public CDeviceInfo {
 public:
  CXmlDevice(const std::string& ip, int type, CEventRecord& record, bool accept,
             std::map<std::string, std::string> replies = {})
      : CDeviceInfo(ip, "u", "p", type == kDeviceTypeSdk ? 8000 : 2001), m_type(type), m_record(record),
        m_accept(accept), m_replies(std::move(replies)) {}
  bool XmlRequest(const char* line, const char* body, std::string* reply, std::string& error) override {
    m_record.Add(m_strIp + " " + line + (body ? std::string(" | ") + body : "") + (reply ? " [reply]" : ""));
    if (!m_accept) {
      error = "接口调用失败";
      return false;
    }
    const auto it = m_replies.find(line);
    if (reply) *reply = it == m_replies.end() ? std::string() : it->second;
    return true;
  }
  int GetDeviceType() override { return m_type; }
  int Logout(std::string&) override {
    m_record.Add("logout " + m_strIp);
    return 0;
  }

 private:
  int m_type;
  CEventRecord& m_record;
  bool m_accept;
  std::map<std::string, std::string> m_replies;
};

inline std::vector<SRunDevice> Rows(const std::vector<std::string>& ips) {
  std::vector<SRunDevice> rows;
  for (const auto& ip : ips) rows.push_back({ip, "user", "pw", 2001});
  return rows;
}
