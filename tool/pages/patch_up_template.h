// Dialog 138, the patch-upgrade page.
#pragma once

#include "ui/template.h"

inline constexpr int IDD_PATCHUP_PAGE = 138;
// Control ids must differ within the dialog, as each template row names its control by one of
// them.
inline constexpr int IDC_PATCH_DIR = 1044;
inline constexpr int IDC_BTN_PATCH_DIR = 1045;
inline constexpr int IDC_LIST_PACKAGES = 1046;
inline constexpr int IDC_CHECK_SELECT_ALL = 1047;
inline constexpr int IDC_BTN_UPGRADE = 1048;
inline constexpr int IDC_PATCH_LOG = 1049;
inline constexpr int IDC_PATCH_STATUS = 1050;
inline constexpr int IDC_CHECK_RESTART = 1053;

// The template has static storage, so the reference stays valid.
const ui::DialogTemplate& PatchUpTemplate();
