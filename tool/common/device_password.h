// The default device password: a setting with no built-in value, kept out of every log and view.
#pragma once

#include <string>
#include <string_view>

namespace tessaly {

enum class EPasswordState {
  Found,       // value holds it
  NotSet,      // neither the environment nor the file gives one
  UnsafeFile,  // the file is not a private regular file of this user, so it is not used
};

struct SDefaultPassword {
  EPasswordState state = EPasswordState::NotSet;
  std::string value;  // never log or show this
};

// The environment variable that overrides the file.
constexpr const char* kDevicePasswordVariable = "TESSALY_DEVICE_PASSWORD";

// $XDG_CONFIG_HOME/tessaly/device-password, else ~/.config/tessaly/device-password.
std::string DefaultDevicePasswordFile();
// TESSALY_DEVICE_PASSWORD when set and not empty, else the first line of the file.
SDefaultPassword LoadDefaultDevicePassword();
SDefaultPassword LoadDefaultDevicePassword(const std::string& file);
// Writes the value as the file's only line, the file mode 0600 and its folder 0700.
bool SaveDefaultDevicePassword(std::string_view value);
bool SaveDefaultDevicePassword(const std::string& file, std::string_view value);

}  // namespace tessaly
