/*
 * Drives the list, tab, address and check-list controls through their own methods and through
 * simulated mouse and key events. List and tab report to a sink function, and the tests compare
 * what the sink was told with the state of the control afterwards. The address control is tested
 * twice: by direct calls, and shown in a window with keys sent to whichever part has the focus.
 * That second group needs the window exposed and the focus set before the first key.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include "ui/controls.h"

namespace {

// The two vectors grow together, so the same index in both belongs to one notification. Custom
// draw requests aren't recorded.
struct Recorder {
  std::vector<ui::CNotify> seen;
  std::vector<bool> checkAtClick;  // state of the clicked row's box when the handler ran
};

// The sink keeps a reference to rec, so the caller must declare rec before the list and let it
// live longer. The raw pointer l stays good when the unique_ptr is returned, because the list
// itself does not move.
std::unique_ptr<ui::CListView> MakeList(Recorder& rec) {
  auto list = std::make_unique<ui::CListView>();
  list->InsertColumn(0, "IP Address", 120);
  list->InsertColumn(1, "Device Model", 120);
  list->SetSink(1014, [&rec, l = list.get()](ui::CNotify& n) {
    // Answered and left early: a shown list may ask for colours at any repaint, and recording that
    // would upset the counts and indexes the tests rely on.
    if (n.code == ui::Notify::CustomDraw) {
      n.backColour = n.item % 2 ? QColor(169, 169, 169) : QColor(255, 255, 255);
      n.textColour = Qt::black;
      return;
    }
    rec.seen.push_back(n);
    // The box is read inside the handler, since its state there can differ from the state after
    // the click.
    rec.checkAtClick.push_back(l->GetCheck(n.item));
  });
  return list;
}

TEST(ListView, RowsColumnsAndTexts) {
  Recorder rec;
  auto list = MakeList(rec);
  list->InsertItem(0, "Select All");
  list->InsertItem(1, "10.0.0.1");
  list->SetItemText(1, 1, "M1");
  list->InsertItem(1, "10.0.0.2");  // newest goes to row 1
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(list->GetItemText(1, 0), "10.0.0.2");
  EXPECT_EQ(list->GetItemText(2, 1), "M1");
  // A column or row that does not exist reads as an empty text, and deleting such a row returns
  // false.
  EXPECT_EQ(list->GetItemText(2, 5), "");
  EXPECT_EQ(list->GetItemText(7, 0), "");
  EXPECT_TRUE(list->DeleteItem(1));
  EXPECT_FALSE(list->DeleteItem(5));
  EXPECT_EQ(list->GetItemText(1, 0), "10.0.0.1");
}

TEST(ListView, CheckBoxTogglesAfterTheClickNotification) {
  Recorder rec;
  auto list = MakeList(rec);
  list->InsertItem(0, "a");
  list->InsertItem(1, "b");
  // The second argument tells whether the click lands on the box (true) or on the text (false).
  list->ClickItem(1, true);
  ASSERT_EQ(rec.seen.size(), 1u);
  EXPECT_EQ(rec.seen[0].code, ui::Notify::Click);
  EXPECT_EQ(rec.seen[0].id, 1014);
  EXPECT_EQ(rec.seen[0].item, 1);
  EXPECT_EQ(rec.seen[0].hitFlags, unsigned{ui::kHitOnItemStateIcon});
  // The handler still saw the box unchecked, though it is checked once the click is done. A
  // handler that needs the new state must therefore invert what it reads.
  EXPECT_FALSE(rec.checkAtClick[0]);
  EXPECT_TRUE(list->GetCheck(1));
  list->ClickItem(1, false);  // on the text: no toggle
  EXPECT_EQ(rec.seen[1].hitFlags, unsigned{ui::kHitOnItemLabel});
  EXPECT_TRUE(list->GetCheck(1));
  // A click beside the rows is reported too, with item -1, so a sink has to check the item before
  // using it as a row.
  list->ClickItem(-1, false);
  EXPECT_EQ(rec.seen[2].item, -1);
}

TEST(ListView, RealMouseClickOnTheBoxIsHitAsTheStateIcon) {
  Recorder rec;
  auto list = MakeList(rec);
  list->resize(300, 200);
  list->show();
  list->InsertItem(0, "a");
  list->InsertItem(1, "b");
  // The box and text rectangles are used as mouse positions, so the list must have its size and be
  // on screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
  const QRect box = list->CheckBoxRect(1);
  ASSERT_TRUE(box.isValid());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
  ASSERT_EQ(rec.seen.size(), 1u);
  EXPECT_EQ(rec.seen[0].hitFlags, unsigned{ui::kHitOnItemStateIcon});
  EXPECT_TRUE(list->GetCheck(1));
  EXPECT_FALSE(list->IsItemSelected(1));  // the box does not select the row

  // The rectangle is of row 0, column 1. A click there selects the row and reports a label hit,
  // but leaves the box of the row alone.
  const QRect text = list->visualRect(list->model()->index(0, 1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, text.center());
  EXPECT_EQ(rec.seen.back().item, 0);
  EXPECT_EQ(rec.seen.back().hitFlags, unsigned{ui::kHitOnItemLabel});
  EXPECT_FALSE(list->GetCheck(0));
  EXPECT_EQ(list->GetSelectionMark(), 0);

  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, text.center());
  // Looks at the last notification, since a double click may report plain clicks before it.
  EXPECT_EQ(rec.seen.back().code, ui::Notify::DblClk);
  EXPECT_EQ(rec.seen.back().item, 0);
}

TEST(ListView, SelectionMarkFollowsInsertsAndDeletes) {
  Recorder rec;
  auto list = MakeList(rec);
  for (int i = 0; i < 4; ++i) list->InsertItem(i, std::to_string(i));
  // The mark follows the row, not the number: it starts at 2, an insert at 1 makes it 3, deleting
  // row 0 makes it 2 again. Deleting row 2 then removes the marked row itself and leaves -1.
  list->RightClickItem(2);
  EXPECT_EQ(list->GetSelectionMark(), 2);
  EXPECT_EQ(rec.seen.back().code, ui::Notify::RClick);
  list->InsertItem(1, "new");
  EXPECT_EQ(list->GetSelectionMark(), 3);
  list->DeleteItem(0);
  EXPECT_EQ(list->GetSelectionMark(), 2);
  list->DeleteItem(2);
  EXPECT_EQ(list->GetSelectionMark(), -1);
}

TEST(ListView, ColoursComeFromCustomDraw) {
  Recorder rec;
  auto list = MakeList(rec);
  list->InsertItem(0, "a");
  list->InsertItem(1, "b");
  // The pair is text colour, then background. The sink colours by row, so row 0 is white and row 1
  // grey in either column, and the list need not be shown for it.
  EXPECT_EQ(list->CellColours(0, 1).second, QColor(255, 255, 255));
  EXPECT_EQ(list->CellColours(1, 0).second, QColor(169, 169, 169));
  EXPECT_EQ(list->CellColours(1, 0).first, QColor(Qt::black));
}

TEST(TabCtrl, OnlyAUserSelectionNotifies) {
  int changes = 0;
  ui::CTabCtrl tab;
  tab.SetSink(1002, [&](ui::CNotify& n) {
    EXPECT_EQ(n.code, ui::Notify::SelChange);
    ++changes;
  });
  tab.InsertItem(0, "Upgrade System");
  tab.InsertItem(1, "Other");
  EXPECT_EQ(tab.GetItemCount(), 2);
  EXPECT_EQ(tab.GetItemText(0), "Upgrade System");
  // Neither the inserts nor SetCurSel reach the sink. Moving to 1 first is also needed for the
  // next step: setting the bar to the index it already has would signal no change.
  tab.SetCurSel(1);
  EXPECT_EQ(tab.GetCurSel(), 1);
  EXPECT_EQ(changes, 0);
  tab.Bar()->setCurrentIndex(0);
  EXPECT_EQ(changes, 1);
}

TEST(IpAddressCtrl, FourFields) {
  ui::CIpAddressCtrl ip;
  EXPECT_FALSE(ip.IsFilled());
  EXPECT_EQ(ip.GetAddress(), "");
  EXPECT_TRUE(ip.SetAddress("192.168.0.7"));
  EXPECT_EQ(ip.Field(3)->text().toStdString(), "7");
  EXPECT_TRUE(ip.IsFilled());
  EXPECT_EQ(ip.GetAddress(), "192.168.0.7");
  ip.Field(1)->clear();  // a blank part leaves the address unfilled, never 0
  EXPECT_FALSE(ip.IsFilled());
  EXPECT_EQ(ip.GetAddress(), "");
  // A refused address empties the control: 192, 0 and 7 were still in their fields before this
  // call.
  EXPECT_FALSE(ip.SetAddress("1.2.3"));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(ip.Field(i)->text().isEmpty());
}

// The control on screen, typed into as from a keyboard: each key goes where the focus is.
class IpAddressTyping : public testing::Test {
 protected:
  // Keys go to the focused field, so the window has to be exposed before the focus is set. A
  // failed assertion here keeps the test body from running.
  void SetUp() override {
    ip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ip));
    ip.Field(0)->setFocus();
  }
  // Gives -1 when no part holds the focus, which matches no expected value.
  int FocusedPart() const {
    for (int i = 0; i < 4; ++i) {
      if (ip.focusWidget() == ip.Field(i)) return i;
    }
    return -1;
  }
  // '\b' is Backspace, '<' and '>' the arrow keys, '^' Ctrl+V; anything else is typed.
  void Keys(const std::string& keys) {
    for (char c : keys) {
      // Looked up again for every key, because the key before may have moved the focus to another
      // part.
      QWidget* at = ip.focusWidget();
      ASSERT_NE(at, nullptr);
      if (c == '\b') {
        QTest::keyClick(at, Qt::Key_Backspace);
      } else if (c == '<') {
        QTest::keyClick(at, Qt::Key_Left);
      } else if (c == '>') {
        QTest::keyClick(at, Qt::Key_Right);
      } else if (c == '^') {
        QTest::keyClick(at, Qt::Key_V, Qt::ControlModifier);
      } else {
        QTest::keyClick(at, c);
      }
    }
  }
  std::vector<std::string> Parts() const {
    std::vector<std::string> parts;
    for (int i = 0; i < 4; ++i) parts.push_back(ip.Field(i)->text().toStdString());
    return parts;
  }

  ui::CIpAddressCtrl ip;
};

TEST_F(IpAddressTyping, DotsDigitsAndBackspaceMoveBetweenParts) {
  using Parts4 = std::vector<std::string>;
  struct Case {
    const char* keys;
    Parts4 parts;
    int focus;            // the part the next key goes to
    const char* address;  // what the control reads as
  };
  // Three digits fill a part and move the focus on, which explains several rows. In "192.5" the
  // focus is already in part 1 when the dot comes, and a dot in a blank part does nothing. In
  // "10.9\b\b5" the first Backspace removes the 9, the second only steps back behind "10", and the
  // 5 completes "105", so the focus ends in part 1. In "300" the last 0 is refused and "30" stays.
  // "010" keeps its text but reads as 10 in the address.
  const Case cases[] = {
      {"10.9.0.1", {"10", "9", "0", "1"}, 3, "10.9.0.1"},
      {"192168", {"192", "168", "", ""}, 2, ""},           // a third digit moves on
      {"192.5", {"192", "5", "", ""}, 1, ""},              // the dot after a full part goes nowhere
      {"1..2", {"1", "2", "", ""}, 1, ""},                 // a dot in a blank part stays there
      {".", {"", "", "", ""}, 0, ""},
      {"300", {"30", "", "", ""}, 0, ""},                  // above 255 never gets in
      {"a-1 2+", {"12", "", "", ""}, 0, ""},               // digits only
      {"1.2.3.4.5", {"1", "2", "3", "45"}, 3, "1.2.3.45"},  // the last part keeps its dots out
      {"10.9\b\b5", {"105", "", "", ""}, 1, ""},         // Backspace at a part's start goes back
      {"\b\b7", {"7", "", "", ""}, 0, ""},               // nothing before the first part
      {"12.34<<<9", {"129", "34", "", ""}, 1, ""},          // Left at a part's start goes back
      {"1.2<>>", {"1", "2", "", ""}, 2, ""},               // Right at a part's end goes on
      {"010.1.1.1", {"010", "1", "1", "1"}, 3, "10.1.1.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // The control is shared by all cases, so text and focus left by the previous one are reset.
    ip.ClearAddress();
    ip.Field(0)->setFocus();
    Keys(c.keys);
    EXPECT_EQ(Parts(), c.parts);
    EXPECT_EQ(FocusedPart(), c.focus);
    EXPECT_EQ(ip.GetAddress(), c.address);
    EXPECT_EQ(ip.IsFilled(), std::string(c.address) != "");
  }
}

TEST_F(IpAddressTyping, ADotMovesOnToTheNextPartSelectedForRetyping) {
  ASSERT_TRUE(ip.SetAddress("10.20.30.40"));
  ip.Field(0)->setFocus();
  // The cursor is put behind "10" so that the dot is typed at the end of the part. The 7 then
  // replaces the selected "20"; without the selection the two would be joined.
  ip.Field(0)->setCursorPosition(2);
  Keys(".7");
  EXPECT_EQ(ip.GetAddress(), "10.7.30.40");
}

TEST_F(IpAddressTyping, PastingADottedAddressFillsAllFourParts) {
  struct Case {
    const char* clipboard;
    int into;             // the part pasted into
    const char* address;  // after the paste, into 1.2.3.4
  };
  const Case cases[] = {
      {"10.9.0.1", 0, "10.9.0.1"},
      {" 172.16.5.200\n", 2, "172.16.5.200"},
      {"1.2.3", 0, "1.2.3.4"},  // not an address: nothing changes
      {"10.9.0.256", 1, "1.2.3.4"},
      {"hello", 3, "1.2.3.4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clipboard);
    ASSERT_TRUE(ip.SetAddress("1.2.3.4"));
    QGuiApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
    ip.Field(c.into)->setFocus();
    Keys("^");
    EXPECT_EQ(ip.GetAddress(), c.address);
  }
  // Digits alone go into the part as typed.
  ip.ClearAddress();
  ip.Field(1)->setFocus();
  QGuiApplication::clipboard()->setText("25");
  Keys("^");
  EXPECT_EQ(Parts(), (std::vector<std::string>{"", "25", "", ""}));
}

TEST_F(IpAddressTyping, APartEmptiedByBackspaceLeavesTheAddressUnfilled) {
  ASSERT_TRUE(ip.SetAddress("10.9.0.1"));
  ip.Field(2)->setFocus();
  // Puts the cursor behind the "0" without selecting. At the start of the part, Backspace would go
  // back to the part before instead of deleting.
  ip.Field(2)->end(false);
  Keys("\b");
  EXPECT_EQ(Parts(), (std::vector<std::string>{"10", "9", "", "1"}));
  EXPECT_FALSE(ip.IsFilled());
  EXPECT_EQ(ip.GetAddress(), "");
}

TEST(CheckListBox, ChecksByIndex) {
  ui::CCheckListBox box;
  box.AddString("a.bin");
  box.AddString("b.bin");
  // Indexes follow the order of AddString, so 1 is "b.bin". An index past the end reads as
  // unchecked.
  box.SetCheck(1, true);
  EXPECT_FALSE(box.GetCheck(0));
  EXPECT_TRUE(box.GetCheck(1));
  EXPECT_EQ(box.GetText(1), "b.bin");
  EXPECT_FALSE(box.GetCheck(9));
}

}  // namespace
