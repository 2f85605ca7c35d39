// The application object: starts the framework, runs the main window, ends with it.
#pragma once

class CTessalyApp {
 public:
  // Runs the main window modally; the process ends when it closes. Returns the exit code.
  int InitInstance(int argc, char** argv);
};
