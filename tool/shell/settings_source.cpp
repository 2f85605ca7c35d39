/*
 * Reads single values from the process's settings record. When there is no record, the version is
 * empty, the code page is 936 and the wait limit is 60 minutes; the default password comes from
 * its own loader.
 */
#include "shell/settings_source.h"

#include "common/tool_settings.h"

std::string SettingsSoftVersion() {
  const tessaly::SToolSettings* settings = tessaly::GetToolSettings();
  return settings ? settings->m_strSoftVersion : std::string();
}

tessaly::SDefaultPassword SettingsDefaultPassword() { return tessaly::LoadDefaultDevicePassword(); }

unsigned SettingsFileCodePage() {
  const tessaly::SToolSettings* settings = tessaly::GetToolSettings();
  return settings ? settings->m_nFileCodePage : 936u;
}

tessaly::Millis SettingsSdkWaitLimit() {
  const tessaly::SToolSettings* settings = tessaly::GetToolSettings();
  return std::chrono::minutes(settings ? settings->m_nSdkWaitMinutes : 60);
}
