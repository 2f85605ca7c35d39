/*
 * Hands out one build's constants by reference to a single static object.
 */
#include "flavour.h"

namespace qz {

const Flavour& flavour() {
  static constexpr Flavour k{3000, "quorvex_log.log", "qzclient_keepSession...\n", "KeldSDKC-v3.1.6", false};
  return k;
}

}  // namespace qz
