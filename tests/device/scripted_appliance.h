// A small scripted management service on one loopback address, for the device-object tests:
// logins, logout, the cluster and controller queries, upload, system control and the
// maintenance-log request with its push-back.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devtest {

struct ApplianceScript {
  std::string user = "power_admin";
  std::string password = "pw";
  int32_t loginRefusal = -1;     // status for a wrong account
  int32_t cluster = 0;           // result of the cluster query
  int32_t otherResult = 0;       // result word of the short peer query
  std::string otherText;         // its text (sent when otherResult is neither 0 nor -1)
  int32_t otherExResult = -2;    // result word of the extended query
  std::string otherExText;
  int32_t uploadResult = 0;      // the appliance's verdict on a package
  int32_t controlResult = 0;
  int32_t logStatus = 0;         // answer to the maintenance-log request
  std::vector<uint8_t> pushBack; // bytes pushed to the listener after an accepted log request
  uint16_t pushPort = 0;
};

class CScriptedAppliance {
 public:
  CScriptedAppliance(std::string address, uint16_t port, ApplianceScript script);
  ~CScriptedAppliance();
  CScriptedAppliance(const CScriptedAppliance&) = delete;
  CScriptedAppliance& operator=(const CScriptedAppliance&) = delete;

  bool Listening() const { return m_listen >= 0; }
  int Count(int32_t cmd) const;
  std::vector<std::string> Received(int32_t cmd) const;  // the text field of each such request

 private:
  void AcceptLoop();
  void Serve(int fd);

  std::string m_address;
  ApplianceScript m_script;
  int m_listen = -1;
  std::atomic<bool> m_stop{false};
  std::thread m_acceptor;
  mutable std::mutex m_lock;  // guards m_requests and m_workers
  std::map<int32_t, std::vector<std::string>> m_requests;
  std::vector<std::thread> m_workers;
  std::atomic<int> m_nextToken{0};
};

}  // namespace devtest
