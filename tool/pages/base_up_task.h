// One device of a baseline-upgrade run: the fields and constructors of a patch task, with the
// set's package names in COM.ini order and the set's package folder.
#pragma once

#include "pages/patch_up_task.h"

struct CBaseUpTask : CPatchUpTask {
  using CPatchUpTask::CPatchUpTask;
};
