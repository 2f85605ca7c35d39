/*
 * Carries out the program's desktop requests through Qt's modal boxes, choosers and desktop
 * services. Texts are turned into Qt strings on the way in, and chosen paths back into UTF-8 on
 * the way out. A cancelled chooser gives no value rather than an empty path. The modal calls
 * return only when the user is done, whereas opening an address or document just hands it over.
 */
#include "ui/services.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QUrl>

#include "ui/dialog.h"
#include "ui/qt_text.h"

namespace ui {

// Splits at each pipe, then joins the first text of each pair. "A (*.a)|*.a|B (*.*)|*.*||" gives
// five parts, the last one empty; it has no partner, so the loop stops after two pairs with "A
// (*.a);;B (*.*)".
std::string QtFilterFromPipes(const std::string& filter) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : filter) {
    if (c == '|') {
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // Keeps a last pattern that no pipe follows; otherwise "A (*.a)|*.a" would lose its only pair.
  if (!current.empty()) parts.push_back(current);
  std::string out;
  // Pairs of (shown name, pattern); Qt takes the patterns from the shown name's parentheses.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    // An empty name ends the list, even if more pairs follow.
    if (parts[i].empty()) break;
    if (!out.empty()) out += ";;";
    out += parts[i];
  }
  return out;
}

bool IsWebAddress(const std::string& url) {
  const QUrl parsed(ToQt(url), QUrl::StrictMode);
  return parsed.isValid() && (parsed.scheme() == QLatin1String("http") || parsed.scheme() == QLatin1String("https")) &&
         !parsed.host().isEmpty();
}

namespace {
// The window icon, the minimise, maximise and close buttons and the bar's margins, in lines of
// the title font: Qt's own allowance of 50 pixels leaves too little beside them.
constexpr int kTitleBarExtraLines = 10;
}  // namespace

int TitleBarWidth(const std::string& caption) {
  const QFontMetrics metrics(QFontDatabase::systemFont(QFontDatabase::TitleFont));
  // With a title font 18 pixels high, the caption gets 180 pixels beyond its own text.
  return metrics.horizontalAdvance(ToQt(caption)) + kTitleBarExtraLines * metrics.height();
}

int CQtUiServices::MessageBox(QWidget* owner, const std::string& text, const std::string& caption, MsgButtons buttons) {
  QMessageBox box(owner);
  box.setWindowTitle(ToQt(caption));
  box.setTextFormat(Qt::PlainText);  // texts from files and devices are never markup
  box.setText(ToQt(text));
  switch (buttons) {
    case kMsgOkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case kMsgYesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    case kMsgOk:
      box.setStandardButtons(QMessageBox::Ok);
      break;
  }
  // The box takes its width from its layout's minimum when it is shown; a spacer across the
  // layout's foot raises that to what the caption needs.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(TitleBarWidth(caption), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());  // owned by the layout
  }
  // Maps Qt's button values to the program's own result numbers; Ok falls under the default.
  switch (box.exec()) {
    case QMessageBox::Cancel:
      return kResultCancel;
    case QMessageBox::Yes:
      return kResultYes;
    case QMessageBox::No:
      return kResultNo;
    default:
      return kResultOk;
  }
}

int CQtUiServices::RunModal(CDialog& dialog, QWidget* owner) {
  if (!dialog.CreateWindow(owner, false)) return -1;
  // The dialog may already have ended while its window was being created. Its result then stands
  // and exec is skipped, as nothing would be left to end the loop.
  int result = dialog.Result();
  if (!dialog.IsEnded()) {
    dialog.Window()->exec();
    // A window that closes without the dialog having ended counts as cancelled.
    result = dialog.IsEnded() ? dialog.Result() : IDCANCEL;
  }
  dialog.DestroyWindow();
  return result;
}

std::optional<std::string> CQtUiServices::ChooseOpenFile(QWidget* owner, const FileRequest& request) {
  const QString path = QFileDialog::getOpenFileName(owner, ToQt(request.title), ToQt(request.initialName),
                                                    ToQt(QtFilterFromPipes(request.filter)));
  if (path.isEmpty()) return std::nullopt;
  return FromQt(path);
}

std::optional<std::string> CQtUiServices::ChooseSaveFile(QWidget* owner, const FileRequest& request) {
  // Built as an object because the static getSaveFileName has no way to set a default suffix.
  QFileDialog chooser(owner, ToQt(request.title), QString(), ToQt(QtFilterFromPipes(request.filter)));
  chooser.setAcceptMode(QFileDialog::AcceptSave);
  // The chooser accepts an existing file without asking, so the returned path may name one and the
  // question of overwriting is left to the caller.
  chooser.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (!request.defaultExt.empty()) chooser.setDefaultSuffix(ToQt(request.defaultExt));
  if (!request.initialName.empty()) chooser.selectFile(ToQt(request.initialName));
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return std::nullopt;
  return FromQt(chooser.selectedFiles().front());
}

std::optional<std::string> CQtUiServices::ChooseFolder(QWidget* owner, const std::string& title,
                                                      const std::string& start_folder) {
  const QString path = QFileDialog::getExistingDirectory(owner, ToQt(title), ToQt(start_folder));
  if (path.isEmpty()) return std::nullopt;
  return FromQt(path);
}

bool CQtUiServices::OpenUrl(const std::string& url) {
  if (!IsWebAddress(url)) return false;
  // Parsed in the same strict mode as the check, so what was checked is what is opened. True means
  // that the desktop took the request, not that a page was shown.
  return QDesktopServices::openUrl(QUrl(ToQt(url), QUrl::StrictMode));
}

bool CQtUiServices::OpenDocument(const std::string& path) {
  if (path.empty()) return false;
  // fromLocalFile treats the text as a path, so characters such as "#" or "%" in a file name are
  // not read as parts of an address.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(ToQt(path)));
}

}  // namespace ui
