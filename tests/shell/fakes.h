// Fakes of the main window's seams.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "shell/discovery.h"
#include "shell/sessions.h"

class CFakeSessions final : public IDeviceSessions {
 public:
  // An address without a prepared outcome fails with handle -1 and code -101, so a test has to
  // list the logins that should succeed.
  SLoginOutcome Login(const std::string& ip, const std::string& user, const std::string& password,
                      int port) override {
    std::lock_guard<std::mutex> hold(m_lock);
    logins.push_back(ip + "|" + user + "|" + password + "|" + std::to_string(port));
    const auto it = outcomes.find(ip);
    return it == outcomes.end() ? SLoginOutcome{-1, -101} : it->second;
  }
  void Logout(int handle) override {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      logouts.push_back(handle);
    }
    // Called with the lock released: a hook that blocks would otherwise hold up the other logouts
    // and anyone reading the records.
    if (onLogout) onLogout();
  }
  // Returns a copy taken under the lock. Use this while background work may run; reading the
  // member directly is for tests without it.
  std::vector<int> Logouts() {
    std::lock_guard<std::mutex> hold(m_lock);
    return logouts;
  }
  std::function<void()> onLogout;  // runs after each logout is recorded (a gate for tests)
  std::map<std::string, SLoginOutcome> outcomes;
  std::vector<std::string> logins;
  std::vector<int> logouts;

 private:
  std::mutex m_lock;  // guards the records, which the work queue writes
};

class CFakeDiscovery final : public IDiscovery {
 public:
  void Start(FoundCallback cb) override {
    ++starts;
    // Kept so that a test can report a found device itself, from a thread of its choice, until
    // Stop clears it.
    callback = std::move(cb);
  }
  void SendInquiry() override { ++inquiries; }
  void Stop() override {
    ++stops;
    callback = nullptr;
  }
  void Clearup() override { ++clearups; }
  void SendLamp(const std::string& mac) override { lamps.push_back(mac); }
  bool GetSelfCheck(const std::string& mac, SSelfCheck& state) override {
    const auto it = selfChecks.find(mac);
    if (it == selfChecks.end()) return false;
    state = it->second;
    return true;
  }
  void LocateBadDisks(const std::string& mac) override { badDiskLocates.push_back(mac); }
  int ModifyNetParam(const std::string& mac, const SNetParam& param) override {
    // Noted before the answer is chosen, so a refused change is recorded too. The result is 1 when
    // taken and 0 when refused.
    netParams.emplace_back(mac, param);
    return refuseNetParam ? 0 : 1;
  }
  FoundCallback callback;
  int starts = 0;
  int inquiries = 0;
  int stops = 0;
  int clearups = 0;
  std::vector<std::string> lamps;
  std::vector<std::string> badDiskLocates;
  std::map<std::string, SSelfCheck> selfChecks;  // by MAC; a missing one does not answer
  std::vector<std::pair<std::string, SNetParam>> netParams;
  bool refuseNetParam = false;
};
