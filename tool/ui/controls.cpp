#include "ui/controls.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QStyledItemDelegate>
#include <QValidator>
#include <algorithm>
#include <memory>

#include "common/ipv4.h"
#include "ui/qt_text.h"

namespace ui {

namespace {
constexpr int kCaptionIndent = 6;  // pixels from the frame's left edge to the caption
constexpr int kCaptionPad = 2;     // gap the frame line leaves on each side of the caption
}  // namespace

// Lowers the top edge by half a text height and leaves the other edges alone: with a font 16
// pixels high the frame starts at y = 8, the middle of the caption.
QRect CGroupBox::FrameRect() const { return rect().adjusted(0, fontMetrics().height() / 2, 0, 0); }

void CGroupBox::paintEvent(QPaintEvent*) {
  // An etched frame of two lines, drawn here: the styles' own group-box frames sit below the
  // caption instead of through it.
  QPainter painter(this);
  // A one-pixel pen draws a rectangle one pixel wider and taller than its size. Without this cut,
  // a box 100 wide would have its right line at x = 100, outside the widget.
  const QRect frame = FrameRect().adjusted(0, 0, -1, -1);
  painter.setPen(palette().color(QPalette::Light));
  painter.drawRect(frame.adjusted(1, 1, 0, 0));
  // The dark rectangle comes second and one pixel up and left of the light one, so it wins where
  // their lines cross.
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(frame.adjusted(0, 0, -1, -1));
  if (title().isEmpty()) return;
  const QFontMetrics metrics = fontMetrics();
  const QRect caption(kCaptionIndent, 0, metrics.horizontalAdvance(title()) + 2 * kCaptionPad, metrics.height());
  // Wipes the frame line behind the caption, so it must come after both rectangles and before the
  // text. A title 40 pixels wide clears 44 pixels from x = 6.
  painter.fillRect(caption, palette().brush(backgroundRole()));
  style()->drawItemText(&painter, caption, Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(), title(),
                        foregroundRole());
}

namespace {

// Paints each cell with the colours that the list's custom draw gives it.
class CCellDelegate : public QStyledItemDelegate {
 public:
  // The list is also the QObject parent, so it owns the delegate and m_list stays valid as long as
  // the delegate lives.
  explicit CCellDelegate(CListView* list) : QStyledItemDelegate(list), m_list(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Works on a copy, so the colours set for this cell do not reach the next one.
    QStyleOptionViewItem opt(option);
    const auto [text, back] = m_list->CellColours(index.row(), index.column());
    // Painted first because the base class draws text and selection on top. An invalid colour
    // means the sink gave none and the default stays.
    if (back.isValid()) painter->fillRect(option.rect, back);
    if (text.isValid()) {
      opt.palette.setColor(QPalette::Text, text);
      opt.palette.setColor(QPalette::WindowText, text);
    }
    QStyledItemDelegate::paint(painter, opt, index);
  }

  QRect CheckRect(const QStyleOptionViewItem& base, const QModelIndex& index, const QWidget* widget) const {
    QStyleOptionViewItem opt(base);
    // Loads the cell's data into the option; until then the check-indicator feature tested below
    // is not set. A cell without a check state yields an empty rectangle, which contains no point.
    initStyleOption(&opt, index);
    const QStyle* style = widget ? widget->style() : nullptr;
    if (!style || !(opt.features & QStyleOptionViewItem::HasCheckIndicator)) return QRect();
    return style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
  }

