/*
 * Opens and closes device sessions through the client library; a login handle of -1 becomes an
 * outcome that also carries the library's last error.
 */
#include <quorvex.h>

#include "shell/sessions.h"

SLoginOutcome CQuorvexSessions::Login(const std::string& ip, const std::string& user, const std::string& password,
                                      int port) {
  qzclient_setServerPort(ip.c_str(), port);
  SLoginOutcome outcome;
  outcome.handle = qzclient_alllogin(ip.c_str(), user.c_str(), password.c_str());
  if (outcome.handle == -1) outcome.lastError = qzclient_getLastError();
  return outcome;
}

void CQuorvexSessions::Logout(int handle) {
  // A failed login's -1 is dropped here without a library call.
  if (handle >= 0) qzclient_logout(handle);
}
