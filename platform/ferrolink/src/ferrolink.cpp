// The exported calls of the stand-in SDK over a table of simulated devices.
#include "ferrolink.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "sim_file.h"

namespace {

using ferrolink::SimDevice;

// One started upgrade or download. It holds its own copy of the device, taken when the transfer
// starts, so a later logout does not disturb its answers.
struct Transfer {
  int loginId = -1;
  SimDevice device;
  // Counts polls and may run past the end of the sequence; the readers clamp it to the last entry.
  size_t next = 0;         // next answer of the device's sequence
  std::string localPath;   // downloads only
  bool written = false;    // downloads only: archive already delivered
};

// Logins, upgrades and downloads all take their numbers from nextId, so no number is a key in two
// maps: a login may get 0, an upgrade 1 and a download 2. 0 is therefore a valid id, and only -1
// means failure.
struct SdkState {
  bool initialised = false;
  int nextId = 0;
  std::map<int, SimDevice> logins;
  std::map<int, Transfer> upgrades;
  std::map<int, Transfer> downloads;
};

std::mutex g_sdkLock;  // guards g_sdk
SdkState g_sdk;
// Per thread, so a failure on one thread does not overwrite the code another is about to read. Of
// the calls here only a successful login resets it, so read it directly after a failed call.
thread_local int t_lastError = FRL_NOERROR;

int Fail(int code) {
  t_lastError = code;
  return -1;
}

// Reads the source completely before it touches the target directory, so an unreadable source
// leaves nothing behind. An empty source gives an empty archive.
bool WriteArchive(const SimDevice& device, const std::string& path) {
  std::string bytes = "ferrolink archive\n";
  if (device.archivePath) {
    std::ifstream in(*device.archivePath, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    bytes = all.str();
  }
  // Written beside the name and renamed over it, so a failed write keeps the archive already
  // there and never leaves a cut one under the real name.
  std::string partial = path + ".XXXXXX";
  // mkstemp replaces the six X in place, so from here on partial holds the real temporary name
  // that rename and unlink need.
  const int fd = ::mkstemp(partial.data());
  if (fd < 0) return false;
  // mkstemp creates the file for its owner only; this lets other users read the archive.
  bool ok = ::fchmod(fd, 0644) == 0;
  // A write may take fewer bytes than asked. If the first of 10000 bytes takes 4096, the next
  // starts at 4096 with 5904 left. An interrupted write is repeated; any other error, or a write
  // of nothing, ends the loop.
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // close stands first so the descriptor is released even when an earlier step failed, and an
  // error it reports fails the archive too.
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(partial.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(partial.c_str());
  return ok;
}

}  // namespace

extern "C" {

FRL_API int FRL_DEV_SetInitConfig(int, const void*) { return 1; }

FRL_API int FRL_DEV_Init(void) {
  std::lock_guard lock(g_sdkLock);
  g_sdk.initialised = true;
  return 1;
}

FRL_API int FRL_DEV_Login(const char* ip, uint16_t port, const char* user, const char* password,
                          FRL_DEVICE_INFO* info) {
  if (!ip || !user || !password) return Fail(FRL_ERR_PARAMETER);
  // Read anew for each login and before the lock is taken, so edits to the file show at the next
  // login and slow file access does not hold up other calls.
  const auto devices = ferrolink::LoadSimDevices();
  std::lock_guard lock(g_sdkLock);
  if (!g_sdk.initialised) return Fail(FRL_ERR_NOT_INIT);
  for (const SimDevice& d : devices) {
    // The first entry with this address and port decides. A wrong password there ends the search,
    // even if a later entry with the same address would match.
    if (d.ip != ip || d.port != port) continue;
    if (d.user != user || d.password != password) return Fail(FRL_ERR_PASSWORD);
    const int id = g_sdk.nextId++;
    g_sdk.logins[id] = d;
    if (info) std::memset(info, 0, sizeof *info);
    t_lastError = FRL_NOERROR;
    return id;
  }
  return Fail(FRL_ERR_CONNECT);
}

FRL_API int FRL_DEV_Logout(int login_id) {
  std::lock_guard lock(g_sdkLock);
  if (g_sdk.logins.erase(login_id) == 0) {
    t_lastError = FRL_ERR_NOT_LOGGED_IN;
    return 0;
  }
  return 1;
}

FRL_API int FRL_DEV_GetLastError(void) { return t_lastError; }

FRL_API int FRL_DEV_Upgrade(int login_id, int, const char* package_path, int, int) {
  if (!package_path) return Fail(FRL_ERR_PARAMETER);
  // The package is only opened to see that it can be read; its content plays no part in the
  // upgrade.
  if (!std::ifstream(package_path, std::ios::binary)) return Fail(FRL_ERR_FILE);
  std::lock_guard lock(g_sdkLock);
  const auto login = g_sdk.logins.find(login_id);
  if (login == g_sdk.logins.end()) return Fail(FRL_ERR_NOT_LOGGED_IN);
  const int handle = g_sdk.nextId++;
  g_sdk.upgrades[handle] = Transfer{login_id, login->second, 0, {}, false};
  return handle;
}

FRL_API int FRL_DEV_GetUpgradeState(int handle) {
  std::lock_guard lock(g_sdkLock);
  const auto it = g_sdk.upgrades.find(handle);
  if (it == g_sdk.upgrades.end()) return Fail(FRL_ERR_NOT_LOGGED_IN);
  Transfer& t = it->second;
  const auto& states = t.device.upgradeStates;
  // The last state repeats once the sequence is used up: with 5, 6, 1 the fourth and later polls
  // give 1. The list must never be empty, or size() - 1 would wrap around.
  const int state = states[t.next < states.size() ? t.next : states.size() - 1];
  ++t.next;
  return state;
}

FRL_API int FRL_DEV_CloseUpgradeHandle(int handle) {
  std::lock_guard lock(g_sdkLock);
  return g_sdk.upgrades.erase(handle) ? 1 : 0;
}

FRL_API int FRL_DEV_StartDownload(int login_id, int type, const void* condition, int condition_size,
                                  const char* local_path) {
  // The condition is checked for presence and exact size only; its fields are not read.
  if (type != 27 || !condition || condition_size != static_cast<int>(sizeof(FRL_DOWNLOAD_COND)) ||
      !local_path || !*local_path)
    return Fail(FRL_ERR_PARAMETER);
  std::lock_guard lock(g_sdkLock);
  const auto login = g_sdk.logins.find(login_id);
  if (login == g_sdk.logins.end()) return Fail(FRL_ERR_NOT_LOGGED_IN);
  const int handle = g_sdk.nextId++;
  g_sdk.downloads[handle] = Transfer{login_id, login->second, 0, local_path, false};
  return handle;
}

FRL_API int FRL_DEV_GetDownloadState(int handle, int* percent) {
  Transfer snapshot;
  ferrolink::DownloadStep step;
  {
    std::lock_guard lock(g_sdkLock);
    const auto it = g_sdk.downloads.find(handle);
    if (it == g_sdk.downloads.end()) return Fail(FRL_ERR_NOT_LOGGED_IN);
    Transfer& t = it->second;
    const auto& steps = t.device.downloadSteps;
    step = steps[t.next < steps.size() ? t.next : steps.size() - 1];
    ++t.next;
    // State 4 counts as complete only at 100 percent. With the steps 4:50, 4:100, 1:100 the second
    // poll writes the file, and the third finds written set and only reports.
    const bool complete = step.state == 1 || (step.state == 4 && step.percent == 100);
    if (!complete || t.written) {
      if (percent) *percent = step.percent;
      return step.state;
    }
    // Set while the lock is still held, so two polls of one handle cannot both go on to write the
    // file.
    t.written = true;
    // Copied because FRL_DEV_StopDownload may erase the entry, and with it what t refers to, as
    // soon as the lock is released.
    snapshot = t;
  }
  // The file is written outside the lock; a file that cannot be made fails the transfer.
  if (!WriteArchive(snapshot.device, snapshot.localPath)) {
    t_lastError = FRL_ERR_FILE;
    if (percent) *percent = 0;
    return 3;
  }
  if (percent) *percent = step.percent;
  return step.state;
}

FRL_API int FRL_DEV_StopDownload(int handle) {
  std::lock_guard lock(g_sdkLock);
  return g_sdk.downloads.erase(handle) ? 1 : 0;
}

FRL_API int FRL_DEV_Reboot(int login_id) {
  std::lock_guard lock(g_sdkLock);
  const auto login = g_sdk.logins.find(login_id);
  if (login == g_sdk.logins.end()) {
    t_lastError = FRL_ERR_NOT_LOGGED_IN;
    return 0;
  }
  return login->second.rebootAccepted ? 1 : 0;
}

FRL_API int FRL_DEV_XmlConfig(int login_id, const FRL_XML_INPUT* input, FRL_XML_OUTPUT* output) {
  // The null tests come before memchr reads the request. A length that counts a terminating NUL is
  // refused, since the request is looked up by its exact bytes.
  if (!input || !output || input->size != sizeof(FRL_XML_INPUT) ||
      output->size != sizeof(FRL_XML_OUTPUT) || !input->request || !output->reply ||
      output->reply_size == 0 ||
      std::memchr(input->request, '\0', input->request_len) != nullptr) {
    t_lastError = FRL_ERR_PARAMETER;
    return 0;
  }
  std::string reply;
  {
    std::lock_guard lock(g_sdkLock);
    const auto login = g_sdk.logins.find(login_id);
    if (login == g_sdk.logins.end()) {
      t_lastError = FRL_ERR_NOT_LOGGED_IN;
      return 0;
    }
    const auto found = login->second.xmlReplies.find(std::string(input->request, input->request_len));
    if (found == login->second.xmlReplies.end()) {
      t_lastError = FRL_ERR_NOT_SUPPORTED;
      return 0;
    }
    reply = found->second;
  }
  // A reply that is too long is cut and the call still returns 1: with reply_size 8 and a reply of
  // 20 bytes, 7 are copied, the NUL goes to index 7 and reply_len is 7. The subtraction cannot
  // wrap because size 0 was refused above.
  const size_t n = std::min<size_t>(reply.size(), output->reply_size - 1);
  std::memcpy(output->reply, reply.data(), n);
  output->reply[n] = '\0';
  output->reply_len = static_cast<uint32_t>(n);
  if (output->status && output->status_size > 0) output->status[0] = '\0';
  return 1;
}

}  // extern "C"
