// The simulated devices of the stand-in, as read from the FERROLINK_SIM file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ferrolink {

struct DownloadStep {
  int state = 1;
  int percent = 100;
};

struct SimDevice {
  std::string ip;
  uint16_t port = 0;
  std::string user;
  std::string password;
  std::vector<int> upgradeStates{1};
  std::vector<DownloadStep> downloadSteps{DownloadStep{}};
  std::optional<std::string> archivePath;  // unset: a short built-in text
  bool rebootAccepted = true;
  std::map<std::string, std::string> xmlReplies;  // request line -> reply
};

// Parses the file's text; malformed lines are skipped, so a bad file never stops the stand-in.
std::vector<SimDevice> ParseSimText(const std::string& text);

// Reads the file named by FERROLINK_SIM; no variable or no file gives no device.
std::vector<SimDevice> LoadSimDevices();

}  // namespace ferrolink
