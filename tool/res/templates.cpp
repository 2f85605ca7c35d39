#include "res/templates.h"

#include <cstdlib>

#include "res/ids.h"

namespace res {

namespace {

using ui::ControlKind;
using ui::kNoId;

constexpr std::uint32_t kMainStyle =
    ui::kDlgSysMenu | ui::kDlgMinimizeBox | ui::kDlgModalFrame | ui::kDlgAppWindow | ui::kDlgResizable;
constexpr std::uint32_t kRunText = ui::kStyleRunText;

// How controls follow a window's extra room: fixed to the right or the foot, or growing.
constexpr ui::Grow kRight{.moveX = 100};
constexpr ui::Grow kFoot{.moveY = 100};
constexpr ui::Grow kCorner{.moveX = 100, .moveY = 100};
constexpr ui::Grow kWide{.sizeX = 100};
constexpr ui::Grow kAll{.sizeX = 100, .sizeY = 100};
// Shared by the about box, the device dialog and the IP-range dialog. Like kMainStyle it names no
// sizing border, which suits tables that give each control one fixed place.
constexpr std::uint32_t kBoxStyle = ui::kDlgSysMenu | ui::kDlgModalFrame;

constexpr ui::ControlTemplate kMainControls[] = {
    {IDC_BTN_MANUAL_ADD, ControlKind::PushButton, "Manual Add", 37, 13, 46, 16, true, ui::kStyleDefault},
    {IDC_BTN_DELETE, ControlKind::PushButton, "Delete", 126, 13, 46, 16, true, ui::kStyleNone},
    // The list ends above the buttons at its foot, so its last row and scroll bar stay in view.
    {IDC_BTN_AUTO_DETECT, ControlKind::PushButton, "Auto Detect", 24, 343, 50, 16, true, ui::kStyleNone, kFoot},
    {IDC_TAB_PAGES, ControlKind::Tab, "", 216, 17, 384, 342, true, ui::kStyleNone,
     {.moveX = 25, .sizeX = 75, .sizeY = 100}},
    {IDC_LIST_DEVICE, ControlKind::ListView, "", 13, 37, 195, 302, true, ui::kStyleReport | ui::kStyleBorder,
     {.sizeX = 25, .sizeY = 100}},
    {IDC_BTN_SAVE_LIST, ControlKind::PushButton, "Save List", 85, 343, 50, 16, true, ui::kStyleNone,
     {.moveX = 12, .moveY = 100}},
    {IDC_BTN_IMPORT_DEVICE, ControlKind::PushButton, "Import Device", 146, 343, 50, 16, true, ui::kStyleNone,
     {.moveX = 25, .moveY = 100}},
    // The version text sits below the box's top line, with room for a longer version.
    {IDC_GROUP_VERSION, ControlKind::GroupBox, "Version", 520, 0, 80, 16, true, ui::kStyleNone, kRight},
    {IDC_STATIC_VERSION, ControlKind::Static, "", 555, 6, 44, 9, true, ui::kStyleNone, kRight},
    {kNoId, ControlKind::Static, " ", 295, 1, 195, 8, true, ui::kStyleCentre, {.moveX = 50}},
};

constexpr ui::ControlTemplate kAddIpControls[] = {
    {ui::IDOK, ControlKind::PushButton, "OK", 81, 99, 50, 14, true, ui::kStyleDefault},
    {ui::IDCANCEL, ControlKind::PushButton, "Cancel", 175, 99, 50, 14, true, ui::kStyleNone},
    {IDC_EDIT_IP, ControlKind::Edit, "", 107, 16, 130, 16, true, ui::kStyleAutoHScroll},
    {IDC_EDIT_USER, ControlKind::Edit, "", 105, 48, 130, 16, true, ui::kStyleAutoHScroll},
    {IDC_EDIT_PASSWORD, ControlKind::Edit, "", 106, 74, 130, 16, true, ui::kStylePassword | ui::kStyleAutoHScroll},
    {IDC_EDIT_PORT, ControlKind::Edit, "", 131, 58, 130, 16, false, ui::kStyleAutoHScroll},
    {kNoId, ControlKind::Static, "IP Address", 46, 18, 47, 16, true, ui::kStyleNone},
    {kNoId, ControlKind::Static, "User", 56, 50, 16, 8, true, ui::kStyleNone},
    {kNoId, ControlKind::Static, "PassWD", 53, 75, 30, 10, true, ui::kStyleNone},
    {kNoId, ControlKind::Static, "Port", 7, 61, 26, 10, false, ui::kStyleNone},
    {IDC_RADIO_QMB23X, ControlKind::RadioButton, "QMB23X", 110, 38, 50, 10, false, ui::kStyleNone},
    {IDC_RADIO_QMB31X, ControlKind::RadioButton, "QMB31X", 166, 38, 45, 10, false, ui::kStyleNone},
    {kNoId, ControlKind::Static, "系统版本", 48, 38, 33, 8, false, ui::kStyleNone},
};

// OK is the only button. It ends at x 113 + 50 = 163 and y 41 + 14 = 55, which leaves 7 units to
// the box's size of 170 by 62. Both texts carry kNoId, so they cannot be told apart by id and are
// fixed here.
constexpr ui::ControlTemplate kAboutControls[] = {
    {kNoId, ControlKind::Static, "Tessaly", 42, 14, 114, 8, true, ui::kStyleNone},
    {kNoId, ControlKind::Static, "Keldos 存储设备维护工具", 42, 26, 114, 8, true, ui::kStyleNone},
    {ui::IDOK, ControlKind::PushButton, "确定", 113, 41, 50, 14, true, ui::kStyleDefault},
};

// Each page is a child window of the main window's tab control.
constexpr std::uint32_t kPageStyle = ui::kDlgChild;

constexpr ui::ControlTemplate kPatchUpControls[] = {
    {IDC_PATCH_DIR, ControlKind::Edit, "", 7, 9, 300, 14, true, ui::kStyleReadOnly | ui::kStyleAutoHScroll, kWide},
    {IDC_BTN_PATCH_DIR, ControlKind::PushButton, "Upgrade Patch Directory", 315, 8, 118, 16, true, ui::kStyleNone,
     kRight},
    {IDC_LIST_PACKAGES, ControlKind::CheckListBox, "", 7, 29, 426, 112, true, ui::kStyleBorder,
     {.sizeX = 100, .sizeY = 40}},
    {IDC_CHECK_SELECT_ALL, ControlKind::CheckBox, "Select All", 7, 146, 60, 10, true, ui::kStyleNone, {.moveY = 40}},
    {IDC_CHECK_RESTART, ControlKind::CheckBox, "Restart", 75, 146, 60, 10, true, ui::kStyleNone, {.moveY = 40}},
    {IDC_BTN_UPGRADE, ControlKind::PushButton, "Upgrade Storage", 353, 143, 80, 16, true, ui::kStyleNone,
     {.moveX = 100, .moveY = 40}},
    {IDC_PATCH_STATUS, ControlKind::Edit, "", 7, 164, 426, 14, true, ui::kStyleReadOnly | ui::kStyleAutoHScroll,
     {.moveY = 40, .sizeX = 100}},
    {IDC_PATCH_LOG, ControlKind::Edit, "", 7, 182, 426, 140, true,
     ui::kStyleReadOnly | ui::kStyleMultiLine | ui::kStyleVScroll, {.moveY = 40, .sizeX = 100, .sizeY = 60}},
};

constexpr ui::ControlTemplate kLogDownControls[] = {
    {IDC_DOWN_DIR, ControlKind::Edit, "", 7, 9, 282, 14, true, ui::kStyleAutoHScroll, kWide},
    {IDC_BTN_CHOOSE_DOWN_DIR, ControlKind::PushButton, "选择下载目录", 295, 8, 66, 16, true, ui::kStyleNone, kRight},
    {IDC_BTN_START_DOWNLOAD, ControlKind::PushButton, "开始下载", 295, 30, 66, 16, true, ui::kStyleNone, kRight},
    {kNoId, ControlKind::Static, "下载总进度", 7, 34, 44, 9, true, ui::kStyleNone},
    {IDC_PROGRESS_DOWN, ControlKind::Progress, "", 54, 32, 235, 12, true, ui::kStyleNone, kWide},
    {IDC_DOWN_UNUSED, ControlKind::Static, "", 7, 50, 354, 8, true, ui::kStyleNone, kWide},
    {IDC_DOWN_STATUS, ControlKind::Static, "", 7, 60, 354, 64, true, kRunText, {.sizeX = 100, .sizeY = 30}},
    {IDC_DOWN_LOG, ControlKind::Static, "", 7, 128, 354, 172, true, kRunText, {.moveY = 30, .sizeX = 100, .sizeY = 70}},
};

constexpr ui::ControlTemplate kFileAnalysisControls[] = {
    {IDC_LOG_DIR, ControlKind::Edit, "", 7, 9, 300, 14, true, ui::kStyleAutoHScroll, kWide},
    {IDC_BTN_CHOOSE_LOG_DIR, ControlKind::PushButton, "选择日志", 315, 8, 60, 16, true, ui::kStyleNone, kRight},
    {IDC_LIST_LOGS, ControlKind::CheckListBox, "", 7, 29, 426, 148, true, ui::kStyleBorder | ui::kStyleVScroll,
     {.sizeX = 100, .sizeY = 50}},
    {IDC_CHECK_SELECT_ALL_LOGS, ControlKind::CheckBox, "全选", 7, 184, 40, 10, true, ui::kStyleNone, {.moveY = 50}},
    {IDC_BTN_CLEAR_LOGS, ControlKind::PushButton, "清空", 55, 181, 50, 16, true, ui::kStyleNone, {.moveY = 50}},
    {IDC_BTN_START_ANALYSE, ControlKind::PushButton, "开始分析", 383, 181, 50, 16, true, ui::kStyleNone,
     {.moveX = 100, .moveY = 50}},
    {IDC_ANALYSE_STATUS, ControlKind::Edit, "", 7, 201, 426, 14, true, ui::kStyleReadOnly | ui::kStyleAutoHScroll,
     {.moveY = 50, .sizeX = 100}},
    {IDC_ANALYSE_RESULT, ControlKind::Edit, "", 7, 219, 426, 103, true,
     ui::kStyleReadOnly | ui::kStyleMultiLine | ui::kStyleVScroll, {.moveY = 50, .sizeX = 100, .sizeY = 50}},
    // Shown: the summary run that writes Dirode_Result.csv has no other way in.
    {IDC_BTN_START_SUMMARY, ControlKind::PushButton, "设备摘要", 327, 181, 50, 16, true, ui::kStyleNone,
     {.moveX = 100, .moveY = 50}},
    {IDC_SUMMARY_STATUS, ControlKind::Edit, "", 113, 183, 208, 14, true, ui::kStyleReadOnly | ui::kStyleAutoHScroll,
     {.moveY = 50, .sizeX = 100}},
};

constexpr ui::ControlTemplate kProductPageControls[] = {
    {IDC_DOC_HINT, ControlKind::Static, "常见问题排查方法，双击文件名查看", 7, 7, 280, 10, true, ui::kStyleNone},
    {IDC_LIST_DOC, ControlKind::ListView, "", 7, 20, 354, 280, true, ui::kStyleReport | ui::kStyleBorder, kAll},
    {IDC_BTN_SAVE_RECORD, ControlKind::PushButton, "升级记录保存", 295, 3, 66, 14, false, ui::kStyleNone, kRight},
};

constexpr ui::ControlTemplate kDevScanControls[] = {
    {kNoId, ControlKind::GroupBox, "设备扫描", 15, 15, 405, 56, true, ui::kStyleNone, kWide},
    {IDC_BTN_QUICK_SCAN, ControlKind::PushButton, "快速扫描", 20, 26, 65, 17, true, ui::kStyleNone},
    {IDC_BTN_FULL_SCAN, ControlKind::PushButton, "全面扫描", 20, 49, 65, 17, true, ui::kStyleNone},
    {kNoId, ControlKind::Static,
     "注意：启动扫描会对磁盘、录像丢帧、存储和前端的网络连接等实时的状态进行扫描;\r\n"
     "            扫描结果随维护日志下载到本地并在日志分析报告体现出来",
     103, 26, 307, 24, true, ui::kStyleNone},
    {IDC_SCAN_TIMES, ControlKind::Static, "扫描是并发的,快速扫描大约需要您6分钟时间,全面扫描约16分钟", 127, 54, 276, 14,
     true, ui::kStyleNone},
    {kNoId, ControlKind::GroupBox, "新品检测", 16, 76, 405, 96, true, ui::kStyleNone, kWide},
    {IDC_BTN_LONG_DETECT, ControlKind::PushButton, "长连接检测", 20, 87, 65, 17, true, ui::kStyleNone},
    {IDC_BTN_SHORT_DETECT, ControlKind::PushButton, "短连接检测", 20, 108, 66, 17, true, ui::kStyleNone},
    {IDC_BTN_QUERY_DETECT, ControlKind::PushButton, "进度查询", 20, 129, 65, 17, true, ui::kStyleNone},
    {IDC_BTN_STOP_DETECT, ControlKind::PushButton, "停止检测", 20, 149, 65, 17, true, ui::kStyleNone},
    {kNoId, ControlKind::Static,
     "注意：新品检测特指对到货现场准备实施的存储设备进行全面检测，核实设备的各部"
     "              件情况，此项功能只适用于QMB316及以上版本",
     101, 89, 299, 22, true, ui::kStyleNone},
    // The status line serves the scan and the detection alike and shows the scan's summary too:
    // it stands below both boxes, above the log.
    {IDC_SCAN_STATUS, ControlKind::Static, "", 20, 176, 400, 24, true, kRunText, kWide},
    {IDC_SCAN_LOG, ControlKind::Static, "", 20, 204, 400, 88, true, kRunText, kAll},
};

// Discovered-devices page: the device list above, device information and self check below.
constexpr ui::ControlTemplate kDeviceConfigControls[] = {
    {IDC_LIST_RAW_DEVICES, ControlKind::ListView, "", 7, 7, 418, 140, true, ui::kStyleReport | ui::kStyleBorder, kAll},
    {IDC_CFG_GROUP_DEVICE, ControlKind::GroupBox, "设备信息", 7, 152, 208, 114, true, ui::kStyleNone, kFoot},
    {1061, ControlKind::Static, "序列号", 14, 166, 40, 8, true, ui::kStyleNone, kFoot},
    {1062, ControlKind::Static, "软件版本", 14, 182, 40, 8, true, ui::kStyleNone, kFoot},
    {1063, ControlKind::Static, "MAC地址", 14, 198, 40, 8, true, ui::kStyleNone, kFoot},
    {IDC_CFG_SERIAL, ControlKind::Edit, "", 60, 164, 148, 12, true, ui::kStyleAutoHScroll | ui::kStyleReadOnly, kFoot},
    {IDC_CFG_VERSION, ControlKind::Edit, "", 60, 180, 148, 12, true, ui::kStyleAutoHScroll | ui::kStyleReadOnly, kFoot},
    {IDC_CFG_MAC, ControlKind::Edit, "", 60, 196, 148, 12, true, ui::kStyleAutoHScroll | ui::kStyleReadOnly, kFoot},
    {1066, ControlKind::Static, "*IP地址", 14, 214, 40, 8, true, ui::kStyleNone, kFoot},
    {1067, ControlKind::Static, "*子网掩码", 14, 230, 40, 8, true, ui::kStyleNone, kFoot},
    {1068, ControlKind::Static, "*网关", 14, 246, 40, 8, true, ui::kStyleNone, kFoot},
    {IDC_CFG_IP, ControlKind::IpAddress, "", 60, 212, 100, 13, true, ui::kStyleNone, kFoot},
    {IDC_CFG_MASK, ControlKind::IpAddress, "", 60, 228, 100, 13, true, ui::kStyleNone, kFoot},
    {IDC_CFG_GATEWAY, ControlKind::IpAddress, "", 60, 244, 100, 13, true, ui::kStyleNone, kFoot},
    {IDC_BTN_AUTO_CONFIG_IP, ControlKind::PushButton, "自动配置IP", 7, 288, 60, 16, true, ui::kStyleNone, kFoot},
    {IDC_BTN_MANUAL_CONFIG_IP, ControlKind::PushButton, "手动配置IP", 75, 288, 60, 16, true, ui::kStyleNone, kFoot},
    {IDC_BTN_LOCATE, ControlKind::PushButton, "定位", 143, 288, 60, 16, true, ui::kStyleNone, kFoot},
    {IDC_CFG_GROUP_CHECK, ControlKind::GroupBox, "设备自检", 222, 152, 203, 130, true, ui::kStyleNone, kFoot},
    {1076, ControlKind::Static, "自检进度", 229, 166, 40, 8, true, ui::kStyleNone, kFoot},
    {1077, ControlKind::Static, "硬盘数", 229, 182, 40, 8, true, ui::kStyleNone, kFoot},
    {1078, ControlKind::Static, "温度", 229, 198, 40, 8, true, ui::kStyleNone, kFoot},
    {1079, ControlKind::Static, "风扇", 229, 214, 40, 8, true, ui::kStyleNone, kFoot},
    {1080, ControlKind::Static, "网口", 229, 230, 40, 8, true, ui::kStyleNone, kFoot},
    {1081, ControlKind::Static, "内存", 229, 246, 40, 8, true, ui::kStyleNone, kFoot},
    {1082, ControlKind::Static, "电源", 229, 262, 40, 8, true, ui::kStyleNone, kFoot},
    {IDC_CFG_PROGRESS, ControlKind::Progress, "", 270, 165, 148, 10, true, ui::kStyleNone, kFoot},
    {IDC_CFG_DISKS, ControlKind::Edit, "", 270, 180, 76, 12, true, ui::kStyleAutoHScroll | ui::kStyleReadOnly, kFoot},
    {IDC_BTN_LOCATE_BAD_DISK, ControlKind::PushButton, "异常盘定位", 352, 179, 64, 14, true, ui::kStyleNone, kFoot},
    {IDC_CFG_TEMPERATURE, ControlKind::Edit, "", 270, 196, 148, 12, true, ui::kStyleAutoHScroll | ui::kStyleReadOnly,
     kFoot},
    {IDC_CFG_FAN, ControlKind::Edit, "", 270, 212, 148, 12, true, ui::kStyleAutoHScroll | ui::kStyleReadOnly, kFoot},
    {IDC_CFG_PORTS, ControlKind::Edit, "", 270, 228, 148, 12, true, ui::kStyleAutoHScroll | ui::kStyleReadOnly, kFoot},
    {IDC_CFG_MEMORY, ControlKind::Edit, "", 270, 244, 148, 12, true, ui::kStyleAutoHScroll | ui::kStyleReadOnly, kFoot},
    {IDC_CFG_POWER, ControlKind::Edit, "", 270, 260, 148, 12, true, ui::kStyleAutoHScroll | ui::kStyleReadOnly, kFoot},
    {IDC_BTN_RESCAN, ControlKind::PushButton, "重新扫描", 361, 288, 64, 16, true, ui::kStyleNone, kCorner},
    {IDC_CFG_SAVE_RECORD, ControlKind::PushButton, "升级记录保存", 290, 288, 66, 16, false, ui::kStyleNone, kCorner},
};

// IP-range dialog.
constexpr ui::ControlTemplate kSetIpGroupControls[] = {
    {1099, ControlKind::Static, "*IP段", 7, 10, 30, 8, true, ui::kStyleNone},
    {IDC_RANGE_START, ControlKind::IpAddress, "", 40, 8, 100, 13, true, ui::kStyleNone},
    {1102, ControlKind::Static, "--", 145, 10, 10, 8, true, ui::kStyleNone},
    {IDC_RANGE_END, ControlKind::IpAddress, "", 158, 8, 100, 13, true, ui::kStyleNone},
    {1100, ControlKind::Static, "*掩码", 7, 28, 30, 8, true, ui::kStyleNone},
    {IDC_RANGE_MASK, ControlKind::IpAddress, "", 40, 26, 100, 13, true, ui::kStyleNone},
    {1101, ControlKind::Static, "*网关", 7, 46, 30, 8, true, ui::kStyleNone},
    {IDC_RANGE_GATEWAY, ControlKind::IpAddress, "", 40, 44, 100, 13, true, ui::kStyleNone},
    {IDC_BTN_FIND_FREE, ControlKind::PushButton, "IP检测", 158, 43, 60, 15, true, ui::kStyleNone},
    {IDC_LIST_RANGE, ControlKind::ListView, "", 7, 64, 262, 120, true, ui::kStyleReport | ui::kStyleBorder},
    {ui::IDOK, ControlKind::PushButton, "确定", 80, 192, 50, 14, true, ui::kStyleDefault},
    {ui::IDCANCEL, ControlKind::PushButton, "取消", 146, 192, 50, 14, true, ui::kStyleNone},
};

constexpr ui::ControlTemplate kBaseUpControls[] = {
    {IDC_BTN_BASE_REFRESH, ControlKind::PushButton, "列表刷新", 7, 7, 50, 14, true, ui::kStyleNone},
    {IDC_CHECK_BASE_ALL, ControlKind::CheckBox, "全选", 64, 9, 36, 10, true, ui::kStyleNone},
    {IDC_BASE_WARNING, ControlKind::Static,
     "基线升级会停止当前业务，建议先进行扫描和日志分析后判断是否进行升级\r\nNAS/SAN设备升级需要停止相关业务", 108, 5,
     322, 20, true, ui::kStyleNone, kWide},
    // Laid out to the tab's width: the start button sits inside the "升级到" box.
    {IDC_LIST_BASE_DEVICES, ControlKind::ListView, "", 7, 28, 423, 170, true, ui::kStyleReport | ui::kStyleBorder,
     {.sizeX = 100, .sizeY = 60}},
    {IDC_GROUP_BASE_TARGET, ControlKind::GroupBox, "升级到", 7, 202, 423, 34, true, ui::kStyleNone,
     {.moveY = 60, .sizeX = 100}},
    {kNoId, ControlKind::Static, "系统版本", 15, 217, 34, 8, true, ui::kStyleNone, {.moveY = 60}},
    {IDC_COMBO_BASE_SYSTEM, ControlKind::ComboBox, "", 52, 214, 120, 100, true, ui::kStyleNone, {.moveY = 60}},
    {kNoId, ControlKind::Static, "业务类型", 185, 217, 34, 8, true, ui::kStyleNone, {.moveY = 60}},
    {IDC_COMBO_BASE_SERVICE, ControlKind::ComboBox, "", 222, 214, 120, 100, true, ui::kStyleNone, {.moveY = 60}},
    {IDC_BTN_BASE_START, ControlKind::PushButton, "开始升级", 360, 213, 60, 16, true, ui::kStyleNone,
     {.moveX = 100, .moveY = 60}},
    {IDC_BASE_STATUS, ControlKind::Static, "", 7, 242, 423, 12, true, kRunText, {.moveY = 60, .sizeX = 100}},
    {IDC_BASE_LOG, ControlKind::Static, "", 7, 258, 423, 82, true, kRunText, {.moveY = 60, .sizeX = 100, .sizeY = 40}},
};

constexpr ui::DialogTemplate kTemplates[] = {
    {IDD_ABOUTBOX, "关于 Tessaly", "MS Shell Dlg", 8, 170, 62, kBoxStyle, kAboutControls},
    {IDD_TESSALY_DIALOG, "Tessaly", "MS Shell Dlg", 9, 607, 367, kMainStyle, kMainControls},
    {IDD_ADDIP, "Add", "MS Shell Dlg", 8, 287, 126, kBoxStyle, kAddIpControls},
    {IDD_LOGDOWN, "", "MS Shell Dlg", 9, 368, 307, kPageStyle, kLogDownControls},
    {IDD_FILEANALYSIS, "", "MS Shell Dlg", 8, 440, 329, kPageStyle, kFileAnalysisControls},
    {IDD_DEVSCAN, "", "MS Shell Dlg", 8, 428, 302, kPageStyle, kDevScanControls},
    {IDD_BASEUP, "", "MS Shell Dlg", 8, 437, 346, kPageStyle, kBaseUpControls},
    {IDD_PATCHUP, "", "MS Shell Dlg", 8, 440, 329, kPageStyle, kPatchUpControls},
    {IDD_PRODUCTPAGE, "", "MS Shell Dlg", 9, 368, 307, kPageStyle, kProductPageControls},
    {IDD_DEVICECONFIG, "", "MS Shell Dlg", 8, 445, 348, kPageStyle, kDeviceConfigControls},
    {IDD_SETIPGROUP, "自动配置", "MS Shell Dlg", 8, 276, 215, kBoxStyle, kSetIpGroupControls},
};

}  // namespace

// For callers that can cope with an id that has no template. The id 101, for example, matches no
// row and gives null.
const ui::DialogTemplate* FindTemplate(int id) {
  for (const ui::DialogTemplate& t : kTemplates) {
    // The loop variable is a reference, so &t is the address of the row in kTemplates. With a copy
    // instead, the returned pointer would dangle as soon as the loop moved on.
    if (t.id == id) return &t;
  }
  return nullptr;
}

// For ids that are known to have a row. It returns a reference, so callers have no null to test.
const ui::DialogTemplate& Template(int id) {
  const ui::DialogTemplate* found = FindTemplate(id);
  // std::abort also acts in builds where NDEBUG removes assertions, so the dereference below is
  // never reached with a null pointer.
  if (!found) std::abort();  // a missing template is a build fault, not a run-time case
  return *found;
}

}  // namespace res
