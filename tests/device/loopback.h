// Small loopback socket helpers for the device tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devtest {

// A connected TCP socket from source address `from` to 127.0.0.1:port; -1 on failure. Owned.
class CPusher {
 public:
  CPusher(const std::string& from, uint16_t port);
  ~CPusher();
  CPusher(const CPusher&) = delete;
  CPusher& operator=(const CPusher&) = delete;
  bool Connected() const { return m_fd >= 0; }
  bool Send(const std::vector<uint8_t>& bytes);
  // True when the other side closed the connection within the time limit.
  bool SeesClose(int limitMs);
  void Close();

 private:
  int m_fd = -1;
};

std::vector<uint8_t> Le32(uint32_t v);
std::vector<uint8_t> Be32(uint32_t v);
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts);
std::vector<uint8_t> Text(const std::string& s);

}  // namespace devtest
