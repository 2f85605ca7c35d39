// The tar stream inside a .tar.gz, inflated by zlib so that every member's CRC32 and length are
// checked: a stream that does not check out is an error, never a short or changed archive.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>

namespace unpack {

class CGzipStream {
 public:
  // Fills buf with up to n bytes of the compressed file: the count, 0 at its end, < 0 on error.
  using Input = std::function<ssize_t(char* buf, size_t n)>;

  explicit CGzipStream(Input input);
  ~CGzipStream();
  CGzipStream(const CGzipStream&) = delete;
  CGzipStream& operator=(const CGzipStream&) = delete;

  // The next inflated bytes, valid until the next call: their count, 0 once every member has
  // ended whole, -1 on an error (Error() says which).
  ssize_t Next(const char*& data);

  std::uint64_t Produced() const { return m_produced; }
  // Where the run of zero bytes that ends what was produced so far begins.
  std::uint64_t ZeroRunStart() const { return m_zeroRunStart; }
  const std::string& Error() const { return m_error; }

 private:
  bool Fill();
  ssize_t Fail(std::string text);

  Input m_input;
  z_stream m_zip{};
  bool m_bReady = false;       // inflateInit2 succeeded
  bool m_bInMember = false;    // a member has begun and not yet ended
  bool m_bAnyMember = false;
  bool m_bInputEnded = false;
  std::uint64_t m_produced = 0;
  std::uint64_t m_zeroRunStart = 0;
  std::string m_error;
  unsigned char m_in[65536];
  unsigned char m_out[65536];
};

}  // namespace unpack
