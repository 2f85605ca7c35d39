// The controls that templates make beyond Qt's own: group box, report list, tab control,
// IP-address control and check-list box. Each forwards its notifications to one sink (its dialog).
#pragma once

#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMargins>
#include <QPointer>
#include <QTabBar>
#include <QTableWidget>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/notify.h"

class QKeyEvent;

namespace ui {

using NotifySink = std::function<void(CNotify&)>;

// A group box drawn as on the templates' own platform: the frame's top line runs through the
// middle of the caption, so a box barely taller than its caption (the main window's "Version")
// still holds a line of text inside.
class CGroupBox : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;
  // The frame's rectangle in the box's own coordinates.
  QRect FrameRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Report-mode list with a check box in column 0, grid lines, full-row select and colours per
// cell asked through custom draw. The check box toggles after the click notification, so a
// handler reads the state from before the click.
class CListView : public QTableWidget {
  Q_OBJECT
 public:
  explicit CListView(QWidget* parent = nullptr);

  void SetSink(int id, NotifySink sink);
  // Rows inserted from now on carry a check box in column 0 (the default) or none.
  void SetCheckBoxes(bool on) { m_checkBoxes = on; }
  int InsertColumn(int column, std::string_view heading, int widthPixels);
  int InsertItem(int row, std::string_view text);
  bool DeleteItem(int row);
  void DeleteAllItems();
  int GetItemCount() const { return rowCount(); }
  void SetItemText(int row, int column, std::string_view text);
  std::string GetItemText(int row, int column) const;
  bool GetCheck(int row) const;
  void SetCheck(int row, bool checked);
  bool IsItemSelected(int row) const;
  void SetItemSelected(int row, bool selected);
  int GetSelectionMark() const;
  void SetSelectionMark(int row);

  // Drive the list as a user would; the notification goes to the sink.
  void ClickItem(int row, bool onCheckBox);
  void DoubleClickItem(int row);
  // A double click on one cell: the notification carries its column and its centre point.
  void DoubleClickCell(int row, int column);
  void RightClickItem(int row);

  // The colours custom draw gives one cell.
  std::pair<QColor, QColor> CellColours(int row, int column);

  // Where the check box of a row is drawn, in viewport coordinates.
  QRect CheckBoxRect(int row) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  unsigned HitFlagsAt(const QPoint& pos, int* row) const;
  void SendClick(int row, unsigned flags, const QPoint& pos);
  void Send(CNotify& n);

  int m_id = -1;
  NotifySink m_sink;
  bool m_checkBoxes = true;
  int m_pressRow = -1;
  int m_selectionMark = -1;       // the row last selected by the user, kept across inserts
  bool m_afterDoubleClick = false;  // the release that ends a double click is no click
};

// Tab control: a tab strip over a panel; pages are children placed in its client area.
class CTabCtrl : public QWidget {
  Q_OBJECT
 public:
  explicit CTabCtrl(QWidget* parent = nullptr);
  void SetSink(int id, NotifySink sink);
  int InsertItem(int index, std::string_view text);
  int GetItemCount() const;
  std::string GetItemText(int index) const;
  int GetCurSel() const;
  int SetCurSel(int index);
  QTabBar* Bar() const { return m_bar; }
  // Keeps a page filling the control's client area less these margins, as the control resizes.
  void AttachPage(QWidget* page, QMargins margins);
  // Wide enough for every tab's label.
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void PlacePages();

  QTabBar* m_bar;
  std::vector<std::pair<QPointer<QWidget>, QMargins>> m_pages;
  int m_id = -1;
  NotifySink m_sink;
  bool m_quiet = false;  // selection set by code sends no notification
};

// IPv4 address in four parts of 0 to 255, typed as engineers type one: "." and a part's third
// digit move on to the next part, Backspace at a part's start goes back, and a dotted address
// pasted into any part fills all four.
class CIpAddressCtrl : public QWidget {
  Q_OBJECT
 public:
  explicit CIpAddressCtrl(QWidget* parent = nullptr);
  // "a.b.c.d", or empty unless every part is filled in: a blank part never stands for 0.
  std::string GetAddress() const;
  // Takes a dotted address; anything else clears the parts and returns false.
  bool SetAddress(std::string_view text);
  bool IsFilled() const;
  void ClearAddress();
  QLineEdit* Field(int index) const { return m_fields[static_cast<size_t>(index)]; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int IndexOf(const QObject* field) const;
  // Moves the typing into another part: its text selected, or the caret at its start or end.
  enum class Caret { SelectAll, Start, End };
  void MoveTo(int index, Caret caret);
  void PasteInto(int index);
  bool OnKey(int index, QKeyEvent* key);

  std::array<QLineEdit*, 4> m_fields{};
};

class CCheckListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit CCheckListBox(QWidget* parent = nullptr);
  int AddString(std::string_view text);
  int GetCount() const { return count(); }
  std::string GetText(int index) const;
  bool GetCheck(int index) const;
  void SetCheck(int index, bool checked);
  void ResetContent() { clear(); }
};

}  // namespace ui
