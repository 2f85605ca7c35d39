// A stand-in for the desktop that records what the program asked of it and answers from a
// script, so that tests never meet a modal window.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/services.h"

namespace ui {

class CRecordingUiServices final : public IUiServices {
 public:
  struct Message {
    std::string text;
    std::string caption;
    MsgButtons buttons;
  };
  // Drives a modal dialog by control id; returns nothing, the dialog ends itself or is cancelled.
  using ModalScript = std::function<void(CDialog&)>;

  int MessageBox(QWidget* owner, const std::string& text, const std::string& caption, MsgButtons buttons) override;
  int RunModal(CDialog& dialog, QWidget* owner) override;
  std::optional<std::string> ChooseOpenFile(QWidget* owner, const FileRequest& request) override;
  std::optional<std::string> ChooseSaveFile(QWidget* owner, const FileRequest& request) override;
  using IUiServices::ChooseFolder;
  std::optional<std::string> ChooseFolder(QWidget* owner, const std::string& title,
                                          const std::string& start_folder) override;
  bool OpenUrl(const std::string& url) override;
  bool OpenDocument(const std::string& path) override;

  // The next modal dialog runs this script; without one it is cancelled.
  void QueueModal(ModalScript script) { m_modalScripts.push_back(std::move(script)); }
  void QueueMessageAnswer(int answer) { m_messageAnswers.push_back(answer); }
  void QueueOpenFile(std::optional<std::string> path) { m_openFiles.push_back(std::move(path)); }
  void QueueSaveFile(std::optional<std::string> path) { m_saveFiles.push_back(std::move(path)); }
  void QueueFolder(std::optional<std::string> path) { m_folders.push_back(std::move(path)); }

  std::vector<Message> messages;
  std::vector<int> modalTemplates;  // template ids of the modal dialogs run, in order
  std::vector<FileRequest> fileRequests;
  std::vector<std::string> openedUrls;
  std::vector<std::string> openedDocuments;
  bool documentOpenerInstalled = true;  // false: every document open fails, as on a bare desktop
  std::vector<std::string> folderStarts;  // where each folder chooser was to open

  std::vector<std::string> MessageTexts() const;

 private:
  std::deque<ModalScript> m_modalScripts;
  std::deque<int> m_messageAnswers;
  std::deque<std::optional<std::string>> m_openFiles;
  std::deque<std::optional<std::string>> m_saveFiles;
  std::deque<std::optional<std::string>> m_folders;
};

}  // namespace ui