 private:
  CListView* m_list;
};

}  // namespace

CListView::CListView(QWidget* parent) : QTableWidget(parent) {
  setItemDelegate(new CCellDelegate(this));
  verticalHeader()->setVisible(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setHighlightSections(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Keeps a double click or a key from opening Qt's cell editor.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setWordWrap(false);
  setContextMenuPolicy(Qt::NoContextMenu);
}

void CListView::SetSink(int id, NotifySink sink) {
  m_id = id;
  m_sink = std::move(sink);
}

// Columns belong before rows: InsertItem creates cells for the columns present at that moment, and
// SetItemText ignores a place without a cell. An index out of range appends, so callers should use
// the returned one.
int CListView::InsertColumn(int column, std::string_view heading, int widthPixels) {
  if (column < 0 || column > columnCount()) column = columnCount();
  insertColumn(column);
  setHorizontalHeaderItem(column, new QTableWidgetItem(ToQt(heading)));
  setColumnWidth(column, widthPixels);
  return column;
}

int CListView::InsertItem(int row, std::string_view text) {
  if (row < 0 || row > rowCount()) row = rowCount();
  insertRow(row);
  for (int c = 0; c < columnCount(); ++c) {
    auto* cell = new QTableWidgetItem();
    // Without ItemIsUserCheckable Qt does not toggle the box itself. SendClick does it, after the
    // sink has run; adding the flag would bring in a second toggle.
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (c == 0) {
      cell->setText(ToQt(text));
      if (m_checkBoxes) cell->setCheckState(Qt::Unchecked);
    }
    setItem(row, c, cell);
  }
  // Keeps the mark on the same row of data: with the mark at 3, an insert at 2 moves it to 4. An
  // unset mark of -1 is below any valid row and stays.
  if (m_selectionMark >= row) ++m_selectionMark;
  return row;
}

bool CListView::DeleteItem(int row) {
  if (row < 0 || row >= rowCount()) return false;
  removeRow(row);
  // Deleting the marked row clears the mark; deleting one above it shifts it, so a mark at 5
  // becomes 4 after row 2 goes.
  if (m_selectionMark == row) {
    m_selectionMark = -1;
  } else if (m_selectionMark > row) {
    --m_selectionMark;
  }
  return true;
}

void CListView::DeleteAllItems() {
  // Removes the rows and their cells but keeps the columns and headings.
  setRowCount(0);
  m_selectionMark = -1;
}

void CListView::SetItemText(int row, int column, std::string_view text) {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return;
  if (QTableWidgetItem* cell = item(row, column)) cell->setText(ToQt(text));
}

std::string CListView::GetItemText(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
  const QTableWidgetItem* cell = item(row, column);
  return cell ? FromQt(cell->text()) : std::string();
}

bool CListView::GetCheck(int row) const {
  if (row < 0 || row >= rowCount() || columnCount() == 0) return false;
  const QTableWidgetItem* cell = item(row, 0);
  return cell && cell->checkState() == Qt::Checked;
}

void CListView::SetCheck(int row, bool checked) {
  if (row < 0 || row >= rowCount() || columnCount() == 0) return;
  // Setting a state is what makes Qt show a box, so this also gives one to a row inserted without.
  if (QTableWidgetItem* cell = item(row, 0)) cell->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool CListView::IsItemSelected(int row) const {
  if (row < 0 || row >= rowCount()) return false;
  return selectionModel()->isRowSelected(row, QModelIndex());
}

void CListView::SetItemSelected(int row, bool selected) {
  if (row < 0 || row >= rowCount() || columnCount() == 0) return;
  // The Rows flag widens the single index to the full row. Other rows keep their selection, and
  // neither the mark nor the sink is touched.
  selectionModel()->select(model()->index(row, 0),
                           (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                               QItemSelectionModel::Rows);
}

int CListView::GetSelectionMark() const { return m_selectionMark; }

void CListView::SetSelectionMark(int row) { m_selectionMark = (row >= 0 && row < rowCount()) ? row : -1; }

// Takes the notification by reference because answers come back in it. With no sink set, the
// fields keep the values the caller gave them.
void CListView::Send(CNotify& n) {
  n.id = m_id;
  if (m_sink) m_sink(n);
}

// The row range is tested after the sink returns, because a handler may have removed rows in the
// meantime.
void CListView::SendClick(int row, unsigned flags, const QPoint& pos) {
  CNotify n;
  n.code = Notify::Click;
  n.item = row;
  n.hitFlags = flags;
  n.pos = pos;
  Send(n);
  // The list toggles the box after its parent has seen the click.
  if (flags == kHitOnItemStateIcon && row >= 0 && row < rowCount()) SetCheck(row, !GetCheck(row));
}

// Follows the mouse path: a click on the box leaves selection and mark alone, while one on the
// label selects that row by itself before the sink hears of it.
void CListView::ClickItem(int row, bool onCheckBox) {
  if (!onCheckBox && row >= 0 && row < rowCount()) {
    clearSelection();
    SetItemSelected(row, true);
    m_selectionMark = row;
  }
  SendClick(row < rowCount() ? row : -1, row < 0 || row >= rowCount() ? kHitNowhere
                                       : (onCheckBox ? kHitOnItemStateIcon : kHitOnItemLabel),
            QPoint());
}

void CListView::DoubleClickItem(int row) {
  CNotify n;
  n.code = Notify::DblClk;
  n.item = row >= 0 && row < rowCount() ? row : -1;
  Send(n);
}

void CListView::DoubleClickCell(int row, int column) {
  CNotify n;
  n.code = Notify::DblClk;
  n.item = row >= 0 && row < rowCount() ? row : -1;
  // The column counts only together with a valid row; otherwise it is -1 and pos keeps its
  // default.
  n.subItem = n.item >= 0 && column >= 0 && column < columnCount() ? column : -1;
  if (n.subItem >= 0) n.pos = visualRect(model()->index(row, column)).center();
  Send(n);
}

// Selects before sending, so a handler that opens a menu finds the clicked row as the sole
// selection. A row out of range is sent as -1 and leaves the selection as it was.
void CListView::RightClickItem(int row) {
  if (row >= 0 && row < rowCount()) {
    clearSelection();
    SetItemSelected(row, true);
    m_selectionMark = row;
  }
  CNotify n;
  n.code = Notify::RClick;
  n.item = row >= 0 && row < rowCount() ? row : -1;
  Send(n);
}

// Runs from the delegate's paint, cell by cell at each repaint, so a sink should answer custom
// draw quickly and without changing the list.
std::pair<QColor, QColor> CListView::CellColours(int row, int column) {
  CNotify n;
  n.code = Notify::CustomDraw;
  n.item = row;
  n.subItem = column;
  n.stage = kSubItemPrePaint;
  Send(n);
  return {n.textColour, n.backColour};
}

QRect CListView::CheckBoxRect(int row) const {
  if (row < 0 || row >= rowCount() || columnCount() == 0) return QRect();
  const QModelIndex index = model()->index(row, 0);
  QStyleOptionViewItem opt;
  initViewItemOption(&opt);
  // The style places the indicator inside this rectangle, so it must be set before CheckRect is
  // asked.
  opt.rect = visualRect(index);
  // The cast holds because the constructor installs a CCellDelegate; setting another kind of
  // delegate on the list would break it.
  const auto* delegate = static_cast<const CCellDelegate*>(itemDelegate());
  return delegate->CheckRect(opt, index, this);
}

// Expects viewport coordinates, as the mouse events deliver them. The row is written in both
// outcomes, -1 for empty space, and places in a cell outside the box of column 0 count as label.
unsigned CListView::HitFlagsAt(const QPoint& pos, int* row) const {
  const QModelIndex index = indexAt(pos);
  *row = index.isValid() ? index.row() : -1;
  if (!index.isValid()) return kHitNowhere;
  if (index.column() == 0 && CheckBoxRect(index.row()).contains(pos)) return kHitOnItemStateIcon;
  return kHitOnItemLabel;
}

void CListView::mousePressEvent(QMouseEvent* event) {
  int row = -1;
  const unsigned flags = HitFlagsAt(event->position().toPoint(), &row);
  m_pressRow = row;
  // A click on the box toggles it without touching the selection.
  if (event->button() == Qt::LeftButton && flags == kHitOnItemStateIcon) return;
  // The base class changes the selection first, then the mark follows. A press on empty space
  // leaves the old mark.
  QTableWidget::mousePressEvent(event);
  if (row >= 0) m_selectionMark = row;
}

void CListView::mouseReleaseEvent(QMouseEvent* event) {
  QTableWidget::mouseReleaseEvent(event);
  // Qt sends press, release, double click, release. The last release is swallowed here, so the
  // sink gets Click and DblClk but no second Click, and a double click on a box toggles it once.
  if (m_afterDoubleClick) {
    m_afterDoubleClick = false;
    return;
  }
  int row = -1;
  const unsigned flags = HitFlagsAt(event->position().toPoint(), &row);
  if (event->button() == Qt::LeftButton) {
    SendClick(row, flags, event->position().toPoint());
  } else if (event->button() == Qt::RightButton) {
    CNotify n;
    n.code = Notify::RClick;
    n.item = row;
    n.pos = event->position().toPoint();
    Send(n);
  }
}

void CListView::mouseDoubleClickEvent(QMouseEvent* event) {
  int row = -1;
  HitFlagsAt(event->position().toPoint(), &row);
  const QModelIndex hit = indexAt(event->position().toPoint());
  // Set before the button test, so the release after a right double click is swallowed too. The
  // base handler is not called, which leaves Qt's own doubleClicked signal unsent.
  m_afterDoubleClick = true;
  if (event->button() != Qt::LeftButton) return;
  CNotify n;
  n.code = Notify::DblClk;
  n.item = row;
  n.subItem = hit.isValid() ? hit.column() : -1;
  n.pos = event->position().toPoint();
  Send(n);
}

void CListView::keyPressEvent(QKeyEvent* event) {
  QTableWidget::keyPressEvent(event);
  // Read after the base class has handled the key, since arrow keys move the current row there.
  if (currentRow() >= 0) m_selectionMark = currentRow();
}

// ---- tab control ----

CTabCtrl::CTabCtrl(QWidget* parent) : QWidget(parent), m_bar(new QTabBar(this)) {
  m_bar->setDrawBase(false);
  m_bar->setExpanding(false);
  // Every label shows whole: the window is kept wide enough rather than scrolling the tabs.
  m_bar->setUsesScrollButtons(false);
  m_bar->setElideMode(Qt::ElideNone);
  connect(m_bar, &QTabBar::currentChanged, this, [this](int) {
    if (m_quiet || !m_sink) return;
    CNotify n;
    n.code = Notify::SelChange;
    n.id = m_id;
    m_sink(n);
  });
}

void CTabCtrl::SetSink(int id, NotifySink sink) {
  m_id = id;
  m_sink = std::move(sink);
}

int CTabCtrl::InsertItem(int index, std::string_view text) {
  // The first tab inserted becomes current and fires currentChanged at once, inside insertTab; the
  // flag keeps that from reaching the sink as a user's choice.
  m_quiet = true;
  const int at = m_bar->insertTab(index, ToQt(text));
  m_quiet = false;
  // The bar is in no layout, and its height can change with its tabs, so its place is set here as
  // well as on resize.
  m_bar->setGeometry(0, 0, width(), m_bar->sizeHint().height());
  return at;
}

int CTabCtrl::GetItemCount() const { return m_bar->count(); }

std::string CTabCtrl::GetItemText(int index) const { return FromQt(m_bar->tabText(index)); }

int CTabCtrl::GetCurSel() const { return m_bar->currentIndex(); }

// Returns the tab selected before the call. An index out of range returns -1 and changes nothing.
int CTabCtrl::SetCurSel(int index) {
  const int previous = m_bar->currentIndex();
  if (index < 0 || index >= m_bar->count()) return -1;
  m_quiet = true;
  m_bar->setCurrentIndex(index);
  m_quiet = false;
  return previous;
}

void CTabCtrl::AttachPage(QWidget* page, QMargins margins) {
  if (!page) return;
  m_pages.emplace_back(page, margins);
  PlacePages();
}

QSize CTabCtrl::minimumSizeHint() const { return m_bar->sizeHint(); }

void CTabCtrl::PlacePages() {
  for (const auto& [page, margins] : m_pages) {
    if (page) page->setGeometry(rect().marginsRemoved(margins));
  }
}

void CTabCtrl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_bar->setGeometry(0, 0, width(), m_bar->sizeHint().height());
  PlacePages();
}

void CTabCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionTabWidgetFrame frame;
  frame.initFrom(this);
  const int top = m_bar->sizeHint().height();
  // The frame begins one pixel above the bar's lower edge, so that the tabs join the panel: a bar
  // 25 high puts it at y = 24, still ending at the widget's bottom row.
  frame.rect = QRect(0, top - 1, width(), height() - top + 1);
  frame.shape = QTabBar::RoundedNorth;
  frame.tabBarSize = m_bar->sizeHint();
  style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
}

// ---- IP-address control ----

namespace {

// One part: up to three digits, 0 to 255; signs, spaces and other characters never get in.
class CIpPartValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    if (input.size() > 3) return Invalid;
    int value = 0;
    for (const QChar c : input) {
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Invalid;
      value = value * 10 + (c.unicode() - '0');
    }
    return value <= 255 ? Acceptable : Invalid;
  }
};

}  // namespace

CIpAddressCtrl::CIpAddressCtrl(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  for (size_t i = 0; i < m_fields.size(); ++i) {
    if (i > 0) layout->addWidget(new QLabel(QStringLiteral("."), this));
    auto* field = new QLineEdit(this);
    field->setMaxLength(3);
    field->setAlignment(Qt::AlignCenter);
    field->setFrame(false);
    field->setValidator(new CIpPartValidator(field));
    field->installEventFilter(this);
    layout->addWidget(field);
    m_fields[i] = field;
    const int index = static_cast<int>(i);
    // A third digit typed at the end finishes the part.
    connect(field, &QLineEdit::textEdited, this, [this, index, field](const QString& text) {
      if (text.size() == 3 && field->cursorPosition() == 3 && index + 1 < static_cast<int>(m_fields.size())) {
        MoveTo(index + 1, Caret::SelectAll);
      }
    });
  }
  setAutoFillBackground(true);
}

std::string CIpAddressCtrl::GetAddress() const {
  if (!IsFilled()) return {};
  std::string out;
  for (size_t i = 0; i < m_fields.size(); ++i) {
    if (i > 0) out += '.';
    out += std::to_string(m_fields[i]->text().toInt());
  }
  return out;
}

bool CIpAddressCtrl::SetAddress(std::string_view text) {
  const auto fields = tessaly::ParseDottedIpv4(text);
  if (!fields) {
    // Clearing on failure keeps a previous address from being read back as if it were the new one.
    ClearAddress();
    return false;
  }
  for (size_t i = 0; i < m_fields.size(); ++i) m_fields[i]->setText(QString::number((*fields)[i]));
  return true;
}

bool CIpAddressCtrl::IsFilled() const {
  for (const QLineEdit* field : m_fields) {
    if (field->text().isEmpty()) return false;
  }
  return true;
}

void CIpAddressCtrl::ClearAddress() {
  for (QLineEdit* field : m_fields) field->clear();
}

int CIpAddressCtrl::IndexOf(const QObject* field) const {
  for (size_t i = 0; i < m_fields.size(); ++i) {
    if (m_fields[i] == field) return static_cast<int>(i);
  }
  return -1;
}

void CIpAddressCtrl::MoveTo(int index, Caret caret) {
  QLineEdit* field = m_fields[static_cast<size_t>(index)];
  field->setFocus(Qt::OtherFocusReason);
  switch (caret) {
    case Caret::SelectAll:
      field->selectAll();
      break;
    case Caret::Start:
      field->setCursorPosition(0);
      break;
    case Caret::End:
      field->setCursorPosition(static_cast<int>(field->text().size()));
      break;
  }
}

// A whole dotted address fills every part; digits alone go into this part as typed.
void CIpAddressCtrl::PasteInto(int index) {
  const QString text = QGuiApplication::clipboard()->text().trimmed();
  if (tessaly::IsIpv4Address(FromQt(text))) {
    SetAddress(FromQt(text));
    MoveTo(static_cast<int>(m_fields.size()) - 1, Caret::End);
    return;
  }
  // Anything else with digits in it would be cut to what fits and read as a wrong part.
  const bool digitsOnly = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
  if (digitsOnly) m_fields[static_cast<size_t>(index)]->insert(text);
}

bool CIpAddressCtrl::OnKey(int index, QKeyEvent* key) {
  QLineEdit* field = m_fields[static_cast<size_t>(index)];
  const int last = static_cast<int>(m_fields.size()) - 1;
  const bool atStart = field->cursorPosition() == 0 && !field->hasSelectedText();
  const bool atEnd = field->cursorPosition() == field->text().size() && !field->hasSelectedText();
  if (key->matches(QKeySequence::Paste)) {
    PasteInto(index);
    return true;
  }
  if (key->text() == QLatin1String(".")) {
    // A dot ends a part that holds digits; it is never part of the text.
    if (!field->text().isEmpty() && index < last) MoveTo(index + 1, Caret::SelectAll);
    return true;
  }
  if (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) return false;
  switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Left:
      if (!atStart || index == 0) return false;
      MoveTo(index - 1, Caret::End);
      return true;
    case Qt::Key_Right:
      if (!atEnd || index == last) return false;
      MoveTo(index + 1, Caret::Start);
      return true;
    default:
      return false;
  }
}

