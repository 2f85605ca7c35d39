#include "flavour.h"

namespace qz {

// The older appliances answer within a second or not at all.
const Flavour& flavour() {
  static constexpr Flavour k{1000, "quorold_log.log", "qzclient86_keepSession...\n", "KeldeSDK-V2.2.0.6", true};
  return k;
}

}  // namespace qz
