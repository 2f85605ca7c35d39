#include "ui/dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/controls.h"
#include "ui/dialog_area.h"
#include "ui/dialog_units.h"
#include "ui/qt_text.h"
#include "ui/run_text.h"

namespace ui {

namespace {

// The child of area that holds item: a run text's static sits inside the view the template places.
QWidget* OuterOf(QWidget* item, const QWidget* area) {
  while (item && item->parentWidget() && item->parentWidget() != area) item = item->parentWidget();
  return item;
}

}  // namespace

// The window of a dialog: Escape and the close box reach the dialog's cancel handling. A page
// inside another window is no dialog of its own there: Escape and Enter never end it.
class CDialogWindow : public QDialog {
 public:
  CDialogWindow(CDialog& owner, QWidget* parent, Qt::WindowFlags flags, bool page)
      : QDialog(parent, flags), m_owner(owner), m_page(page) {}
  void reject() override {
    if (!m_page) m_owner.OnCancel();
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    if (m_page && (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)) {
      event->accept();
      return;
    }
    QDialog::keyPressEvent(event);
  }

 private:
  CDialog& m_owner;
  bool m_page;
};

// ---- data exchange ----

QWidget* CDataExchange::Item(int id) const { return m_dialog.GetDlgItem(id); }

// Once an exchange has failed, the remaining items are skipped: members already read keep their
// new values, later ones their old. When saving, an id without a control yields an empty string.
void CDataExchange::Text(int id, std::string& value) {
  if (m_failed) return;
  if (m_save) {
    value = m_dialog.GetItemText(id);
  } else {
    m_dialog.SetItemText(id, value);
  }
}

void CDataExchange::Number(int id, unsigned& value) {
  if (m_failed) return;
  if (!m_save) {
    m_dialog.SetItemText(id, std::to_string(value));
    return;
  }
  // Blanks and tabs around the number are dropped, so " 42 " reads as 42. A text of nothing else
  // leaves first at npos and is refused like any other non-number; a sign is refused too.
  const std::string text = m_dialog.GetItemText(id);
  size_t first = text.find_first_not_of(" \t");
  size_t last = text.find_last_not_of(" \t");
  bool ok = first != std::string::npos;
  unsigned long long parsed = 0;
  if (ok) {
    for (size_t i = first; i <= last; ++i) {
      const char c = text[i];
      if (c < '0' || c > '9') {
        ok = false;
        break;
      }
      parsed = parsed * 10 + static_cast<unsigned>(c - '0');
      // Tested after each digit, so parsed is at most 0xFFFFFFFF before the next multiplication
      // and cannot overflow 64 bits. 4294967295 is accepted, 4294967296 is not.
      if (parsed > 0xFFFFFFFFull) {
        ok = false;
        break;
      }
    }
  }
  if (!ok) {
    m_dialog.Services().MessageBox(m_dialog.Window(), "Please enter an unsigned integer.",
                                   m_dialog.Template().caption ? m_dialog.Template().caption : "");
    // Focus moves after the prompt has closed, so the user lands in the field to correct. The
    // member keeps its old value, and the failure makes UpdateData return false, which keeps OnOK
    // from ending the dialog.
    if (QWidget* edit = Item(id)) edit->setFocus();
    m_failed = true;
    return;
  }
  value = static_cast<unsigned>(parsed);
}

void CDataExchange::Check(int id, bool& value) {
  if (m_failed) return;
  if (m_save) {
    value = m_dialog.IsChecked(id);
  } else {
    m_dialog.SetChecked(id, value);
  }
}

void CDataExchange::ComboIndex(int id, int& value) {
  if (m_failed) return;
  auto* combo = qobject_cast<QComboBox*>(Item(id));
  // A missing combo leaves the member as it was. With a combo present, -1 stands for no selection
  // in both directions.
  if (!combo) return;
  if (m_save) {
    value = combo->currentIndex();
  } else {
    combo->setCurrentIndex(value);
  }
}

// ---- dialog ----

CDialog::CDialog(const DialogTemplate& tmpl, IUiServices& services) : m_template(tmpl), m_services(services) {}

// A parent window may already have deleted a child page's window. DestroyWindow checks for that;
// leaving it to the unique_ptr alone would delete the window twice.
CDialog::~CDialog() { DestroyWindow(); }

int CDialog::DoModal(QWidget* owner) { return m_services.RunModal(*this, owner); }

bool CDialog::CreateWindow(QWidget* parent, bool child) {
  if (m_window) return false;
  m_ended = false;
  m_result = 0;
  Qt::WindowFlags flags = child ? Qt::Widget : Qt::Dialog;
  if (!child) {
    flags |= Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (m_template.style & kDlgSysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (m_template.style & kDlgMinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
    if (m_template.style & kDlgAppWindow) flags = (flags & ~Qt::Dialog) | Qt::Window;
  }
  const bool resizable = !child && (m_template.style & kDlgResizable);
  if (resizable) flags |= Qt::WindowMaximizeButtonHint;
  m_window = std::make_unique<CDialogWindow>(*this, parent, flags, child);
  // A dialog is a window of its own unless told otherwise; a page lives inside its parent.
  if (child) m_window->setWindowFlags(Qt::Widget);
  m_windowGuard = m_window.get();
  m_window->setWindowTitle(ToQt(m_template.caption ? m_template.caption : ""));
  const QFont font = DialogFont(m_template.font, m_template.pointSize);
  m_window->setFont(font);
  m_baseUnits = DialogBaseUnits(font);

  const QSize size = DluToPixels(QSize(m_template.width, m_template.height), m_baseUnits);
  m_area = new CDialogArea(size, m_window.get());
  // A page fills the room its holder gives it; a window is its area's size, or more if resizable.
  auto* layout = new QVBoxLayout(m_window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (child) {
    m_window->resize(size);
  } else {
    layout->setSizeConstraint(resizable ? QLayout::SetMinimumSize : QLayout::SetFixedSize);
    if (!resizable) m_area->setFixedSize(size);
    BuildMenu();
    if (m_menuBar) layout->setMenuBar(m_menuBar);
  }
  layout->addWidget(m_area);

  for (const ControlTemplate& control : m_template.controls) {
    QWidget* item = nullptr;
    QWidget* placed = MakeControl(control, m_area, item);
    m_area->AddControl(placed, DluToPixels(QRect(control.x, control.y, control.width, control.height), m_baseUnits),
                       control.grow, control.kind == ControlKind::ComboBox);
    placed->setVisible(control.visible);
    if (control.style & kStyleDisabled) item->setEnabled(false);
    if (control.id != kNoId) m_controls[control.id] = item;
  }
  OnInitDialog();
  return true;
}

QWidget* CDialog::Area() const { return m_area; }

QSize CDialog::MinimumSize() const { return m_area ? m_area->minimumSize() : QSize(); }

void CDialog::FitItem(int id, QSize atLeast) {
  if (!m_area) return;
  m_area->FitControl(PlacedItem(id), atLeast);
  if (!m_window || !m_window->isWindow()) return;
  if (QLayout* layout = m_window->layout()) layout->activate();
  m_window->resize(m_window->size().expandedTo(m_window->minimumSizeHint()));
}

QWidget* CDialog::PlacedItem(int id) const {
  return OuterOf(GetDlgItem(id), m_area);
}

void CDialog::BuildMenu() {
  if (m_menuEntries.empty()) return;
  m_menuBar = new QMenuBar(m_window.get());
  std::map<std::string, QMenu*> menus;
  for (const MenuEntry& entry : m_menuEntries) {
    // The reference is to the map's own slot, which starts out null, so the first entry with a
    // title makes the menu and later ones join it. Entries titled A, B, A give two menus, A
    // holding two actions.
    QMenu*& menu = menus[entry.menu];
    if (!menu) menu = m_menuBar->addMenu(ToQt(entry.menu));
    QAction* action = menu->addAction(ToQt(entry.text));
    // Copied because the lambda outlives this loop, and a later AddMenuEntry may move the entries
    // in memory.
    const int command = entry.commandId;
    const bool sys = entry.sysCommand;
    QObject::connect(action, &QAction::triggered, m_window.get(), [this, command, sys] {
      if (sys) {
        SendSysCommand(command);
      } else {
        SendCommand(command);
      }
    });
  }
}

namespace {

bool AtEnd(const QScrollBar* bar) { return !bar || bar->value() >= bar->maximum(); }

// Text set by code sends no change notification; only the user's edits do. A text that goes on
// from the one shown only adds its tail, so the user's selection and place in it stay.
void SetLines(QPlainTextEdit* edit, std::string_view text) {
  const QSignalBlocker quiet(edit);
  const QString lines = ToQtLines(text);
  const QString shown = edit->toPlainText();
  QScrollBar* bar = edit->verticalScrollBar();
  const bool atEnd = AtEnd(bar);
  if (!shown.isEmpty() && lines.size() > shown.size() && lines.startsWith(shown)) {
    QTextCursor end(edit->document());
    end.movePosition(QTextCursor::End);
    end.insertText(lines.mid(shown.size()));
  } else {
    edit->setPlainText(lines);
  }
  if (atEnd && bar) bar->setValue(bar->maximum());
}

template <class Send>
QWidget* MakeMultiLineEdit(const ControlTemplate& control, QWidget* parent, Send send) {
  auto* edit = new QPlainTextEdit(parent);
  SetLines(edit, control.text ? control.text : "");
  // Lines wrap at the edge unless the edit scrolls sideways.
  edit->setLineWrapMode(control.style & kStyleAutoHScroll ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
  edit->setVerticalScrollBarPolicy(control.style & kStyleVScroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit->setTabChangesFocus(true);  // Tab walks the dialog as from any other control
  if (control.style & kStyleReadOnly) {
    edit->setReadOnly(true);
    // Still selectable and copyable from the keyboard, as a read-only edit is.
    edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    FollowEnd(edit->verticalScrollBar());
  }
  QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [send] { send(Notify::Change); });
  return edit;
}

}  // namespace

QWidget* CDialog::MakeControl(const ControlTemplate& control, QWidget* parent, QWidget*& item) {
  item = MakeItem(control, parent);
  return OuterOf(item, parent);
}

QWidget* CDialog::MakeItem(const ControlTemplate& control, QWidget* parent) {
  const QString text = ToQt(control.text ? control.text : "");
  const int id = control.id;
  auto sink = [this](CNotify& n) { Dispatch(n); };
  auto send = [this, id](Notify code) {
    CNotify n;
    n.code = code;
    n.id = id;
    Dispatch(n);
  };
  switch (control.kind) {
    case ControlKind::PushButton: {
      auto* button = new QPushButton(text, parent);
      button->setAutoDefault(false);
      if (control.style & kStyleDefault) button->setDefault(true);
      QObject::connect(button, &QPushButton::clicked, button, [send] { send(Notify::Click); });
      return button;
    }
    case ControlKind::RadioButton: {
      auto* radio = new QRadioButton(text, parent);
      QObject::connect(radio, &QRadioButton::clicked, radio, [send] { send(Notify::Click); });
      return radio;
    }
    case ControlKind::CheckBox: {
      auto* box = new QCheckBox(text, parent);
      QObject::connect(box, &QCheckBox::clicked, box, [send] { send(Notify::Click); });
      return box;
    }
    case ControlKind::GroupBox:
      return new CGroupBox(text, parent);
    case ControlKind::Static: {
      if (control.style & kStyleRunText) {
        auto* view = new CRunTextView(parent);
        view->Text()->SetRunText(control.text ? control.text : "");
        return view->Text();
      }
      auto* label = new QLabel(text, parent);
      label->setTextFormat(Qt::PlainText);  // a text from a file is shown as it is, never as markup
      label->setAlignment((control.style & kStyleCentre ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
      return label;
    }
    case ControlKind::Edit: {
      if (control.style & kStyleMultiLine) return MakeMultiLineEdit(control, parent, send);
      auto* edit = new QLineEdit(text, parent);
      if (control.style & kStylePassword) edit->setEchoMode(QLineEdit::Password);
      if (control.style & kStyleReadOnly) edit->setReadOnly(true);
      QObject::connect(edit, &QLineEdit::textEdited, edit, [send] { send(Notify::Change); });
      return edit;
    }
    case ControlKind::ListView: {
      auto* list = new CListView(parent);
      list->SetSink(id, sink);
      if (!(control.style & kStyleBorder)) list->setFrameShape(QFrame::NoFrame);
      return list;
    }
    case ControlKind::Tab: {
      auto* tab = new CTabCtrl(parent);
      tab->SetSink(id, sink);
      return tab;
    }
    case ControlKind::CheckListBox:
      return new CCheckListBox(parent);
    case ControlKind::IpAddress:
      return new CIpAddressCtrl(parent);
    case ControlKind::Progress: {
      auto* bar = new QProgressBar(parent);
      bar->setRange(0, 100);
      bar->setValue(0);
      bar->setTextVisible(false);
      return bar;
    }
    case ControlKind::ComboBox: {
      auto* combo = new QComboBox(parent);
      // The template's height is the dropped list's: as many rows as fit below the box.
      const int listHeight = MulDiv(control.height, m_baseUnits.height(), 8);
      const int row = std::max(1, combo->fontMetrics().height() + 4);
      combo->setMaxVisibleItems(std::max(1, listHeight / row - 1));
      QObject::connect(combo, &QComboBox::activated, combo, [send](int) { send(Notify::SelChange); });
      return combo;
    }
  }
  return new QWidget(parent);
}

void CDialog::DestroyWindow() {
  m_controls.clear();
  m_area = nullptr;
  m_menuBar = nullptr;
  // The guard is also null when no window was made or it is already gone; release() on an empty
  // pointer does nothing then. The ended flag and the result are left alone, so they can still be
  // read after the window is destroyed.
  if (!m_windowGuard) {
    (void)m_window.release();  // a parent window has already deleted it
  } else {
    m_window.reset();
  }
}

void CDialog::EndDialog(int result) {
  m_ended = true;
  m_result = result;
  // done() hides the window and ends its exec() loop. A window not yet shown, as during
  // OnInitDialog, just has its outcome recorded, and RunModal checks IsEnded before showing it.
  if (m_window && m_window->isVisible()) m_window->done(result);
}

// Null for an unknown id, and also for a control that has since been deleted, because the map
// holds QPointers.
QWidget* CDialog::GetDlgItem(int id) const {
  const auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second.data();
}

std::string CDialog::GetItemText(int id) const {
  QWidget* widget = GetDlgItem(id);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return FromQt(edit->text());
  if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) return FromQtLines(box->document()->toRawText());
  if (auto* run = dynamic_cast<CRunText*>(widget)) return run->RunText();
  if (auto* label = qobject_cast<QLabel*>(widget)) return FromQt(label->text());
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return FromQt(button->text());
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return FromQt(group->title());
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return FromQt(combo->currentText());
  if (auto* ip = qobject_cast<CIpAddressCtrl*>(widget)) return ip->GetAddress();
  return {};
}

void CDialog::SetItemText(int id, std::string_view text) {
  QWidget* widget = GetDlgItem(id);
  const QString value = ToQt(text);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(value);
  } else if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
    SetLines(box, text);
  } else if (auto* run = dynamic_cast<CRunText*>(widget)) {
    run->SetRunText(text);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(value);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(value);
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(value);
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    combo->setCurrentText(value);
  } else if (auto* ip = qobject_cast<CIpAddressCtrl*>(widget)) {
    ip->SetAddress(text);
  }
}

void CDialog::AppendItemText(int id, std::string_view text) {
  QWidget* widget = GetDlgItem(id);
  auto* box = qobject_cast<QPlainTextEdit*>(widget);
  if (!box) {
    std::string shown = GetItemText(id);
    if (qobject_cast<QLabel*>(widget)) {
      AppendEntry(shown, text);
    } else {
      shown += text;
    }
    SetItemText(id, shown);
    return;
  }
  QScrollBar* bar = box->verticalScrollBar();
  const bool atEnd = AtEnd(bar);
  {
    const QSignalBlocker quiet(box);
    // A cursor of its own: the user's selection stays where it is.
    QTextCursor end(box->document());
    end.movePosition(QTextCursor::End);
    // A log entry starts on a line of its own.
    if (box->isReadOnly() && !text.empty() && !end.block().text().isEmpty()) end.insertText(QStringLiteral("\n"));
    end.insertText(ToQtLines(text));
  }
  if (atEnd && bar) bar->setValue(bar->maximum());
}

void CDialog::EnableItem(int id, bool enable) {
  if (QWidget* widget = GetDlgItem(id)) widget->setEnabled(enable);
}

bool CDialog::IsItemEnabled(int id) const {
  QWidget* widget = GetDlgItem(id);
  return widget && widget->isEnabled();
}

bool CDialog::IsItemVisible(int id) const {
  QWidget* widget = GetDlgItem(id);
  // isHidden() tells whether the control itself was hidden, whereas isVisible() would be false for
  // every control until the window is shown. Code that runs before then, such as OnInitDialog,
  // still gets a useful answer.
  return widget && !widget->isHidden();
}

bool CDialog::IsChecked(int id) const {
  auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id));
  return button && button->isChecked();
}

void CDialog::SetChecked(int id, bool checked) {
  if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id))) button->setChecked(checked);
}

