// The scan and detection page's own texts, UTF-8; "%s" and "%d" are filled in order by FillText.
#pragma once

namespace scan_texts {

// The scan.
inline constexpr const char* kScanPreparing = "扫描准备中...";
inline constexpr const char* kScanNoDevice = "请选择需要扫描的设备（勾选左侧设备列表中的方框）";
// The wording names neither scan nor detection, and the detection texts below have no all-failed
// message of their own.
inline constexpr const char* kAllFailed = "所选设备全部连接失败！";
inline constexpr const char* kScanStarting = "对连接成功的设备开始启动扫描...";
// The closing line break is part of the text. One without it, such as kScanDeviceStart, leaves the
// line open when it is appended to a log.
inline constexpr const char* kScanPackageGone = "[ERR] 扫描升级包不存在\r\n";
inline constexpr const char* kScanDeviceStart = "开始扫描";
// The first "%s" is the device, the second the package. Filling goes by position, so a reworded
// text must keep that order.
inline constexpr const char* kPackageMissing = "[ERR] %s升级失败，没有找到升级包:%s\r\n";
inline constexpr const char* kUploadFailed = "[ERR] %s升级失败，升级包:%s上传失败\r\n";
// "%d" is the number of seconds left: 90 ends the line in "90(s)".
inline constexpr const char* kCountdown = "正在扫描存储设备，剩余时间%d(s)";
inline constexpr const char* kSummaryHeader = "全部升级任务最终结果如下：\r\n";
// Names no device, so the device has to be written in front of it; the same holds for
// kSummaryDone.
inline constexpr const char* kSummaryFailed = "升级失败\r\n";
inline constexpr const char* kSummaryDone = "升级成功\r\n";
inline constexpr const char* kLoginFailedHeader = "以下设备在尝试登录时，遇到错误：\r\n";

// New-product detection.
inline constexpr const char* kDetectPreparing = "设备检测准备中...";
inline constexpr const char* kDetectNoDevice = "请选择需要检测的设备（勾选左侧设备列表中的方框）";
inline constexpr const char* kDetectStarting = "对连接成功的设备开始启动检测...";
inline constexpr const char* kDetectStartFailed = "设备启动检测失败";
inline constexpr const char* kDetectFailed = "设备检测失败...";
inline constexpr const char* kDetectDone = "设备检测结束...";
inline constexpr const char* kTypeTotal = "total";
inline constexpr const char* kTypeSimple = "simple";

// The detection API's requests.
inline constexpr const char* kDetectPut = "PUT /QUARI/ContentMgmt/Cluster/Device/detect";
// "%s" is the id of the detection task, which CScanTask keeps in m_strPackageName once the task
// has started.
inline constexpr const char* kDetectResult = "GET /QUARI/ContentMgmt/Cluster/Device/detect/%s/result";
inline constexpr const char* kDetectDelete = "DELETE /QUARI/ContentMgmt/Cluster/Device/detect/%s";
inline constexpr const char* kSchemaPath = "/ver20/XMLSchema";

// One device's line of a progress query.
inline constexpr const char* kProgress = ":进度:";
// A label that ends in a colon needs its value written after it.
inline constexpr const char* kCpuFrequency = "cpu频率状态:";
// A complete finding: the three closing spaces separate it from the next one on the same line.
inline constexpr const char* kCpuTest = "cpu测试状态:异常   ";
inline constexpr const char* kCpuLink = "cpu连接状态:异常   ";
inline constexpr const char* kSystemCardLink = "系统卡处于闪断状态   ";
inline constexpr const char* kHba = "HBA卡处于闪断状态   ";
inline constexpr const char* kFactoryCheck = "工厂检测状态异常   ";
inline constexpr const char* kDiskVersion = "与硬盘类型不匹配   ";
inline constexpr const char* kDoubleController = "双控两侧版本不一致   ";
inline constexpr const char* kImageInformation = "与镜像中信息不匹配   ";
inline constexpr const char* kSasAddress = "SAS地址烧录状态异常   ";
inline constexpr const char* kHealth = "健康状态(百分比):";
inline constexpr const char* kRemapSectors = "重映射扇区数:";
inline constexpr const char* kIsBad = "磁盘为坏盘   ";
inline constexpr const char* kIsDanger = "磁盘存在隐患   ";
inline constexpr const char* kIsLinkError = "磁盘链路错误   ";
inline constexpr const char* kIsError = "磁盘错误   ";
inline constexpr const char* kIsNcqError = "*NCQ错误   ";
inline constexpr const char* kIsRateMismatch = "磁盘速率不匹配   ";
// The same three spaces for findings built from a label and a value, such as kHealth or
// kRemapSectors.
inline constexpr const char* kFindingEnd = "   ";
// Ends its line with "\n" alone, unlike the scan's log texts, which use "\r\n".
inline constexpr const char* kSound = "正常\n";
// A reply that filled the whole reply buffer may have lost its end, and with it findings.
inline constexpr const char* kReplyCut = "应答不完整,结果不可信   ";

}  // namespace scan_texts
