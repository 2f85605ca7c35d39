// The framework's layout: controls that follow their window's extra room, one-line combo boxes,
// run texts that scroll and follow their end, pages that Escape and Enter never end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "ui/dialog.h"
#include "ui/dialog_units.h"
#include "ui/recording_services.h"
#include "ui/run_text.h"

namespace {

using ui::ControlKind;

// The last braces give the percentage of the window's extra width or height that a control moves
// or grows by. With 100 more pixels of width, 201 moves right by all 100 and 202 by 50, while 200
// widens by 100. 205 names no share.
constexpr ui::ControlTemplate kControls[] = {
    {200, ControlKind::ListView, "", 5, 5, 100, 60, true, ui::kStyleBorder, {.sizeX = 100, .sizeY = 100}},
    {201, ControlKind::PushButton, "Go", 110, 5, 40, 14, true, ui::kStyleDefault, {.moveX = 100}},
    {202, ControlKind::PushButton, "Half", 110, 70, 40, 14, true, ui::kStyleNone, {.moveX = 50, .moveY = 100}},
    {203, ControlKind::ComboBox, "", 5, 70, 80, 100, true, ui::kStyleNone, {.moveY = 100, .sizeX = 50}},
    {204, ControlKind::Static, "", 5, 90, 145, 20, true, ui::kStyleRunText, {.moveY = 100, .sizeX = 100}},
    {205, ControlKind::Edit, "", 5, 115, 145, 20, true, ui::kStyleMultiLine | ui::kStyleReadOnly | ui::kStyleVScroll},
};
constexpr ui::DialogTemplate kWindow = {901, "Grows", "MS Shell Dlg", 8, 160, 140,
                                        ui::kDlgSysMenu | ui::kDlgResizable, kControls};
constexpr ui::DialogTemplate kPage = {902, "", "MS Shell Dlg", 8, 160, 140, ui::kDlgChild, kControls};

// Handling one event can post others, such as a layout request after a resize, so a single pass
// could leave the geometry half updated. Tests call this before they read sizes or scroll
// positions.
void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST(Layout, ControlsFollowTheWindowsExtraRoomAndNeverShrinkBelowTheTemplate) {
  ui::CRecordingUiServices services;
  ui::CDialog dlg(kWindow, services);
  ASSERT_TRUE(dlg.CreateWindow(nullptr, false));
  QWidget* window = dlg.Window();
  window->show();
  Settle();
  // Dialog units depend on the dialog's font, so the expected pixels are computed from its own
  // base units and not written as constants.
  const QSize least = ui::DluToPixels(QSize(160, 140), dlg.BaseUnits());
  EXPECT_EQ(dlg.MinimumSize(), least);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  struct Case {
    int id;
    QRect at;
  };
  std::vector<Case> before;
  // The starting places are read from the laid-out window, so the checks below compare differences
  // only and hold for any font.
  for (int id : {200, 201, 202, 203}) before.push_back({id, dlg.GetDlgItem(id)->geometry()});
  window->resize(window->size() + QSize(100, 60));
  Settle();
  const QRect expected[] = {
      before[0].at.adjusted(0, 0, 100, 60),  // grows both ways
      before[1].at.translated(100, 0),       // stays at the right
      before[2].at.translated(50, 60),       // half the extra width, all the extra height
      QRect(before[3].at.topLeft() + QPoint(0, 60), QSize(before[3].at.width() + 50, before[3].at.height())),
  };
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(dlg.GetDlgItem(before[i].id)->geometry(), expected[i]) << i;
  // A control can raise the least size for itself, as far as it grows.
  dlg.FitItem(200, QSize(before[0].at.width() + 30, 0));
  // 200 takes all of the extra width, so 30 more pixels for it cost the window exactly 30. The
  // height of 0 asks for nothing, and the least height stays.
  EXPECT_EQ(dlg.MinimumSize(), least + QSize(30, 0));
  window->resize(10, 10);
  Settle();
  EXPECT_GE(window->width(), least.width() + 30);
  EXPECT_GE(window->height(), least.height());
}

TEST(Layout, AComboBoxIsOneLineAndItsTemplateHeightIsTheDroppedList) {
  ui::CRecordingUiServices services;
  ui::CDialog dlg(kWindow, services);
  ASSERT_TRUE(dlg.CreateWindow(nullptr, false));
  auto* combo = dlg.Item<QComboBox>(203);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->height(), combo->sizeHint().height());
  // The template gives 203 a height of 100 units. If that were used for the closed box, it would
  // fail this bound of a third.
  EXPECT_LT(combo->height(), ui::DluToPixels(QSize(0, 100), dlg.BaseUnits()).height() / 3);
  EXPECT_GT(combo->maxVisibleItems(), 3);
}