// False without a window or after a failed item. A failed save is not rolled back: members
// exchanged before the failure keep what was read.
bool CDialog::UpdateData(bool save) {
  if (!m_window) return false;
  CDataExchange exchange(*this, save);
  DoDataExchange(exchange);
  return !exchange.Failed();
}

bool CDialog::Dispatch(CNotify& notification) {
  // The first matching route wins, so an entry for a click on IDOK or IDCANCEL replaces the
  // default below, and its handler must call OnOK or OnCancel itself if that is still wanted. A
  // handler must not call SetMessageMap, which would destroy the routes while this loop runs over
  // them.
  for (const Route& route : m_map) {
    if (route.code == notification.code && route.id == notification.id) {
      route.handler(notification);
      return true;
    }
  }
  if (notification.code == Notify::Click && notification.id == IDOK) {
    OnOK();
    return true;
  }
  if (notification.code == Notify::Click && notification.id == IDCANCEL) {
    OnCancel();
    return true;
  }
  if (notification.code == Notify::SysCommand) {
    OnSysCommand(notification.id);
    return true;
  }
  return false;
}

void CDialog::Click(int id) {
  QWidget* widget = GetDlgItem(id);
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    // A disabled or hidden button cannot be clicked by a user, but the handler stays reachable.
    if (button->isEnabled()) {
      // click() emits clicked, so the notification takes the same way to Dispatch as a real click,
      // and a check box changes state first.
      button->click();
      return;
    }
    return;
  }
  // For other controls, and ids without a control, the notification is sent directly: Click(IDOK)
  // in a template with no such button still reaches OnOK.
  CNotify n;
  n.code = Notify::Click;
  n.id = id;
  Dispatch(n);
}

