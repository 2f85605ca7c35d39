// Shared by the tests and the fuzz target: a short dump of the element tree and a check that
// every record is linked consistently and lies inside the document text.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "xml/xml_document.h"

namespace xmltest {

// "a(b,c!)": tag names, "!" for an element without end tag, children in parentheses.
inline void DumpLevel(const CXmlDocument& doc, int32_t first, std::string& out) {
  for (int32_t e = first; e; e = doc.GetElement(e).iElemNext) {
    if (e != first) out += ',';
    out += doc.GetTagName(e);
    if (doc.GetElement(e).Has(xml::kElemNoEndTag)) out += '!';
    if (const int32_t child = doc.GetElement(e).iElemChild) {
      out += '(';
      DumpLevel(doc, child, out);
      out += ')';
    }
  }
}

inline std::string Dump(const CXmlDocument& doc) {
  std::string out;
  DumpLevel(doc, doc.GetElement(0).iElemChild, out);
  return out;
}

// Every element in document order as "start+length:tag=text", so that an index corrected in
// place can be compared with a fresh parse of the same text.
inline std::string Records(const CXmlDocument& doc) {
  std::string out;
  std::vector<int32_t> todo;
  for (int32_t e = doc.GetElement(0).iElemChild; e; e = doc.GetElement(e).iElemNext) todo.push_back(e);
  std::reverse(todo.begin(), todo.end());
  while (!todo.empty()) {
    const int32_t e = todo.back();
    todo.pop_back();
    const xml::ElementRecord& r = doc.GetElement(e);
    out += std::to_string(r.nStart) + "+" + std::to_string(r.nLength) + "/" + std::to_string(r.StartTagLen()) + "/" +
           std::to_string(r.EndTagLen()) + ":" + doc.GetTagName(e) + "=" + doc.GetElementText(e) + ";";
    std::vector<int32_t> kids;
    for (int32_t c = r.iElemChild; c; c = doc.GetElement(c).iElemNext) kids.push_back(c);
    todo.insert(todo.end(), kids.rbegin(), kids.rend());
  }
  return out;
}

// Empty when the tree is sound, else what is wrong.
inline std::string CheckTree(const CXmlDocument& doc) {
  const int64_t size = static_cast<int64_t>(doc.GetDoc().size());
  const int32_t count = doc.GetElementCount();
  if (count < 1 || count > doc.GetElementCapacity()) return "count beyond capacity";
  std::string why;
  int64_t visited = 0;
  // Iterative walk so that deep documents do not exhaust the stack.
  int32_t parent = 0;
  int32_t e = doc.GetElement(0).iElemChild;
  int64_t lastStart = -1;
  while (e) {
    if (e <= 0 || e >= count) return "index out of range";
    if (++visited > count) return "cycle";
    const xml::ElementRecord& r = doc.GetElement(e);
    if (r.iElemParent != parent) return "parent link";
    if (r.nStart < 0 || r.nLength < r.StartTagLen() || int64_t(r.nStart) + r.nLength > size) return "extent";
    if (r.nStart <= lastStart) return "order";
    lastStart = r.nStart;
    if (doc.GetDoc()[r.nStart] != '<') return "start is not '<'";
    const xml::ElementRecord& p = doc.GetElement(parent);
    if (parent && (r.nStart < p.nStart || int64_t(r.nStart) + r.nLength > int64_t(p.nStart) + p.nLength))
      return "outside parent";
    const int32_t first = p.iElemChild;
    if ((e == first) != r.Has(xml::kElemFirstChild)) return "first-child flag";
    if (!r.iElemNext && doc.GetElement(first).iElemPrev != e) return "ring";
    if (r.iElemNext && doc.GetElement(r.iElemNext).iElemPrev != e) return "previous link";
    if (r.iElemChild) {
      parent = e;
      e = r.iElemChild;
      continue;
    }
    while (e && !doc.GetElement(e).iElemNext) {
      e = doc.GetElement(e).iElemParent;
      parent = e ? doc.GetElement(e).iElemParent : 0;
    }
    if (e) e = doc.GetElement(e).iElemNext;
  }
  return why;
}

}  // namespace xmltest
