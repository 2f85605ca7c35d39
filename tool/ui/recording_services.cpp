/*
 * Logs each request, then answers message boxes, dialogs and choosers from queues, first in, first
 * out. A test fills the queues before it runs the code and reads the logs afterwards. With its
 * queue empty, a message box is agreed to and a dialog or chooser is cancelled. Web addresses and
 * documents have no queue: the address itself or a flag decides the answer.
 */
#include "ui/recording_services.h"

#include "ui/dialog.h"

namespace ui {

namespace {
template <class T>
T TakeFront(std::deque<T>& queue, T fallback) {
  if (queue.empty()) return fallback;
  T value = std::move(queue.front());
  queue.pop_front();
  return value;
}
}  // namespace

int CRecordingUiServices::MessageBox(QWidget*, const std::string& text, const std::string& caption,
                                     MsgButtons buttons) {
  messages.push_back({text, caption, buttons});
  // The braces make the fallback an int, since both arguments must agree on T.
  return TakeFront(m_messageAnswers, buttons == kMsgYesNo ? int{kResultYes} : int{kResultOk});
}

int CRecordingUiServices::RunModal(CDialog& dialog, QWidget* owner) {
  modalTemplates.push_back(dialog.Template().id);
  // Taken before the window exists, so a dialog that fails to open still uses up its script, and a
  // dialog opened from within the script gets the next one.
  ModalScript script = TakeFront(m_modalScripts, ModalScript());
  if (!dialog.CreateWindow(owner, false)) return -1;
  if (!dialog.IsEnded() && script) script(dialog);
  const int result = dialog.IsEnded() ? dialog.Result() : IDCANCEL;
  dialog.DestroyWindow();
  return result;
}

std::optional<std::string> CRecordingUiServices::ChooseOpenFile(QWidget*, const FileRequest& request) {
  fileRequests.push_back(request);
  return TakeFront(m_openFiles, std::optional<std::string>());
}

std::optional<std::string> CRecordingUiServices::ChooseSaveFile(QWidget*, const FileRequest& request) {
  fileRequests.push_back(request);
  return TakeFront(m_saveFiles, std::optional<std::string>());
}

std::optional<std::string> CRecordingUiServices::ChooseFolder(QWidget*, const std::string&,
                                                              const std::string& start_folder) {
  folderStarts.push_back(start_folder);
  return TakeFront(m_folders, std::optional<std::string>());
}

bool CRecordingUiServices::OpenUrl(const std::string& url) {
  openedUrls.push_back(url);
  return IsWebAddress(url);
}

bool CRecordingUiServices::OpenDocument(const std::string& path) {
  openedDocuments.push_back(path);
  return documentOpenerInstalled;
}

std::vector<std::string> CRecordingUiServices::MessageTexts() const {
  std::vector<std::string> out;
  for (const Message& message : messages) out.push_back(message.text);
  return out;
}

}  // namespace ui
