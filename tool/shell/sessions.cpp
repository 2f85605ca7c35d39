/*
 * Turns a login result into the user's message: 1 gives the success text alone, other values the
 * failure text followed by a reason.
 */
#include "shell/sessions.h"

#include "res/texts.h"

std::string LoginResultText(int result) {
  if (result == 1) return res::kLoginOk;
  const char* reason = res::kLoginUnknown;
  switch (result) {
    case -101:
      reason = res::kLoginUnsupported;
      break;
    case -2:
      reason = res::kLoginTooOften;
      break;
    case -1:
      reason = res::kLoginBadAccount;
      break;
    // Result 0 and unlisted codes keep the unknown reason set above.
    default:
      break;
  }
  return std::string(res::kLoginFailed) + reason;
}