TEST(Layout, ARunTextScrollsFollowsItsEndAndCanBeCopied) {
  ui::CRecordingUiServices services;
  ui::CDialog dlg(kWindow, services);
  ASSERT_TRUE(dlg.CreateWindow(nullptr, false));
  dlg.Window()->show();
  auto* text = dlg.Item<QLabel>(204);  // the static keeps its id, its text and its palette
  ASSERT_NE(text, nullptr);
  // A scroll area puts its widget inside a viewport, so the label's parent is the viewport and the
  // area is one step further up.
  auto* view = qobject_cast<QScrollArea*>(text->parentWidget()->parentWidget());
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByKeyboard);
  QScrollBar* bar = view->verticalScrollBar();
  for (int i = 0; i < 30; ++i) dlg.AppendItemText(204, "line " + std::to_string(i) + "\r\n");
  Settle();
  // Without a real scroll range the next check would pass trivially, as 0 equals 0.
  ASSERT_GT(bar->maximum(), 0);  // longer than the view: it scrolls
  EXPECT_EQ(bar->value(), bar->maximum());
  bar->setValue(0);  // the engineer reads back: the view stays there as text comes in
  dlg.AppendItemText(204, "more\r\n");
  Settle();
  EXPECT_EQ(bar->value(), 0);
  bar->setValue(bar->maximum());  // at the end again: it follows
  for (int i = 0; i < 5; ++i) dlg.AppendItemText(204, "tail\r\n");
  Settle();
  EXPECT_EQ(bar->value(), bar->maximum());

  // A read-only multi-line edit follows its end the same way, a whole new text included.
  auto* log = dlg.Item<QPlainTextEdit>(205);
  std::string lines;
  for (int i = 0; i < 30; ++i) lines += "row\r\n";
  dlg.SetItemText(205, lines);
  Settle();
  QScrollBar* logBar = log->verticalScrollBar();
  ASSERT_GT(logBar->maximum(), 0);
  EXPECT_EQ(logBar->value(), logBar->maximum());
  // 1 is neither the top nor the end of the 30 rows, so a jump either way after the next
  // SetItemText would show.
  logBar->setValue(1);
  dlg.SetItemText(205, lines + "next\r\n");  // the same text going on: only its tail is added
  Settle();
  EXPECT_EQ(logBar->value(), 1);
}

TEST(Layout, EachLogEntryStartsOnALineOfItsOwn) {
  struct Case {
    std::string before;
    std::string entry;
    std::string after;
  };
  // A line break goes in only when the text so far is not empty, does not already end in '\n', and
  // the entry has something to add. So "a" and "b" would be split by "\r\n", while "a\n" and "b"
  // are simply joined.
  const Case cases[] = {
      {"", "10.0.0.1:进度:50", "10.0.0.1:进度:50"},
      {"10.0.0.1:进度:50", "10.0.0.2:进度:7", "10.0.0.1:进度:50\r\n10.0.0.2:进度:7"},
      {"错误", "[INFO] 10.0.0.3开始升级\r\n", "错误\r\n[INFO] 10.0.0.3开始升级\r\n"},
      {"a\r\n", "b", "a\r\nb"},
      {"a\n", "b", "a\nb"},
      {"a", "", "a"},
  };
  for (const Case& c : cases) {
    std::string text = c.before;
    ui::AppendEntry(text, c.entry);
    EXPECT_EQ(text, c.after) << c.before << " + " << c.entry;
  }
  ui::CRecordingUiServices services;
  ui::CDialog dlg(kWindow, services);
  ASSERT_TRUE(dlg.CreateWindow(nullptr, false));
  for (int id : {204, 205}) {
    dlg.AppendItemText(id, "[ERR] 连接失败");
    dlg.AppendItemText(id, "[INFO] 10.0.0.2开始升级\r\n");
    // Both kinds of control must give back "\r\n", although a QPlainTextEdit's own plain text
    // separates lines with a bare '\n'.
    EXPECT_EQ(dlg.GetItemText(id), "[ERR] 连接失败\r\n[INFO] 10.0.0.2开始升级\r\n") << id;
  }
}

TEST(Layout, EscapeAndEnterNeverEndAPage) {
  ui::CRecordingUiServices services;
  // Declared before the page so that it is destroyed after it; the page's window is created with
  // this widget as parent.
  QWidget holder;
  ui::CDialog page(kPage, services);
  ASSERT_TRUE(page.CreateWindow(&holder, true));
  holder.show();
  QWidget* focus = page.GetDlgItem(201);
  focus->setFocus();
  for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
    // The cast matters: keyClick also takes a char, and a plain int would convert to that and lose
    // the key code.
    QTest::keyClick(focus, static_cast<Qt::Key>(key));
    // Sent to the page's window as well, so the keys are tried both through the focused default
    // button and directly.
    QTest::keyClick(page.Window(), static_cast<Qt::Key>(key));
  }
  Settle();
  EXPECT_TRUE(page.Window()->isVisible());
  EXPECT_FALSE(page.IsEnded());
}

}  // namespace
