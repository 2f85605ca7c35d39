/*
 * Streams a file through a document's text and returns the document to its ordinary state
 * afterwards. OpenRead or OpenWrite must succeed first: they prepare one XmlFileBuffer, and Enter
 * links it with the document. When reading, the scanner shares that buffer and ReadNode hands out
 * one node per call. When writing, Close flushes the remaining text and moves the finished file
 * into place. Close, or else the destructor, ends the mode and detaches the buffer.
 */
#include "xml/xml_file_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>

namespace xml {
namespace {

// Tells apart the temporary names made within one process; the process id in the name does so
// between processes.
std::atomic<unsigned> g_tempSerial{0};

// The encoding of a file that announces none by a byte-order mark: markup written in UTF-16
// shows by its zero bytes, otherwise the declaration in the first bytes names it.
void SniffEncoding(const std::string& head, XmlFileBuffer& f, int32_t& skip) {
  // Past the end this gives 0x100, which equals no byte value, so an empty or very short file
  // simply fails the tests below.
  const auto b = [&](size_t i) { return i < head.size() ? static_cast<unsigned char>(head[i]) : 0x100u; };
  skip = 0;
  if (b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) {
    f.strEncoding = "UTF-8";
    skip = 3;
  } else if (b(0) == 0xFF && b(1) == 0xFE) {
    f.nFileFlags = kFileUtf16Le;
    skip = 2;
  } else if (b(0) == 0xFE && b(1) == 0xFF) {
    f.nFileFlags = kFileUtf16Be;
    skip = 2;
  } else if (b(0) == '<' && b(1) == 0) {
    f.nFileFlags = kFileUtf16Le;
  } else if (b(0) == 0 && b(1) == '<') {
    f.nFileFlags = kFileUtf16Be;
  } else {
    const std::string declared = CXmlDocument::EncodingFromDeclaration(head.c_str());
    const int32_t cp = CXmlDocument::CodePageFromName(declared.c_str());
    // A declaration of a 16-bit form in 8-bit markup is wrong about the bytes: they decide.
    if (cp > 0 && cp != 1200 && cp != 1201 && cp != 12000 && cp != 12001 && cp != 65005) f.strEncoding = declared;
  }
  if (f.Utf16()) {
    f.nFileCharUnitSize = 2;
    f.strEncoding = (f.nFileFlags & kFileUtf16Be) ? "UTF-16BE" : "UTF-16";
  }
}

}  // namespace

// Without Close, text still in the document is not written, and a temporary file is removed
// instead of renamed, so its target keeps whatever it held before.
CXmlFileMode::~CXmlFileMode() {
  if (!m_mode) return;
  m_file.reset();
  if (!m_temp.empty()) ::unlink(m_temp.c_str());
  Leave();
}

void CXmlFileMode::Enter(uint32_t mode) {
  m_mode = mode;
  m_buf.fp = m_file.get();
  m_buf.pstrBuffer = &m_doc.m_strDoc;
  m_doc.m_nOptions |= mode;
  m_doc.m_pFileBuf = &m_buf;
  m_doc.m_strResult.clear();
  m_doc.ResetPosition();
  // The tree starts over: what the file holds is read, or written, from here.
  if (m_doc.m_elements.Capacity() == 0) m_doc.m_elements.Grow(8);
  m_doc.m_iElemCount = 1;
  m_doc.m_iPosDeleted = 0;
  m_doc.Elem(0) = ElementRecord{};
}

void CXmlFileMode::Leave() {
  m_doc.m_nOptions &= ~(kXmlReadFile | kXmlWriteFile);
  // The buffer is a member of this object and the document may outlive it, so the pointer must not
  // stay behind.
  m_doc.m_pFileBuf = nullptr;
  m_doc.ResetPosition();
  m_mode = 0;
  m_scanner.reset();
}

// Call it directly after the failing call, as the error is taken from errno. It closes the file
// but leaves no mode, so it suits only failures before Enter.
bool CXmlFileMode::Fail() {
  RecordFileError(m_buf);
  m_doc.m_strResult = m_buf.strIOResult;
  m_file.reset();
  return false;
}

bool CXmlFileMode::OpenRead(const std::string& path, int32_t bufferTarget) {
  // Checks the document's options too, because another CXmlFileMode may already be streaming the
  // same document.
  if (m_mode || (m_doc.m_nOptions & (kXmlReadFile | kXmlWriteFile))) return false;
  m_buf = XmlFileBuffer{};
  m_file.reset(std::fopen(path.c_str(), "rb"));
  if (!m_file) return Fail();
  struct stat st {};
  if (::fstat(::fileno(m_file.get()), &st) != 0) return Fail();
  if (st.st_size > INT32_MAX) {
    errno = EFBIG;  // offsets are 32-bit
    return Fail();
  }
  m_buf.nFileByteSize = static_cast<int32_t>(st.st_size);
  std::string head(static_cast<size_t>(std::min<int32_t>(m_buf.nFileByteSize, 1024)), '\0');
  if (std::fread(head.data(), 1, head.size(), m_file.get()) != head.size()) return Fail();
  int32_t skip = 0;
  SniffEncoding(head, m_buf, skip);
  // Goes back to just behind a byte-order mark, if there is one; the other bytes examined are read
  // again as text. The offset set next must agree with this position.
  if (std::fseek(m_file.get(), skip, SEEK_SET) != 0) return Fail();
  m_buf.nFileByteOffset = skip;
  m_buf.nBlockSizeBasis = std::max(bufferTarget, 4);
  m_doc.m_strDoc.clear();
  Enter(kXmlReadFile);
  // Comes after Enter so that the options passed include the read flag. The document text is still
  // empty here, and chunks arrive as nodes are read.
  m_scanner.emplace(m_doc.m_strDoc.c_str(), 0, m_doc.m_nOptions);
  m_scanner->pFile = &m_buf;
  return true;
}

int CXmlFileMode::ReadNode(std::string& text) {
  text.clear();
  if (m_mode != kXmlReadFile) return kNodeEnd;
  // Nodes already handed out are no longer needed.
  m_buf.nReadBufferStart = m_scanner->nNext;
  // Earlier refills may have moved or resized the text, so pointer and end are taken afresh for
  // each node.
  m_scanner->szDoc = m_doc.m_strDoc.c_str();
  m_scanner->nEnd = static_cast<int32_t>(m_doc.m_strDoc.size());
  const int kind = xml::ReadNode(*m_scanner, m_node);
  if (kind != kNodeEnd) text.assign(m_doc.m_strDoc, static_cast<size_t>(m_node.nStart), static_cast<size_t>(m_node.nLength));
  return kind;
}

bool CXmlFileMode::OpenWrite(const std::string& path, const std::string& encoding, uint32_t fileFlags,
                             int32_t bufferTarget) {
  if (m_mode || (m_doc.m_nOptions & (kXmlReadFile | kXmlWriteFile))) return false;
  m_buf = XmlFileBuffer{};
  m_target = path;
  m_temp.clear();
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    m_file.reset(std::fopen(path.c_str(), "wb"));
  } else {
    // A fresh name beside the target, so that the move at the end stays on one file system.
    int fd = -1;
    // O_EXCL refuses a name that already exists, and only that error leads to another try, up to
    // 100 times. Any other error ends the loop at once.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
      m_temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(g_tempSerial++);
      fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
      // No file was created under this name, so it is forgotten and cannot be unlinked later.
      m_temp.clear();
      return Fail();
    }
    // The replacement takes over the permission bits of the existing file; the mask strips the
    // file type.
    if (exists) ::fchmod(fd, st.st_mode & 07777);
    m_file.reset(::fdopen(fd, "wb"));
    if (!m_file) {
      ::close(fd);
      ::unlink(m_temp.c_str());
      m_temp.clear();
      return Fail();
    }
  }
  if (!m_file) return Fail();
  // Unbuffered: a write that fails says so at once, with its own error.
  std::setvbuf(m_file.get(), nullptr, _IONBF, 0);
  m_buf.nFileFlags = fileFlags & (kFileUtf16Le | kFileUtf16Be);
  m_buf.strEncoding = encoding;
  m_buf.nBlockSizeBasis = std::max(bufferTarget, 4);
  Enter(kXmlWriteFile);
  // Text the document held before is the start of the file; elements follow it.
  m_doc.m_nNodeOffset = 0;
  m_doc.m_nNodeLength = static_cast<int32_t>(m_doc.m_strDoc.size());
  m_doc.Elem(0).nLength = m_doc.m_nNodeLength;
  if (m_buf.Utf16()) {
    m_buf.nFileCharUnitSize = 2;
    if (m_buf.strEncoding.empty()) m_buf.strEncoding = (m_buf.nFileFlags & kFileUtf16Be) ? "UTF-16BE" : "UTF-16";
    // Written as one unit through WriteRawChunk, so a big-endian file gets it swapped like its
    // text. It also moves the offset to 2, which keeps FlushBuffer from looking for a declared
    // encoding.
    const uint16_t bom = 0xFEFF;
    m_buf.nFileTextLen = 1;
    if (!WriteRawChunk(reinterpret_cast<const char*>(&bom), m_buf)) {
      m_doc.m_strResult = m_buf.strIOResult;
      m_file.reset();
      if (!m_temp.empty()) ::unlink(m_temp.c_str());
      m_temp.clear();
      Leave();
      return false;
    }
  }
  return true;
}

bool CXmlFileMode::Close() {
  if (!m_mode) return false;
  bool ok = true;
  if (m_mode == kXmlWriteFile) {
    ok = m_doc.m_strDoc.empty() || FlushBuffer(-1, m_buf, m_doc.m_strDoc);
    const int fd = ::fileno(m_file.get());
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (ok && !m_temp.empty() && ::fsync(fd) != 0) {
      RecordFileError(m_buf);
      ok = false;
    }
    // Released first, because fclose ends the stream even when it fails, and the smart pointer
    // must not close it again. An earlier error is kept in preference to one from closing.
    std::FILE* f = m_file.release();
    if (std::fclose(f) != 0 && ok) {
      RecordFileError(m_buf);
      ok = false;
    }
    if (!m_temp.empty()) {
      // On one file system rename replaces the target in a single step: others see either the old
      // file or the complete new one. After any failure the temporary is removed and the target
      // stays untouched.
      if (ok && ::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        RecordFileError(m_buf);
        ok = false;
      }
      if (!ok) ::unlink(m_temp.c_str());
      m_temp.clear();
    }
    m_doc.m_strResult = m_buf.strIOResult;
  }
  m_file.reset();
  Leave();
  return ok;
}

}  // namespace xml
