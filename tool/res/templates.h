// The program's dialog templates.
#pragma once

#include "ui/template.h"

namespace res {

// The template with this id, or null.
const ui::DialogTemplate* FindTemplate(int id);

// Never null for the ids of ids.h.
const ui::DialogTemplate& Template(int id);

}  // namespace res
