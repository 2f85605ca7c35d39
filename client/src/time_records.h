#pragma once

#include <quorvex.h>

namespace qz {

// Local time now.
qztime* now_qztime(qztime* r);

}  // namespace qz
