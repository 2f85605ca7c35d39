// Everything that would open a window of its own or leave the program goes through here, so
// that tests put a recording stand-in in its place and no modal window ever blocks them.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace ui {

class CDialog;

enum MsgButtons { kMsgOk = 0, kMsgOkCancel = 1, kMsgYesNo = 4 };
enum MsgResult { kResultOk = 1, kResultCancel = 2, kResultYes = 6, kResultNo = 7 };

struct FileRequest {
  std::string filter;       // "Name (*.csv)|*.csv|All (*.*)|*.*||"
  std::string defaultExt;   // added by the chooser when the typed name has none
  std::string initialName;
  std::string title;
};

class IUiServices {
 public:
  virtual ~IUiServices() = default;
  virtual int MessageBox(QWidget* owner, const std::string& text, const std::string& caption,
                         MsgButtons buttons = kMsgOk) = 0;
  // Creates the dialog's window, runs it until it ends and destroys the window.
  virtual int RunModal(CDialog& dialog, QWidget* owner) = 0;
  virtual std::optional<std::string> ChooseOpenFile(QWidget* owner, const FileRequest& request) = 0;
  virtual std::optional<std::string> ChooseSaveFile(QWidget* owner, const FileRequest& request) = 0;
  // Opens at start_folder when it names one (else where the desktop chooses).
  virtual std::optional<std::string> ChooseFolder(QWidget* owner, const std::string& title,
                                                  const std::string& start_folder) = 0;
  std::optional<std::string> ChooseFolder(QWidget* owner, const std::string& title) {
    return ChooseFolder(owner, title, std::string());
  }
  // Hands a web address (http or https only) to the desktop's browser.
  virtual bool OpenUrl(const std::string& url) = 0;
  // Hands a local document to the desktop's viewer for it.
  virtual bool OpenDocument(const std::string& path) = 0;
};

// The real thing: Qt's message boxes and choosers, and the desktop's "open".
class CQtUiServices final : public IUiServices {
 public:
  int MessageBox(QWidget* owner, const std::string& text, const std::string& caption, MsgButtons buttons) override;
  int RunModal(CDialog& dialog, QWidget* owner) override;
  std::optional<std::string> ChooseOpenFile(QWidget* owner, const FileRequest& request) override;
  std::optional<std::string> ChooseSaveFile(QWidget* owner, const FileRequest& request) override;
  using IUiServices::ChooseFolder;
  std::optional<std::string> ChooseFolder(QWidget* owner, const std::string& title,
                                          const std::string& start_folder) override;
  bool OpenUrl(const std::string& url) override;
  bool OpenDocument(const std::string& path) override;
};

// The width, in pixels, that a title bar needs to show the caption whole beside the desktop's
// own buttons; a message box is never narrower, so a short text does not cut its caption.
int TitleBarWidth(const std::string& caption);

// "A (*.a)|*.a|B (*.*)|*.*||" as Qt writes it: "A (*.a);;B (*.*)".
std::string QtFilterFromPipes(const std::string& filter);

// Only http and https addresses with a host are handed on.
bool IsWebAddress(const std::string& url);

}  // namespace ui
