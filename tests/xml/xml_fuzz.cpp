// Parses hostile text and walks the whole tree with every reader, checking the index as it goes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/codepage.h"
#include "xml/xml_document.h"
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
  text::SetAnsiCodePage(text::kCpUtf8);
  return 0;
}
