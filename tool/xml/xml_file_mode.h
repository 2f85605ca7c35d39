// Entering and leaving the file modes of a document. The program itself never streams a file;
// the tests and the fuzz target reach the file layer through here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "xml/token_scanner.h"
#include "xml/xml_document.h"
#include "xml/xml_file.h"
#include "xml/xml_node.h"

namespace xml {

class CXmlFileMode {
 public:
  explicit CXmlFileMode(CXmlDocument& doc) : m_doc(doc) {}
  ~CXmlFileMode();  // leaves the mode; a write that was not closed leaves no file behind
  CXmlFileMode(const CXmlFileMode&) = delete;
  CXmlFileMode& operator=(const CXmlFileMode&) = delete;

  // Read-file mode. The encoding comes from a byte-order mark, from markup written in UTF-16,
  // or from the XML declaration; otherwise each chunk is tested for UTF-8.
  bool OpenRead(const std::string& path, int32_t bufferTarget);
  // The next node of the file and its text; the window is refilled as the node needs.
  int ReadNode(std::string& text);

  // Write-file mode. A regular file is written under a temporary name and moved to its own
  // name by Close, so that a failed write leaves no partial file there; any other file (a
  // device) is written directly. An empty encoding is taken from the declaration written.
  bool OpenWrite(const std::string& path, const std::string& encoding, uint32_t fileFlags, int32_t bufferTarget);

  // Writes what remains and leaves the mode; false when anything failed.
  bool Close();

  XmlFileBuffer& Buffer() { return m_buf; }
  const std::string& Result() const { return m_buf.strIOResult; }

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  void Enter(uint32_t mode);
  void Leave();
  bool Fail();

  CXmlDocument& m_doc;
  XmlFileBuffer m_buf;
  std::unique_ptr<std::FILE, FileCloser> m_file;
  std::optional<TokenScanner> m_scanner;
  NodeRecord m_node;
  std::string m_target;
  std::string m_temp;  // empty when the target is written directly
  uint32_t m_mode = 0;
};

}  // namespace xml
