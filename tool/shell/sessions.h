// The device sessions of the Login command and of Delete and the edit, behind one seam so that
// tests put a fake in place of the client library. Called from a worker thread.
#pragma once

#include <string>

struct SLoginOutcome {
  int handle = -1;    // session id, or -1
  int lastError = 0;  // the library's reason when handle is -1
};

class IDeviceSessions {
 public:
  virtual ~IDeviceSessions() = default;
  virtual SLoginOutcome Login(const std::string& ip, const std::string& user, const std::string& password,
                              int port) = 0;
  virtual void Logout(int handle) = 0;
};

// The client library: set the server's port, log in, and on failure read its last error.
class CQuorvexSessions final : public IDeviceSessions {
 public:
  SLoginOutcome Login(const std::string& ip, const std::string& user, const std::string& password,
                      int port) override;
  void Logout(int handle) override;
};

// The message of the Login command for the result of LoginListedDevice: 1 logged in, 0 no
// record, otherwise the library's last-error code.
std::string LoginResultText(int result);
