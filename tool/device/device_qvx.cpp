/*
 * Drives an appliance through the qzclient library, with m_nSessionId as the state the operations
 * share. Login obtains the session, and the other requests pass it on, so they must come after it.
 * On a cluster, ConnectPeer may move this object to another address and then logs in a second
 * object for the other controller, which m_pPeer owns.
 */
#include "device/device_qvx.h"

#include <arpa/inet.h>
#include <quorvex.h>

#include <array>
#include <cstring>

#include "device/error_texts.h"
#include "device/pushback.h"

namespace {

// Text made only of blanks gives an empty string, which IsIpv4 then rejects.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Controller addresses come from the device; only a dotted IPv4 address is logged in to.
bool IsIpv4(const std::string& text) {
  in_addr a{};
  return ::inet_pton(AF_INET, text.c_str(), &a) == 1;
}

}  // namespace

// Ends only this object's session; a peer in m_pPeer is destroyed with the base part and ends its
// own.
CDeviceQVX::~CDeviceQVX() {
  if (m_nSessionId >= 0) qzclient_logout(m_nSessionId);
}

int CDeviceQVX::Login(std::string& error) {
  // The login call takes no port, so the port is registered for the address beforehand.
  qzclient_setServerPort(m_strIp.c_str(), m_nPort);
  m_nSessionId = qzclient_alllogin(m_strIp.c_str(), m_strUser.c_str(), m_strPassword.c_str());
  if (m_nSessionId < 0) {
    m_nSessionId = -1;
    error = GetQvxErrorText();
    return -1;
  }
  return 0;
}

int CDeviceQVX::Logout(std::string&) {
  // The id is reset afterwards, so a second Logout or the destructor does not end the session
  // again.
  if (m_nSessionId >= 0) qzclient_logout(m_nSessionId);
  m_nSessionId = -1;
  return 0;
}

int CDeviceQVX::Relogin(std::string& error) { return LogoutThenLogin(error); }

int CDeviceQVX::Upgrade(const std::string& packageName, const std::string& packagePath, std::string& error) {
  int deviceResult = 0;
  const int r = qzclient_upload_bios(m_nSessionId, packageName.c_str(), packagePath.c_str(), &deviceResult);
  // A failure of the call itself wins; the device's own result counts only when the call returned
  // 0. With r 0 and deviceResult 5 the method returns 5.
  const int code = r != 0 ? r : deviceResult;
  if (code == 0) return 0;
  error = UpgradeErrorText(code);
  return code;
}

int CDeviceQVX::Reboot(const std::string& command, std::string& error) {
  const int r = qzclient_system_control(m_nSessionId, command.c_str());
  if (r != 0) error = "重启设备失败";
  return r;
}

int CDeviceQVX::DownloadLog(const std::string& folder, const std::string&, std::string& error) {
  SetLogDir(folder);
  // Awaited before the request goes out: the appliance may connect back at once.
  CLogWait wait(m_strIp, folder);
  if (qzclient_download_complete_maintainlog_v2(m_nSessionId) != 0) {
    error = GetQvxErrorText();
    return -1;
  }
  return WaitLogReceived(*this, wait, error, m_clock);
}

// Returns 0 with m_pPeer still null for a device that is not a cluster. Otherwise 0 means that
// both controllers are logged in.
int CDeviceQVX::ConnectPeer(std::string& error) {
  std::string peerIp;
  bool relogin = false;
  if (qzclient_Is_cluster(m_nSessionId) != 1) return 0;

  std::array<char, 64> buffer{};
  // strnlen keeps the read inside the buffer even if the reply fills it without a terminator.
  const auto text = [&buffer] { return std::string(buffer.data(), ::strnlen(buffer.data(), buffer.size())); };
  const int r = qzclient_get_other_info(m_nSessionId, m_strIp.c_str(), buffer.data(), 20);
  if (r == 0) {
    peerIp = Trim(text());
  } else if (r == 1) {
    if (qzclient_get_other_infoEx(m_nSessionId, buffer.data(), static_cast<int>(buffer.size())) == 0) {
      const std::string t = text();
      const auto colon = t.find(':');
      // The reply "A:B" makes A this object's address and B the peer's. Without a colon the own
      // address is cleared, so the check below ends in the error for this controller.
      m_strOriginalIp = m_strIp;
      if (colon == std::string::npos) {
        m_strIp.clear();
        peerIp = Trim(t);
      } else {
        m_strIp = Trim(t.substr(0, colon));
        peerIp = Trim(t.substr(colon + 1));
      }
    }
    relogin = true;
  }

  const std::string unit = m_strOriginalIp.empty() ? m_strIp : m_strOriginalIp;
  if (relogin) {
    std::string scratch;
    if (!IsIpv4(m_strIp)) {
      // The session still belongs to the earlier address, so it is closed before giving up.
      Logout(scratch);
      error = "双控设备" + unit + "在尝试登录到每一个控制器的时候失败";
      return -1;
    }
    if (Relogin(error) == -1) {
      error = "双控设备" + unit + "在尝试登录到每一个控制器的时候失败";
      return -1;
    }
  }
  // Also catches the paths above that found no peer address and left peerIp empty.
  if (!IsIpv4(peerIp)) {
    error = "双控设备" + unit + "在尝试登录到另一个控制器的时候失败";
    return -1;
  }
  auto peer = std::make_unique<CDeviceQVX>(peerIp, m_strUser, m_strPassword, m_nPort, m_clock);
  if (peer->Login(error) == -1) {
    error = "双控设备" + unit + "在尝试登录到另一个控制器的时候失败";
    return -1;
  }
  // Stored only after its login succeeded, so a peer that failed is destroyed on return.
  m_pPeer = std::move(peer);
  return 0;
}

int CDeviceQVX::GetDeviceType() { return kDeviceTypeQvx; }
