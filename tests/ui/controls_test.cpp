/*
 * Drives list, tab, address and check-list controls through their own calls and simulated mouse
 * events, and checks their state and the notifications they send. In the list tests MakeList
 * installs a sink that answers custom draw and copies other notifications into a Recorder, where
 * the test reads them back. The recorder is declared before its list, since the sink holds a
 * reference to it for as long as the list lives.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "ui/controls.h"

namespace {

struct Recorder {
  std::vector<ui::CNotify> seen;
  std::vector<bool> checkAtClick;  // state of the clicked row's box when the handler ran
};

std::unique_ptr<ui::CListView> MakeList(Recorder& rec) {
  auto list = std::make_unique<ui::CListView>();
  list->InsertColumn(0, "IP Address", 120);
  list->InsertColumn(1, "Device Model", 120);
  // The raw pointer stays good when the unique_ptr is returned, since moving it leaves the list
  // object in place.
  list->SetSink(1014, [&rec, l = list.get()](ui::CNotify& n) {
    // Custom draw is answered in n itself and left unrecorded; otherwise the counts in the tests
    // would depend on how often the list repaints.
    if (n.code == ui::Notify::CustomDraw) {
      n.backColour = n.item % 2 ? QColor(169, 169, 169) : QColor(255, 255, 255);
      n.textColour = Qt::black;
      return;
    }
    rec.seen.push_back(n);
    // The box is read while the handler runs, which is before the toggle. A click outside the rows
    // comes with item -1, and GetCheck has to bear that.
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
  list->ClickItem(1, true);
  ASSERT_EQ(rec.seen.size(), 1u);
  EXPECT_EQ(rec.seen[0].code, ui::Notify::Click);
  EXPECT_EQ(rec.seen[0].id, 1014);
  EXPECT_EQ(rec.seen[0].item, 1);
  EXPECT_EQ(rec.seen[0].hitFlags, unsigned{ui::kHitOnItemStateIcon});
  EXPECT_FALSE(rec.checkAtClick[0]);
  EXPECT_TRUE(list->GetCheck(1));
  list->ClickItem(1, false);  // on the text: no toggle
  EXPECT_EQ(rec.seen[1].hitFlags, unsigned{ui::kHitOnItemLabel});
  EXPECT_TRUE(list->GetCheck(1));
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
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
  // The click goes to viewport coordinates, so the list has to be laid out and on screen before
  // the box is located.
  const QRect box = list->CheckBoxRect(1);
  ASSERT_TRUE(box.isValid());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
  ASSERT_EQ(rec.seen.size(), 1u);
  EXPECT_EQ(rec.seen[0].hitFlags, unsigned{ui::kHitOnItemStateIcon});
  EXPECT_TRUE(list->GetCheck(1));
  EXPECT_FALSE(list->IsItemSelected(1));  // the box does not select the row

  // This is row 0, column 1: a click in a later column still counts as a label hit and moves the
  // mark to its row.
  const QRect text = list->visualRect(list->model()->index(0, 1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, text.center());
  EXPECT_EQ(rec.seen.back().item, 0);
  EXPECT_EQ(rec.seen.back().hitFlags, unsigned{ui::kHitOnItemLabel});
  EXPECT_FALSE(list->GetCheck(0));
  EXPECT_EQ(list->GetSelectionMark(), 0);

  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, text.center());
  EXPECT_EQ(rec.seen.back().code, ui::Notify::DblClk);
  EXPECT_EQ(rec.seen.back().item, 0);
}

TEST(ListView, SelectionMarkFollowsInsertsAndDeletes) {
  Recorder rec;
  auto list = MakeList(rec);
  for (int i = 0; i < 4; ++i) list->InsertItem(i, std::to_string(i));
  // The mark stays with its row, not with a number: 2 becomes 3 when a row goes in above it, and 2
  // again when row 0 is deleted. Deleting the marked row leaves -1.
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
  tab.SetCurSel(1);
  EXPECT_EQ(tab.GetCurSel(), 1);
  EXPECT_EQ(changes, 0);
  // Moving the underlying bar stands in for the user. It goes from 1 to 0 because Qt signals only
  // a change of index.
  tab.Bar()->setCurrentIndex(0);
  EXPECT_EQ(changes, 1);
}

TEST(IpAddressCtrl, FourFields) {
  ui::CIpAddressCtrl ip;
  EXPECT_TRUE(ip.IsBlank());
  EXPECT_EQ(ip.GetAddress(), "");
  EXPECT_TRUE(ip.SetAddress("192.168.0.7"));
  EXPECT_EQ(ip.Field(3)->text().toStdString(), "7");
  EXPECT_EQ(ip.GetAddress(), "192.168.0.7");
  ip.Field(1)->clear();  // a blank field reads as 0
  EXPECT_EQ(ip.GetAddress(), "192.0.0.7");
  // Three fields are refused, and the old address is cleared rather than kept.
  EXPECT_FALSE(ip.SetAddress("1.2.3"));
  EXPECT_TRUE(ip.IsBlank());
}

TEST(CheckListBox, ChecksByIndex) {
  ui::CCheckListBox box;
  box.AddString("a.bin");
  box.AddString("b.bin");
  box.SetCheck(1, true);
  EXPECT_FALSE(box.GetCheck(0));
  EXPECT_TRUE(box.GetCheck(1));
  EXPECT_EQ(box.GetText(1), "b.bin");
  EXPECT_FALSE(box.GetCheck(9));
}

}  // namespace
