/*
 * Drives a device through the FRL_DEV SDK, with m_lLoginId as the state shared by the operations.
 * Login starts the SDK if needed and obtains the id, which the requests after it use. Upgrade and
 * DownloadLog start a job in the SDK and poll its handle about once per kStatePollPause until it
 * ends or the wait limit is reached, then release the handle.
 */
#include "device/device_sdk.h"

#include <ferrolink.h>

#include <array>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

std::once_flag g_sdkInitOnce;  // the SDK is started once per process

// call_once makes concurrent first logins wait until the start-up has finished, so none reaches
// the SDK early.
void InitSdkOnce() {
  std::call_once(g_sdkInitOnce, [] {
    FRL_INIT_CONFIG config{};
    config.bytes[0] = 1;
    FRL_DEV_SetInitConfig(0, &config);
    FRL_DEV_Init();
  });
}

}  // namespace

// Reads the SDK's last error, so it has to be called before another SDK call can replace that
// code.
std::string GetSdkErrorText() {
  const int code = FRL_DEV_GetLastError();
  if (code == 1) return {};
  return "调用SDK失败，错误码为" + std::to_string(code) + "，请核查SDK手册";
}

CDeviceSDK::~CDeviceSDK() {
  if (m_lLoginId >= 0) FRL_DEV_Logout(m_lLoginId);
}

int CDeviceSDK::Login(std::string& error) {
  InitSdkOnce();
  FRL_DEVICE_INFO info{};
  m_lLoginId = FRL_DEV_Login(m_strIp.c_str(), static_cast<uint16_t>(m_nPort), m_strUser.c_str(),
                             m_strPassword.c_str(), &info);
  if (m_lLoginId < 0) {
    // Every failed login is stored as -1, the value that also stands for logged out.
    m_lLoginId = -1;
    error = GetSdkErrorText();
    return -1;
  }
  return 0;
}

int CDeviceSDK::Logout(std::string&) {
  FRL_DEV_Logout(m_lLoginId);
  m_lLoginId = -1;
  return 0;
}

int CDeviceSDK::Relogin(std::string& error) { return LogoutThenLogin(error); }

int CDeviceSDK::Upgrade(const std::string&, const std::string& packagePath, std::string& error) {
  const int handle = FRL_DEV_Upgrade(m_lLoginId, 0, packagePath.c_str(), 0, 0);
  if (handle < 0) {
    error = GetSdkErrorText();
    return -1;
  }
  const int r = WaitUpgradeState(handle, error);
  // Closed whatever the outcome, and only after the wait has put any SDK error text into error.
  FRL_DEV_CloseUpgradeHandle(handle);
  return r;
}

// The limit itself is already too late: with 3600000 ms, 3599999 ms elapsed still waits and
// 3600000 does not.
bool CDeviceSDK::MayWaitOn(tessaly::Millis start) { return m_clock.Now() - start < m_stateWaitLimit; }

// State 1 is success, 3 to 11 are failures, -1 is an SDK error, and other values mean waiting on.
// The state is queried before the limit is checked, so a job that finishes during the last pause
// still counts as done.
int CDeviceSDK::WaitUpgradeState(int handle, std::string& error) {
  const tessaly::Millis start = m_clock.Now();
  for (;;) {
    const int state = FRL_DEV_GetUpgradeState(handle);
    if (state == 1) return 0;
    if (state == 3 || (state >= 4 && state <= 11)) {
      error = "升级失败";
      return -1;
    }
    if (state == -1) {
      error = GetSdkErrorText();
      return -1;
    }
    if (!MayWaitOn(start)) {
      error = "升级失败";
      return -1;
    }
    m_clock.Pause(kStatePollPause);
  }
}