void CDialog::Type(int id, std::string_view text) {
  QWidget* widget = GetDlgItem(id);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    // The text is set before Change is sent, so a handler that reads the control sees the new
    // text.
    edit->setText(ToQt(text));
    CNotify n;
    n.code = Notify::Change;
    n.id = id;
    Dispatch(n);
  } else if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
    SetLines(box, text);
    CNotify n;
    n.code = Notify::Change;
    n.id = id;
    Dispatch(n);
  } else if (auto* ip = qobject_cast<CIpAddressCtrl*>(widget)) {
    ip->SetAddress(text);
  }
}

void CDialog::SelectComboItem(int id, int index) {
  if (auto* combo = qobject_cast<QComboBox*>(GetDlgItem(id))) {
    combo->setCurrentIndex(index);
    CNotify n;
    n.code = Notify::SelChange;
    n.id = id;
    Dispatch(n);
  }
}

void CDialog::SelectTab(int id, int index) {
  if (auto* tab = qobject_cast<CTabCtrl*>(GetDlgItem(id))) {
    tab->SetCurSel(index);
    CNotify n;
    n.code = Notify::SelChange;
    n.id = id;
    Dispatch(n);
  }
}

// A command without a route is dropped, while a system command without one goes to OnSysCommand.
void CDialog::SendCommand(int commandId) {
  CNotify n;
  n.code = Notify::Command;
  n.id = commandId;
  Dispatch(n);
}

void CDialog::SendSysCommand(int commandId) {
  CNotify n;
  n.code = Notify::SysCommand;
  n.id = commandId;
  Dispatch(n);
}

bool CDialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void CDialog::OnOK() {
  // A failed exchange leaves the dialog open with the members partly updated. Cancelling does no
  // exchange at all.
  if (UpdateData(true)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

}  // namespace ui
