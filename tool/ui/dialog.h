// A dialog made from its template: controls found by id, notifications routed through a
// message map, members bound to controls by data exchange.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/notify.h"
#include "ui/services.h"
#include "ui/template.h"

class QMenuBar;

namespace ui {

class CDialog;
class CDialogArea;

// One pass of data exchange: from the controls into the members (save) or back.
class CDataExchange {
 public:
  CDataExchange(CDialog& dialog, bool save) : m_dialog(dialog), m_save(save) {}
  bool IsSaving() const { return m_save; }
  bool Failed() const { return m_failed; }

  void Text(int id, std::string& value);
  // An unsigned decimal number; a text that is not one fails the exchange with a prompt.
  void Number(int id, unsigned& value);
  void Check(int id, bool& value);
  void ComboIndex(int id, int& value);
  template <class T>
  void Control(int id, T*& member) {
    member = qobject_cast<T*>(Item(id));
  }

 private:
  QWidget* Item(int id) const;
  CDialog& m_dialog;
  bool m_save;
  bool m_failed = false;
};

class CDialog {
 public:
  CDialog(const DialogTemplate& tmpl, IUiServices& services);
  virtual ~CDialog();
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  const DialogTemplate& Template() const { return m_template; }
  IUiServices& Services() const { return m_services; }

  // Runs the dialog modally through the services; the window exists only meanwhile.
  int DoModal(QWidget* owner = nullptr);
  // Makes the window with its controls and runs OnInitDialog; for modal runs and child pages.
  bool CreateWindow(QWidget* parent, bool child);
  void DestroyWindow();
  bool HasWindow() const { return m_window != nullptr; }
  QDialog* Window() const { return m_window.get(); }
  void EndDialog(int result);
  bool IsEnded() const { return m_ended; }
  int Result() const { return m_result; }
  // Pixels of a dialog-unit size in this dialog's font.
  QSize BaseUnits() const { return m_baseUnits; }
  // The widget that holds the template's controls, and the least size it takes.
  QWidget* Area() const;
  QSize MinimumSize() const;
  // Raises the dialog's minimum size so that this control gets at least this size.
  void FitItem(int id, QSize atLeast);

  QWidget* GetDlgItem(int id) const;
  template <class T>
  T* Item(int id) const {
    return qobject_cast<T*>(GetDlgItem(id));
  }
  std::string GetItemText(int id) const;
  // A multi-line edit's text has "\r\n" line ends both ways.
  void SetItemText(int id, std::string_view text);
  // Adds text at the end of a control's text. In a log (a static or a read-only multi-line edit)
  // it is an entry that starts on a line of its own; a log shown at its end stays there.
  void AppendItemText(int id, std::string_view text);
  void EnableItem(int id, bool enable);
  bool IsItemEnabled(int id) const;
  bool IsItemVisible(int id) const;
  bool IsChecked(int id) const;
  void SetChecked(int id, bool checked);

  bool UpdateData(bool save);

  // Routes one notification through the message map; true when a handler took it.
  bool Dispatch(CNotify& notification);

  // Drive the dialog as a user would.
  void Click(int id);
  void Type(int id, std::string_view text);
  void SelectComboItem(int id, int index);
  void SelectTab(int id, int index);
  void SendCommand(int commandId);
  void SendSysCommand(int commandId);
  void PressEscape() { OnCancel(); }

  // A menu bar above the template's area, with entries that send commands.
  struct MenuEntry {
    std::string menu;  // the menu title, e.g. "帮助(&H)"
    std::string text;
    int commandId;
    bool sysCommand;
  };
  void AddMenuEntry(MenuEntry entry) { m_menuEntries.push_back(std::move(entry)); }
  QMenuBar* MenuBar() const { return m_menuBar; }

 protected:
  virtual void DoDataExchange(CDataExchange&) {}
  virtual bool OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  virtual void OnSysCommand(int) {}

  template <class T, size_t N>
  void SetMessageMap(T* self, const MapEntry<T> (&table)[N]) {
    m_map.clear();
    for (const MapEntry<T>& entry : table) {
      auto handler = entry.handler;
      m_map.push_back({entry.code, entry.id, [self, handler](CNotify& n) { (self->*handler)(n); }});
    }
  }

 private:
  friend class CDialogWindow;
  struct Route {
    Notify code;
    int id;
    std::function<void(CNotify&)> handler;
  };
  // The widget the template places; item gets the control of the id.
  QWidget* MakeControl(const ControlTemplate& control, QWidget* parent, QWidget*& item);
  QWidget* MakeItem(const ControlTemplate& control, QWidget* parent);
  QWidget* PlacedItem(int id) const;
  void BuildMenu();

  const DialogTemplate& m_template;
  IUiServices& m_services;
  std::vector<Route> m_map;
  std::vector<MenuEntry> m_menuEntries;
  std::unique_ptr<QDialog> m_window;
  QPointer<QDialog> m_windowGuard;  // null once a parent window has taken the page down with it
  CDialogArea* m_area = nullptr;  // holds the template's controls
  QMenuBar* m_menuBar = nullptr;
  std::map<int, QPointer<QWidget>> m_controls;
  QSize m_baseUnits{1, 1};
  bool m_ended = false;
  int m_result = 0;
};

}  // namespace ui
