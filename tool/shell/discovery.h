// LAN discovery as the main window uses it: start with a device-found callback, send an
// inquiry, stop. The callback runs on the discovery library's own thread.
#pragma once

#include <functional>
#include <string>

// The fields of a discovered device that the device list uses, copied out of the library's
// record while the callback runs.
struct SFoundDevice {
  std::string serial;
  std::string ip;
  std::string version;
  std::string model;
  int event = 0;
};

class IDiscovery {
 public:
  using FoundCallback = std::function<void(const SFoundDevice&)>;
  virtual ~IDiscovery() = default;
  virtual void Start(FoundCallback callback) = 0;
  virtual void SendInquiry() = 0;
  // No callback runs once this returns.
  virtual void Stop() = 0;
};

// For a program built without a discovery library: hears no device.
class CNoDiscovery final : public IDiscovery {
 public:
  void Start(FoundCallback) override {}
  void SendInquiry() override {}
  void Stop() override {}
};