int CDeviceSDK::DownloadLog(const std::string& folder, const std::string&, std::string& error) {
  FRL_DOWNLOAD_COND condition{};
  condition.size = sizeof condition;
  condition.type = 2;
  // folder is joined without a separator, so it must end in "/": "logs/" gives "logs/maintain_",
  // then the address and ".log.tar.gz".
  const std::string path = folder + "maintain_" + m_strIp + ".log.tar.gz";
  const int handle = FRL_DEV_StartDownload(m_lLoginId, 27, &condition, sizeof condition, path.c_str());
  if (handle < 0) {
    error = GetSdkErrorText();
    return -1;
  }
  const int r = WaitDownloadState(handle, error);
  FRL_DEV_StopDownload(handle);
  return r;
}

int CDeviceSDK::WaitDownloadState(int handle, std::string& error) {
  // Starts at 0 so that state 4 cannot pass as complete unless the SDK has reported 100.
  int percent = 0;
  const tessaly::Millis start = m_clock.Now();
  for (;;) {
    const int state = FRL_DEV_GetDownloadState(handle, &percent);
    if (state == 1) return 0;
    if (state == 4) {
      if (percent == 100) return 0;
      error = "下载失败";
      return -1;
    }
    if (state == 3) {
      error = "下载失败";
      return -1;
    }
    if (state == -1) {
      error = GetSdkErrorText();
      return -1;
    }
    if (!MayWaitOn(start)) {
      error = "下载失败";
      return -1;
    }
    m_clock.Pause(kStatePollPause);
  }
}

int CDeviceSDK::Reboot(const std::string&, std::string&) {
  // The SDK answers non-zero for success, the reverse of this interface, where 0 is success.
  return FRL_DEV_Reboot(m_lLoginId) != 0 ? 0 : -1;
}

bool CDeviceSDK::XmlRequest(const char* requestLine, const char* body, std::string* reply, std::string& error) {
  if (!requestLine) {
    error = "参数错误";
    return false;
  }
  // A null body is sent as an empty one with length 0, whereas a null request line is refused
  // above.
  if (!body) body = "";
  const size_t requestLen = std::strlen(requestLine);
  const size_t bodyLen = std::strlen(body);
  // The copies hold at most kXmlCopySize - 1 bytes and their terminator; longer texts are refused.
  if (requestLen >= kXmlCopySize || bodyLen >= kXmlCopySize) {
    error = "参数错误";
    return false;
  }
  // Zero-filled, so copying the text without its terminator still leaves a terminated string; 1023
  // bytes is the longest that fits.
  std::array<char, kXmlCopySize> requestCopy{};
  std::array<char, kXmlCopySize> bodyCopy{};
  std::memcpy(requestCopy.data(), requestLine, requestLen);
  std::memcpy(bodyCopy.data(), body, bodyLen);
  std::vector<char> replyBuffer(kXmlReplySize, '\0');
  std::vector<char> statusBuffer(512, '\0');

  // input and output only point into the local buffers, which therefore have to live until the
  // call returns.
  FRL_XML_INPUT input{};
  input.size = sizeof input;
  input.request = requestCopy.data();
  input.request_len = static_cast<uint32_t>(requestLen);
  input.body = bodyCopy.data();
  input.body_len = static_cast<uint32_t>(bodyLen);
  FRL_XML_OUTPUT output{};
  output.size = sizeof output;
  output.reply = replyBuffer.data();
  output.reply_size = static_cast<uint32_t>(replyBuffer.size());
  output.status = statusBuffer.data();
  output.status_size = static_cast<uint32_t>(statusBuffer.size());

  if (FRL_DEV_XmlConfig(m_lLoginId, &input, &output) == 0) {
    error = "接口调用失败";
    return false;
  }
  // Searching at most 65535 of the 65536 bytes bounds the length even without a terminator. reply
  // stays untouched on failure and may be null when the text is not wanted.
  if (reply) reply->assign(replyBuffer.data(), ::strnlen(replyBuffer.data(), kXmlReplySize - 1));
  return true;
}

int CDeviceSDK::GetDeviceType() { return kDeviceTypeSdk; }
