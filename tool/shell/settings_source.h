// The two settings the main window shows or uses, from the process's settings record.
#pragma once

#include <string>

std::string SettingsSoftVersion();
std::string SettingsDefaultPassword();
