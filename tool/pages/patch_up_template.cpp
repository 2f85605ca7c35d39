/*
 * Holds the fixed layout of the patch-upgrade page as constant tables, which PatchUpTemplate hands
 * out by reference. The dialog entry refers to the control table, so a new control needs only a
 * row there and an id in the header.
 */
#include "pages/patch_up_template.h"

#include "pages/patch_up_texts.h"

namespace {

using ui::ControlKind;
namespace t = patch_texts;

// The rows share a right edge: 7 + 426, 315 + 118 and 353 + 80 all give 433, which leaves 7 of the
// 440 width.
constexpr ui::ControlTemplate kControls[] = {
    {IDC_PATCH_DIR, ControlKind::Edit, "", 7, 9, 300, 14, true, ui::kStyleReadOnly | ui::kStyleAutoHScroll},
    {IDC_BTN_PATCH_DIR, ControlKind::PushButton, t::kChooseFolderButton, 315, 8, 118, 16, true, ui::kStyleNone},
    {IDC_LIST_PACKAGES, ControlKind::CheckListBox, "", 7, 29, 426, 112, true, ui::kStyleBorder},
    {IDC_CHECK_SELECT_ALL, ControlKind::CheckBox, t::kSelectAll, 7, 146, 60, 10, true, ui::kStyleNone},
    {IDC_CHECK_RESTART, ControlKind::CheckBox, t::kRestart, 75, 146, 60, 10, true, ui::kStyleNone},
    {IDC_BTN_UPGRADE, ControlKind::PushButton, t::kStartButton, 353, 143, 80, 16, true, ui::kStyleNone},
    {IDC_PATCH_STATUS, ControlKind::Edit, "", 7, 164, 426, 14, true, ui::kStyleReadOnly | ui::kStyleAutoHScroll},
    {IDC_PATCH_LOG, ControlKind::Edit, "", 7, 182, 426, 140, true, ui::kStyleReadOnly | ui::kStyleMultiLine | ui::kStyleVScroll},
};

constexpr ui::DialogTemplate kTemplate{IDD_PATCHUP_PAGE, "", "MS Shell Dlg", 8, 440, 329, ui::kDlgChild, kControls};

}  // namespace

const ui::DialogTemplate& PatchUpTemplate() { return kTemplate; }
