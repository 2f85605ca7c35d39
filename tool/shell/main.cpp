/*
 * Runs the application object; the result of InitInstance becomes the exit code.
 */
#include "shell/tessaly_app.h"

int main(int argc, char** argv) {
  CTessalyApp app;
  return app.InitInstance(argc, argv);
}
