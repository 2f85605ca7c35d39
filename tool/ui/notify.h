// A notification from a control to its dialog, and the message-map table that routes it.
#pragma once

#include <QColor>
#include <QPoint>
#include <functional>

namespace ui {

enum class Notify {
  Click,       // button click, or a click in a list
  DblClk,
  RClick,
  SelChange,   // tab or combo selection changed
  Change,      // edit text changed by the user
  CustomDraw,  // a list asks for the colours of one cell
  Command,     // menu command
  SysCommand,  // window-menu command
};

// Hit flags of a list click.
enum HitFlags : unsigned {
  kHitNowhere = 0,
  kHitOnItemIcon = 0x2,
  kHitOnItemLabel = 0x4,
  kHitOnItemStateIcon = 0x8,
};

// Custom-draw stages and answers.
enum DrawStage : int { kPrePaint = 1, kItemPrePaint = 0x10001, kSubItemPrePaint = 0x30001 };
enum DrawAnswer : long { kDoDefault = 0, kNotifySubItemDraw = 0x20 };

struct CNotify {
  Notify code = Notify::Click;
  int id = -1;
  int item = -1;
  int subItem = 0;
  unsigned hitFlags = kHitNowhere;
  QPoint pos;
  int stage = 0;
  QColor textColour;
  QColor backColour;
  long result = 0;
};

template <class T>
struct MapEntry {
  Notify code;
  int id;  // control or command id
  void (T::*handler)(CNotify&);
};

}  // namespace ui
