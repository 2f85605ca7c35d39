// The device's side of a push-back in the library tests: a connection from a chosen local
// address to the receiver, and the stored file read back.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fixtures/fake_appliance.h"
#include "gtest/gtest.h"
#include "pushback.h"

namespace qztest {

// Connects from `from` to the receiver and sends the bytes; false when nobody listened.
inline bool push(const char* from, const fake::Bytes& b) {
  const int port = qz::pushback_listener_port();
  if (port == 0) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &local.sin_addr);
  ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  if (ok) {
    ::send(fd, b.v.data(), b.v.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char c;
    ::recv(fd, &c, 1, 0);
  }
  ::close(fd);
  return ok;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The main of a push-back test program: only the push-back wait is cut this far, since
// connect and reply waits of a few ms fail on a loaded machine.
inline int RunPushTests(int argc, char** argv) {
  ::setenv("QUORVEX_TIMEOUT_SCALE", "0.05", 1);
  ::setenv("QUORVEX_PUSHBACK_TIMEOUT_SCALE", "0.001", 1);  // 1 200 s becomes 1.2 s
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace qztest
