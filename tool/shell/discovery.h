// LAN discovery as the main window and the discovered-devices page use it: start with a
// device-found callback, inquiries, and the per-device calls keyed by MAC. The callback runs on
// the discovery library's own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// A discovered device: every field of the library's record that the program uses, copied out
// while the callback runs, so nothing ever points into the library's record.
struct SFoundDevice {
  std::string serial;   // offset 12
  std::string ip;       // 80
  std::string version;  // 128
  std::string model;    // 276
  int event = 0;        // 272
  std::string mac = {};  // 60
  std::string text340 = {};
  std::string text386 = {};
  std::uint16_t value116 = 0;
  std::uint8_t byte432 = 0;
  std::uint16_t value436 = 0;
  std::uint8_t listed = 0;      // 459: 1 for a device not yet set up
  std::uint8_t kind = 0;        // 500: 2 for such a device
  std::uint8_t unit = 0;        // 501: 2 or 4 for one controller of a dual-controller unit
  std::uint8_t controller = 0;  // 502: then 1 controller A, 2 controller B
};

// A device's self-check state.
struct SSelfCheck {
  int disksTotal = -1;   // -1: none reported
  int disksNormal = -1;
  std::string memory;
  int progress = 0;      // percent
  int temperature = 0;   // 0 not reported, 1 normal, other abnormal
  int fan = 0;
  int power = 0;
  int portsTotal = -1;   // -1: none reported
  int portsUp = -1;
};

// New network parameters and what the device's record carries over into them.
struct SNetParam {
  std::string ip;
  std::string mask;
  std::string gateway;
  std::string text48;   // from the record's text at 340, for a single device only
  std::string text176;  // from 386
  std::uint16_t value304 = 0;
  std::uint8_t byte306 = 0;
  std::uint16_t value308 = 0;
};

class IDiscovery {
 public:
  using FoundCallback = std::function<void(const SFoundDevice&)>;
  virtual ~IDiscovery() = default;
  virtual void Start(FoundCallback callback) = 0;
  virtual void SendInquiry() = 0;
  // No callback runs once this returns.
  virtual void Stop() = 0;
  // Forgets the devices heard so far; the next inquiry reports them again.
  virtual void Clearup() {}
  virtual void SendLamp(const std::string& /*mac*/) {}
  // True when the device filled its state.
  virtual bool GetSelfCheck(const std::string& /*mac*/, SSelfCheck& /*state*/) { return false; }
  virtual void LocateBadDisks(const std::string& /*mac*/) {}
  // The library's result: 1 done, 0 not done.
  virtual int ModifyNetParam(const std::string& /*mac*/, const SNetParam& /*param*/) { return 0; }
};

// For a program built without a discovery library: hears no device.
class CNoDiscovery final : public IDiscovery {
 public:
  void Start(FoundCallback) override {}
  void SendInquiry() override {}
  void Stop() override {}
};
