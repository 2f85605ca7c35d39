// What a run engine asks of its page's window. Every call may come from any thread and returns
// at once; the window delivers on its UI thread, in call order.
#pragma once

#include <string>

class IRunView {
 public:
  virtual ~IRunView() = default;
  virtual void ClearLogText(int controlId) = 0;
  virtual void AppendLogText(int controlId, const std::string& text) = 0;
  virtual void SetStatusText(int controlId, const std::string& text) = 0;
  // A box with the program's title, the text and an OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  // True from the start handler until the run is over; the start button follows it.
  virtual void RunStateChanged(bool running) = 0;
};
