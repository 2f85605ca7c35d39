// The folders of a log-download run: the dated folder under the download folder, and the name
// of a device's archive in it.
#pragma once

#include <ctime>
#include <optional>
#include <string>

// The local time as "2016.03.05_142301"; empty when it cannot be formatted.
std::string FormatRunStamp(std::time_t time);

struct SRunFolder {
  std::string m_strRunDir;  // where the archives go, ending with a separator
  std::string m_strLogDir;  // the folder recorded for the analysis page: the run folder without it
};

// The dated folder under downDir, made when missing; downDir itself when that cannot be made.
// Nothing when the folder the archives would go to cannot be written.
std::optional<SRunFolder> PrepareRunFolder(const std::string& downDir, std::time_t now);

// The archive's name for a controller address; nothing when the name would not stay a plain
// name inside the run folder.
std::optional<std::string> ArchiveName(const std::string& ip);
