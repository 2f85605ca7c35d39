// A file descriptor, and a folder listing, that close with their owner.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <utility>

namespace unpack {

class CFd {
 public:
  explicit CFd(int fd = -1) : m_fd(fd) {}
  ~CFd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  CFd(CFd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  CFd& operator=(CFd&& other) noexcept {
    std::swap(m_fd, other.m_fd);
    return *this;
  }
  int Get() const { return m_fd; }
  bool IsOpen() const { return m_fd >= 0; }
  bool Close() { return ::close(std::exchange(m_fd, -1)) == 0; }

 private:
  int m_fd;
};

// For std::unique_ptr<DIR, SDirClose>.
struct SDirClose {
  void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace unpack
