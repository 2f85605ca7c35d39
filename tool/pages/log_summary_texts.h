// The texts of the maintenance-log summary, UTF-8; written in the file code page.
#pragma once

namespace summary_texts {

inline constexpr const char* kTableName = "Dirode_Result.csv";
inline constexpr const char* kHeader =
    "设备IP,产品型号,产品线版本,扩展柜,系统OS版本,序列号,硬盘数量,硬盘型号,坏盘情况,坏盘、警告盘数量,RAID模式,"
    "热备盘,当前磁盘休眠功能,异常报警,CPU/MEM,wa值,绑定模式\n";
// The per-device text beside the analyser's report, which is named after the folder alone.
inline constexpr const char* kDeviceTextSuffix = ".summary.txt";
inline constexpr const char* kModelLine = "产品型号：";
inline constexpr const char* kVersionLine = "系统版本号：";

inline constexpr const char* kBlankCell = " ,";
inline constexpr const char* kEmptyCell = ",";
inline constexpr const char* kUnknownCell = "UNKNOWN,";
inline constexpr const char* kListEnd = "；";
inline constexpr const char* kNoRaid = "无RAID";
inline constexpr const char* kNoSpare = "无热备盘";
inline constexpr const char* kSleepOff = "关闭";
inline constexpr const char* kSleepOn = "开启";
inline constexpr const char* kDisksFine = "磁盘正常, 0,";
inline constexpr const char* kBadDisk = "bad disk";
inline constexpr const char* kWarningDisk = "warning disk";
inline constexpr const char* kNoBond = "无";
inline constexpr const char* kLineEnd = " ,\n";

}  // namespace summary_texts
