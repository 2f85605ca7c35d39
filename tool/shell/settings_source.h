// The settings the main window shows or hands on, from the process's settings record.
#pragma once

#include <string>

#include "common/clock.h"
#include "common/device_password.h"

std::string SettingsSoftVersion();
// The default device password and, when it cannot be had, why.
tessaly::SDefaultPassword SettingsDefaultPassword();
// The code page of the text files shared with the Windows tool.
unsigned SettingsFileCodePage();
// The longest wait on one upgrade or download of a vendor-SDK device.
tessaly::Millis SettingsSdkWaitLimit();
