// Parses hostile text and walks the whole tree with every reader, checking the index as it goes.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "text/codepage.h"
#include "xml/xml_document.h"
#include "xml/xml_file_mode.h"
#include "xml_tree_check.h"

namespace {

void Walk(CXmlDocument& doc, int depthBudget) {
  while (doc.FindElement() && depthBudget > 0) {
    doc.GetTagName();
    doc.GetElementText();
    if (doc.FindChildElement(doc.GetTagName().c_str())) doc.GetElementText(doc.GetChildPos());
    if (doc.EnterElement()) {
      Walk(doc, depthBudget - 1);
      if (!doc.LeaveElement()) std::abort();
    }
  }
}

// A scratch file for one input, removed when the input is done.
struct ScratchFile {
  ScratchFile() {
    char name[] = "/tmp/xml_fuzz.XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) std::abort();
    ::close(fd);
    path = name;
  }
  ~ScratchFile() { std::remove(path.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  std::string path;
};

// The input is written to a file and read back in read-file mode.
void ReadAsFile(const ScratchFile& scratch, const uint8_t* data, size_t size, int32_t window) {
  std::FILE* f = std::fopen(scratch.path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  CXmlDocument doc;
  xml::CXmlFileMode mode(doc);
  if (!mode.OpenRead(scratch.path, window)) std::abort();
  std::string node;
  // Every node holds at least one character, so the count is bounded by the text.
  for (size_t n = 0; mode.ReadNode(node) != xml::kNodeEnd; ++n)
    if (node.empty() || n > 4 * size + 8) std::abort();
  mode.Close();
}

void WriteAsFile(const ScratchFile& scratch, const std::string& input) {
  const std::string path = scratch.path + ".out";
  CXmlDocument doc;
  xml::CXmlFileMode mode(doc);
  if (!mode.OpenWrite(path, "", 0, 16)) return;
  doc.AddElement("r");
  doc.EnterElement();
  for (size_t at = 0; at < input.size() && at < 256; at += 16) {
    doc.AddElement("e", input.substr(at, 16).c_str());
    doc.SetAttribute(doc.GetPos(), "a", input.substr(at, 8).c_str());
  }
  mode.Close();
  std::remove(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the code page the text is read in.
  static const unsigned kPages[] = {text::kCpUtf8, text::kCpGbk, text::kCpWestern};
  text::SetAnsiCodePage(kPages[data[0] % 3]);
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  CXmlDocument doc;
  doc.SetOptions((data[0] & 0x10) ? kXmlIgnoreCase | kXmlCollapseSpace : 0);
  doc.ParseText(input.c_str());
  if (!xmltest::CheckTree(doc).empty()) std::abort();
  doc.ResetPosition();
  Walk(doc, 64);
  doc.ResetPosition();
  for (int32_t i = 0; i <= doc.GetElementCount(); ++i) {
    doc.GetElementText(i);
    doc.GetTagName(i);
  }
  // Writing keeps the index in step with the text.
  doc.ResetPosition();
  if (doc.FindChildElement()) {
    doc.SetAttribute(doc.GetPos(), "k", input.substr(0, 16).c_str());
    doc.AddElement("n", input.substr(0, 8).c_str(), kAddChild);
    if (!xmltest::CheckTree(doc).empty()) std::abort();
  }
  CXmlDocument::UnescapeText(doc.GetOptions(), input.c_str());
  // Text of ASCII alone has no lead bytes in any page, so the bulk readers (taken without lead
  // bytes) must build what the byte-by-byte readers build under GBK.
  if (std::all_of(input.begin(), input.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    const auto records = [&input, &doc](unsigned page) {
      text::SetAnsiCodePage(page);
      CXmlDocument again;
      again.SetOptions(doc.GetOptions());
      again.ParseText(input.c_str());
      std::string out = again.GetResult();
      for (int32_t i = 0; i < again.GetElementCount(); ++i) {
        const xml::ElementRecord& e = again.GetElement(i);
        for (const int32_t v : {e.nStart, e.nLength, static_cast<int32_t>(e.nTagLengths), static_cast<int32_t>(e.nFlags),
                                e.iElemParent, e.iElemChild, e.iElemNext, e.iElemPrev})
          out += std::to_string(v) + ',';
      }
      return out;
    };
    if (records(text::kCpUtf8) != records(text::kCpGbk)) std::abort();
  }
  // Big inputs are read in part: the window makes the file layer slow to walk them whole.
  {
    const ScratchFile scratch;
    ReadAsFile(scratch, data + 1, std::min<size_t>(size - 1, 1 << 16), 4 + (data[0] & 0x3F));
    WriteAsFile(scratch, input);
  }
  text::SetAnsiCodePage(text::kCpUtf8);
  return 0;
}