bool CIpAddressCtrl::eventFilter(QObject* watched, QEvent* event) {
  const int index = IndexOf(watched);
  if (index < 0) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) return OnKey(index, static_cast<QKeyEvent*>(event));
  if (event->type() == QEvent::ContextMenu) {
    // The menu's paste must fill the parts as the key does.
    QLineEdit* field = m_fields[static_cast<size_t>(index)];
    std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    if (auto* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
      paste->disconnect();
      connect(paste, &QAction::triggered, this, [this, index] { PasteInto(index); });
    }
    menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// ---- check-list box ----

CCheckListBox::CCheckListBox(QWidget* parent) : QListWidget(parent) {}

int CCheckListBox::AddString(std::string_view text) {
  // Passing the list as parent appends the entry and hands over its ownership. The returned index
  // relies on that, so it holds while sorting is off.
  auto* entry = new QListWidgetItem(ToQt(text), this);
  // Here Qt toggles the box itself on a user's click, unlike in CListView, where the code does it.
  entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  entry->setCheckState(Qt::Unchecked);
  return count() - 1;
}

std::string CCheckListBox::GetText(int index) const {
  // item() gives null for an index out of range, so this returns an empty string; GetCheck then
  // returns false and SetCheck does nothing.
  const QListWidgetItem* entry = item(index);
  return entry ? FromQt(entry->text()) : std::string();
}

bool CCheckListBox::GetCheck(int index) const {
  const QListWidgetItem* entry = item(index);
  return entry && entry->checkState() == Qt::Checked;
}

void CCheckListBox::SetCheck(int index, bool checked) {
  if (QListWidgetItem* entry = item(index)) entry->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

}  // namespace ui
