// Resource ids of the program: templates, controls, commands and strings.
#pragma once

namespace res {

// Dialog templates.
inline constexpr int IDD_ABOUTBOX = 100;
// Each IDD_ id needs a row in kTemplates of templates.cpp; without one FindTemplate returns null
// and Template ends the program.
inline constexpr int IDD_TESSALY_DIALOG = 102;
inline constexpr int IDD_LOGDOWN = 129;
inline constexpr int IDD_FILEANALYSIS = 130;
inline constexpr int IDD_ADDIP = 132;
inline constexpr int IDD_DEVSCAN = 135;
inline constexpr int IDD_BASEUP = 136;
inline constexpr int IDD_PATCHUP = 138;
inline constexpr int IDD_PRODUCTPAGE = 139;
inline constexpr int IDD_DEVICECONFIG = 140;
inline constexpr int IDD_SETIPGROUP = 146;

// Main window.
inline constexpr int IDC_BTN_MANUAL_ADD = 3;
// In Win32 the values 1 and 2 just below are IDOK and IDCANCEL, so they must stay free for those.
inline constexpr int IDC_BTN_DELETE = 4;
inline constexpr int IDC_BTN_AUTO_DETECT = 1001;
inline constexpr int IDC_TAB_PAGES = 1002;
// 1003 and 1004 are also the two buttons of the log-download page. Control ids are unique only
// within one template, so a control has to be looked up through the window that owns it, not by
// its number alone.
inline constexpr int IDC_BTN_SAVE_LIST = 1003;
inline constexpr int IDC_BTN_IMPORT_DEVICE = 1004;
// 1014 is also IDC_SUMMARY_STATUS on the log-analysis page.
inline constexpr int IDC_LIST_DEVICE = 1014;
inline constexpr int IDC_GROUP_VERSION = 1058;
inline constexpr int IDC_STATIC_VERSION = 1059;

// Device dialog.
inline constexpr int IDC_EDIT_PASSWORD = 1010;
// This dialog's edits, 1010, 1011, 1012 and 1015, share their numbers with the log-analysis page's
// status, directory, directory button and clear button.
inline constexpr int IDC_EDIT_PORT = 1011;
inline constexpr int IDC_EDIT_USER = 1012;
inline constexpr int IDC_EDIT_IP = 1015;
// The two radio ids are consecutive, so a first-to-last range covers exactly this pair.
inline constexpr int IDC_RADIO_QMB23X = 1119;
inline constexpr int IDC_RADIO_QMB31X = 1120;

// Patch-upgrade page.
inline constexpr int IDC_PATCH_DIR = 1044;
inline constexpr int IDC_BTN_PATCH_DIR = 1045;
inline constexpr int IDC_LIST_PACKAGES = 1046;
inline constexpr int IDC_CHECK_SELECT_ALL = 1047;
inline constexpr int IDC_BTN_UPGRADE = 1048;
inline constexpr int IDC_PATCH_LOG = 1049;
inline constexpr int IDC_PATCH_STATUS = 1050;
// 1053 is also IDC_LIST_DOC on the documents page.
inline constexpr int IDC_CHECK_RESTART = 1053;

// Baseline-upgrade page.
inline constexpr int IDC_LIST_BASE_DEVICES = 1007;
inline constexpr int IDC_BTN_BASE_START = 1026;
inline constexpr int IDC_BASE_STATUS = 1027;
inline constexpr int IDC_BASE_WARNING = 1029;
inline constexpr int IDC_CHECK_BASE_ALL = 1030;
inline constexpr int IDC_GROUP_BASE_TARGET = 1031;
inline constexpr int IDC_BTN_BASE_REFRESH = 1038;
inline constexpr int IDC_BASE_LOG = 1039;
inline constexpr int IDC_COMBO_BASE_SYSTEM = 1108;
inline constexpr int IDC_COMBO_BASE_SERVICE = 1110;
// No row of kBaseUpControls carries this id, so the control does not come from the page's
// template. The value equals IDS_ABOUTBOX, which is a string id and not a control.
inline constexpr int IDC_BASE_CELL_EDIT = 101;

// Log-download page.
inline constexpr int IDC_BTN_CHOOSE_DOWN_DIR = 1003;
inline constexpr int IDC_BTN_START_DOWNLOAD = 1004;
inline constexpr int IDC_DOWN_DIR = 1005;
inline constexpr int IDC_PROGRESS_DOWN = 1006;
// Belongs to an empty static in kLogDownControls, 8 units high between the progress bar and the
// status text; the id and that row can only be removed together.
inline constexpr int IDC_DOWN_UNUSED = 1016;
inline constexpr int IDC_DOWN_LOG = 1042;
inline constexpr int IDC_DOWN_STATUS = 1043;

// Log-analysis page.
inline constexpr int IDC_LIST_LOGS = 1007;
// 1007 and 1008 occur again as the baseline page's device list and the discovered-devices page's
// serial number.
inline constexpr int IDC_ANALYSE_RESULT = 1008;
inline constexpr int IDC_BTN_START_ANALYSE = 1009;
inline constexpr int IDC_ANALYSE_STATUS = 1010;
inline constexpr int IDC_LOG_DIR = 1011;
inline constexpr int IDC_BTN_CHOOSE_LOG_DIR = 1012;
inline constexpr int IDC_BTN_START_SUMMARY = 1013;
inline constexpr int IDC_SUMMARY_STATUS = 1014;
inline constexpr int IDC_BTN_CLEAR_LOGS = 1015;
inline constexpr int IDC_CHECK_SELECT_ALL_LOGS = 1017;

// Documents page.
inline constexpr int IDC_BTN_SAVE_RECORD = 1040;
inline constexpr int IDC_LIST_DOC = 1053;
inline constexpr int IDC_DOC_HINT = 1054;

// Scan and detection page.
inline constexpr int IDC_BTN_QUICK_SCAN = 1022;
inline constexpr int IDC_BTN_FULL_SCAN = 1023;
inline constexpr int IDC_SCAN_STATUS = 1024;
inline constexpr int IDC_SCAN_LOG = 1025;
inline constexpr int IDC_SCAN_TIMES = 1056;
inline constexpr int IDC_BTN_LONG_DETECT = 1121;
inline constexpr int IDC_BTN_QUERY_DETECT = 1122;
inline constexpr int IDC_BTN_STOP_DETECT = 1124;
inline constexpr int IDC_BTN_SHORT_DETECT = 1125;

// Discovered-devices page.
inline constexpr int IDC_CFG_PROGRESS = 1006;
// 1006, 1008 and 1040 on this page are also used by the log-download, log-analysis and documents
// pages.
inline constexpr int IDC_CFG_SERIAL = 1008;
inline constexpr int IDC_CFG_SAVE_RECORD = 1040;
inline constexpr int IDC_CFG_GROUP_DEVICE = 1060;
// The gaps in this group are not free: kDeviceConfigControls uses 1061 to 1063, 1066 to 1068 and
// 1076 to 1082 as bare numbers for its labels.
inline constexpr int IDC_CFG_VERSION = 1064;
inline constexpr int IDC_CFG_MAC = 1065;
inline constexpr int IDC_CFG_IP = 1069;
inline constexpr int IDC_CFG_MASK = 1070;
inline constexpr int IDC_CFG_GATEWAY = 1071;
inline constexpr int IDC_BTN_AUTO_CONFIG_IP = 1072;
inline constexpr int IDC_BTN_MANUAL_CONFIG_IP = 1073;
inline constexpr int IDC_BTN_LOCATE = 1074;
inline constexpr int IDC_CFG_GROUP_CHECK = 1075;
inline constexpr int IDC_CFG_TEMPERATURE = 1083;
inline constexpr int IDC_CFG_FAN = 1084;
inline constexpr int IDC_CFG_PORTS = 1085;
inline constexpr int IDC_CFG_MEMORY = 1086;
inline constexpr int IDC_CFG_POWER = 1087;
inline constexpr int IDC_CFG_DISKS = 1088;
inline constexpr int IDC_BTN_LOCATE_BAD_DISK = 1089;
inline constexpr int IDC_BTN_RESCAN = 1090;
inline constexpr int IDC_LIST_RAW_DEVICES = 1091;

// IP-range dialog.
inline constexpr int IDC_LIST_RANGE = 1092;
inline constexpr int IDC_RANGE_START = 1095;
inline constexpr int IDC_RANGE_MASK = 1096;
inline constexpr int IDC_RANGE_GATEWAY = 1097;
inline constexpr int IDC_RANGE_END = 1098;
// 1099 to 1102 are taken by the labels in kSetIpGroupControls, again as bare numbers.
inline constexpr int IDC_BTN_FIND_FREE = 1103;

// Commands.
inline constexpr int IDM_ABOUTBOX = 0x10;
// The device commands start at 0x8003, well above the control and template ids in this header.
// They do not fit a signed 16-bit integer, so a narrower type would turn them negative.
inline constexpr int ID_DEVICE_LOGIN = 32771;
inline constexpr int ID_DEVICE_LOGOUT = 32772;
inline constexpr int ID_DEVICE_MODIFY = 32773;

// Other resources.
inline constexpr int IDR_MAINFRAME = 128;  // the program icon
inline constexpr int IDR_DEVICE_MENU = 133;
inline constexpr int IDS_ABOUTBOX = 101;

}  // namespace res
