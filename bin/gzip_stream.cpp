/*
 * Inflates a file of one or more gzip members, chunk by chunk. Next loops over Fill, which refills
 * m_in once it is used up, then either skips padding between members or inflates into m_out. The
 * first error is kept by Fail and ends later calls too.
 */
#include "bin/gzip_stream.h"

#include <algorithm>
#include <utility>

namespace unpack {
namespace {

constexpr int kGzipOnly = 15 + 16;  // zlib's window bits for a gzip wrapper and nothing else

}  // namespace

CGzipStream::CGzipStream(Input input) : m_input(std::move(input)) {
  m_bReady = inflateInit2(&m_zip, kGzipOnly) == Z_OK;
}

CGzipStream::~CGzipStream() {
  if (m_bReady) inflateEnd(&m_zip);
}

ssize_t CGzipStream::Fail(std::string text) {
  if (m_error.empty()) m_error = std::move(text);
  return -1;
}

// False only on a read error. At the end of input it returns true with avail_in 0, and Next judges
// whether the stream may end there.
bool CGzipStream::Fill() {
  if (m_zip.avail_in > 0 || m_bInputEnded) return true;
  const ssize_t n = m_input(reinterpret_cast<char*>(m_in), sizeof m_in);
  if (n < 0) return false;
  if (n == 0) m_bInputEnded = true;
  m_zip.next_in = m_in;
  m_zip.avail_in = static_cast<uInt>(n);
  return true;
}

ssize_t CGzipStream::Next(const char*& data) {
  if (!m_bReady) return Fail("no memory");
  if (!m_error.empty()) return -1;
  for (;;) {
    if (!Fill()) return Fail("cannot read the archive");
    if (!m_bInMember) {
      // Between members only zero padding may follow; anything else must be the next member.
      while (m_zip.avail_in > 0 && *m_zip.next_in == 0) {
        ++m_zip.next_in;
        --m_zip.avail_in;
      }
      if (m_zip.avail_in == 0) {
        if (!m_bInputEnded) continue;
        // An end between members is a whole stream only if a member was seen; an empty or all-zero
        // file is an error.
        return m_bAnyMember ? 0 : Fail("not a gzip stream");
      }
      if (inflateReset(&m_zip) != Z_OK) return Fail("no memory");
      m_bInMember = true;
      m_bAnyMember = true;
    }
    m_zip.next_out = m_out;
    m_zip.avail_out = sizeof m_out;
    const int rc = inflate(&m_zip, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      m_bInMember = false;
    } else if (rc == Z_BUF_ERROR) {  // no progress without more input
      if (m_bInputEnded) return Fail("archive cut short");
    } else if (rc != Z_OK) {
      const char* why = m_zip.msg ? m_zip.msg : "bad data";
      return Fail((m_produced == 0 ? "not a gzip stream: " : "damaged archive: ") + std::string(why));
    }
    const size_t n = sizeof m_out - m_zip.avail_out;
    // A header or an empty member yields no bytes, and returning 0 would tell the caller the
    // stream is over.
    if (n == 0) continue;
    const unsigned char* begin = m_out;
    const unsigned char* afterLastSet =
        std::find_if(std::make_reverse_iterator(begin + n), std::make_reverse_iterator(begin),
                     [](unsigned char c) { return c != 0; })
            .base();
    // Uses m_produced before this chunk is added. With 100 bytes before and the last nonzero byte
    // at index 3, the run starts at 104. An all-zero chunk leaves the start alone, so a run can
    // span chunks.
    if (afterLastSet != begin) m_zeroRunStart = m_produced + static_cast<std::uint64_t>(afterLastSet - begin);
    m_produced += n;
    data = reinterpret_cast<const char*>(m_out);
    return static_cast<ssize_t>(n);
  }
}

}  // namespace unpack
