// The settings the main window shows or hands on, from the process's settings record.
#pragma once

#include <string>

#include "common/clock.h"

std::string SettingsSoftVersion();
std::string SettingsDefaultPassword();
// The longest wait on one upgrade or download of a vendor-SDK device.
tessaly::Millis SettingsSdkWaitLimit();
