// A dialog template as data: the window and its controls, in dialog units.
#pragma once

#include <cstdint>
#include <span>

namespace ui {

enum class ControlKind {
  PushButton,
  GroupBox,
  Static,
  Edit,
  ListView,
  Tab,
  CheckListBox,
  IpAddress,
  Progress,
  ComboBox,
  RadioButton,
  CheckBox,
};

// Style bits a template may carry on a control.
enum ControlStyle : std::uint32_t {
  kStyleNone = 0,
  kStyleDefault = 1u << 0,     // the default push button (Enter presses it)
  kStylePassword = 1u << 1,    // edit shows password characters
  kStyleAutoHScroll = 1u << 2,
  kStyleCentre = 1u << 3,      // static text centred
  kStyleBorder = 1u << 4,
  kStyleReport = 1u << 5,      // list view in report mode
  kStyleReadOnly = 1u << 6,
  kStyleMultiLine = 1u << 7,   // edit of many lines: a text box
  kStyleDisabled = 1u << 8,
  kStyleAutoVScroll = 1u << 9,  // multi-line edit scrolls down as lines are typed past its foot
  kStyleVScroll = 1u << 10,     // vertical scroll bar
  // A static that shows a run's log, status or summary: it scrolls when its text is longer than
  // it is, its text can be selected and copied, and it follows the end while shown at the end.
  kStyleRunText = 1u << 11,
};

// Window style bits of a dialog template.
enum DialogStyle : std::uint32_t {
  kDlgNone = 0,
  kDlgSysMenu = 1u << 0,
  kDlgMinimizeBox = 1u << 1,
  kDlgModalFrame = 1u << 2,
  kDlgAppWindow = 1u << 3,  // shown in the task bar
  kDlgChild = 1u << 4,      // a page living inside another window
  kDlgResizable = 1u << 5,  // can be resized and maximised, never below its template's size
};

inline constexpr int kNoId = -1;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// How a control follows the extra width and height its window gets beyond the template's
// size, in percent of that extra: moved right or down, made wider or taller.
struct Grow {
  std::uint8_t moveX = 0;
  std::uint8_t moveY = 0;
  std::uint8_t sizeX = 0;
  std::uint8_t sizeY = 0;
};

struct ControlTemplate {
  int id;
  ControlKind kind;
  const char* text;  // UTF-8
  int x, y, width, height;  // a combo box's height is that of its dropped list
  bool visible;
  std::uint32_t style;
  Grow grow = {};
};

struct DialogTemplate {
  int id;
  const char* caption;  // UTF-8
  const char* font;
  int pointSize;
  int width, height;
  std::uint32_t style;
  std::span<const ControlTemplate> controls;
};

}  // namespace ui
