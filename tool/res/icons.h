// The program's icon resources by id, as paths into the resources built into the program.
#pragma once

#include "res/ids.h"

namespace res {

// Empty for an id that has no icon.
inline const char* IconPath(int id) { return id == IDR_MAINFRAME ? ":/res/tessaly.svg" : ""; }

}  // namespace res
