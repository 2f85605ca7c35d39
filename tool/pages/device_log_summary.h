// The health summary of one unpacked maintenance-log archive: one line of 17 columns appended to
// Dirode_Result.csv of a result folder, and the device's model and version in a text file of its
// own folder.
#pragma once

#include <string>

#include "common/clock.h"

struct SSummaryOptions {
  unsigned fileCodePage = 936;        // of the table, the text file and the device files read
  tessaly::IClock* clock = nullptr;   // the 1 s before the table opens; null: the process's clock
};

// The table cannot be opened or written: the run cannot go on.
inline constexpr int kSummaryTableBusy = -4;
// The device's text file cannot be made (its archive may hold a folder of that name): that
// device fails alone.
inline constexpr int kSummaryTextFailed = -5;

// D: the device folder (the archive's folder, holding manipulate.log), with or without a trailing
// separator; R: the result folder. 0 once the line is written; kSummaryTableBusy when the table
// cannot be opened (nothing written); kSummaryTextFailed when the text file cannot be made or
// written (the header alone is in the table, or the whole line when the text failed to write).
int SummarizeDeviceLog(const std::string& D, const std::string& R, const SSummaryOptions& options = {});

// The name of D's text file: its last component and the suffix.
std::string DeviceTextName(const std::string& D);

// The column groups, each appending its cells to line; 0, or -2 when the file is missing
// (its placeholder cells appended instead) or D is empty.
int ReadBurnTestLog(std::string& line, const std::string& D, unsigned fileCodePage);
int ReadDiskSleepStatus(std::string& line, const std::string& D, unsigned fileCodePage);
int ReadAlarmStatus(std::string& line, const std::string& D, unsigned fileCodePage);
int ReadTopStats(std::string& line, const std::string& D, unsigned fileCodePage);
int ReadBondConfig(std::string& line, const std::string& D);

// The cells of columns 1 to 17 and the device's text, without touching the result folder.
struct SDeviceSummary {
  std::string m_strLine;  // UTF-8, ending "\n"
  std::string m_strText;  // UTF-8, the text file's lines
};
SDeviceSummary BuildDeviceSummary(const std::string& D, unsigned fileCodePage);

// UTF-8 text with "\n" line ends as the shared files hold it: the file code page, CR LF.
std::string SharedFileBytes(const std::string& utf8, unsigned fileCodePage);
