// Fakes for the log-download run: devices whose downloads a table decides, a listener that
// records its starts, and a recording window with the page's progress bar and log folder.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pages/log_down_engine.h"
#include "run_fakes.h"

// One unit of the fake factory, made by chained setters.
struct SDownUnit {
  SDownUnit& Reason(std::string text) { return Set(&SDownUnit::reason, std::move(text)); }
  SDownUnit& Peer(std::string ip) { return Set(&SDownUnit::peer, std::move(ip)); }
  SDownUnit& Sdk() {
    type = kDeviceTypeSdk;
    return *this;
  }
  SDownUnit& Type(int t) {
    type = t;
    return *this;
  }
  SDownUnit& Fail(const std::string& ip, std::string text) {
    failures[ip] = std::move(text);
    return *this;
  }
  SDownUnit& PeerReports(std::string ip) { return Set(&SDownUnit::peerIpOverride, std::move(ip)); }
  SDownUnit& OnDownload(std::function<void()> call) {
    onDownload = std::move(call);
    return *this;
  }

  std::string reason;  // non-empty: the login fails with this text
  std::string peer;    // the other controller's address, or empty
  int type = kDeviceTypeQvx;
  std::map<std::string, std::string> failures;  // by controller address: the text of a failed download
  std::string peerIpOverride;                   // non-empty: the peer reports this address instead
  std::function<void()> onDownload;             // runs inside every download (a gate for tests)

 private:
  SDownUnit& Set(std::string SDownUnit::*field, std::string value) {
    this->*field = std::move(value);
    return *this;
  }
};

class CFakeDownDevice final : public CDeviceInfo {
 public:
  CFakeDownDevice(const std::string& ip, CEventRecord& record, const SDownUnit& unit)
      : CDeviceInfo(ip, "user", "pw", 2001), m_record(record), m_unit(unit) {}
  int DownloadLog(const std::string& folder, const std::string&, std::string& error) override {
    m_record.Add("download " + m_strIp + " " + folder);
    if (m_unit.onDownload) m_unit.onDownload();
    const auto it = m_unit.failures.find(m_strIp);
    if (it == m_unit.failures.end()) return 0;
    error = it->second;
    return -1;
  }
  int GetDeviceType() override { return m_unit.type; }
  int Logout(std::string&) override {
    m_record.Add("logout " + m_strIp);
    return 0;
  }

 private:
  CEventRecord& m_record;
  SDownUnit m_unit;
};

class CFakeDownFactory {
 public:
  explicit CFakeDownFactory(CEventRecord& record) : m_record(record) {}
  std::map<std::string, SDownUnit> units;
  DeviceConnector Connector() {
    return [this](const std::string& ip, const std::string&, const std::string&, int, std::string& error) {
      return TableLogin(m_record, units, ip, "no answer " + ip, error, [&](const SDownUnit& unit) {
        auto device = std::make_unique<CFakeDownDevice>(ip, m_record, unit);
        if (!unit.peer.empty()) {
          const std::string peerIp = unit.peerIpOverride.empty() ? unit.peer : unit.peerIpOverride;
          device->m_pPeer = std::make_unique<CFakeDownDevice>(peerIp, m_record, unit);
        }
        return device;
      });
    };
  }

 private:
  CEventRecord& m_record;
};

class CFakeListener final : public ILogListener {
 public:
  explicit CFakeListener(CEventRecord& record) : m_record(record) {}
  bool IsListening() override { return m_listening; }
  void Start() override {
    m_record.Add("listener start");
    if (m_startWorks) m_listening = true;
  }
  std::string ListenError() override { return m_error; }
  void Refuse(const std::string& error) {
    m_startWorks = false;
    m_error = error;
  }

 private:
  CEventRecord& m_record;
  std::atomic<bool> m_listening{false};
  std::atomic<bool> m_startWorks{true};
  std::string m_error;  // set before a run starts
};

class CRecordingDownView final : public ILogDownView {
 public:
  void ClearLogText(int id) override { run.ClearLogText(id); }
  // Every append names its control; the texts are recorded per control as well.
  void AppendLogText(int id, const std::string& text) override {
    {
      std::lock_guard hold(m_lock);
      byControl[id] += text;
    }
    run.AppendLogText(id, text);
  }
  void SetStatusText(int id, const std::string& text) override { run.SetStatusText(id, text); }
  void ShowMessage(const std::string& text) override { run.ShowMessage(text); }
  void RunStateChanged(bool running) override { run.RunStateChanged(running); }
  void SetProgress(int position) override {
    std::lock_guard hold(m_lock);
    progress.push_back(position);
  }
  void RecordLastLogDir(const std::string& folder) override {
    std::lock_guard hold(m_lock);
    lastLogDirs.push_back(folder);
  }
  template <class T>
  T Get(T CRecordingDownView::*field) {
    std::lock_guard hold(m_lock);
    return this->*field;
  }
  void Clear() {
    run.Clear();
    std::lock_guard hold(m_lock);
    byControl.clear();
    progress.clear();
    lastLogDirs.clear();
  }

  CRecordingView run;
  std::map<int, std::string> byControl;
  std::vector<int> progress;
  std::vector<std::string> lastLogDirs;

 private:
  std::mutex m_lock;  // guards the records above but run, written by the engine's threads
};
