// The detection API's texts: the body that starts a task, and the reader of a task's result.
#pragma once

#include <string>

// The start request's body: four lines ending CR LF; type is "total" or "simple".
std::string FormatDetectBody(int taskId, const std::string& type, const std::string& schemaHost);

// What one result reply says of its device.
struct SDetectReading {
  bool answered = false;  // always true: every reply counts, also one that is no document
  int progress = 0;       // the decimal number at the start of <progress>, 0 without one
  bool finished = false;  // progress 100: line holds the findings
  bool sound = false;     // finished with nothing found
  std::string line;       // the text to log for the device
};

// cut: the reply filled the whole reply buffer, so its end may be missing; such a reply is
// never read as sound.
SDetectReading ReadDetectResult(const std::string& ip, const char* reply, bool cut);
