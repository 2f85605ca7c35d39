// One XML document: a single narrow text in the ANSI code page plus an index of its elements.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xml/element_store.h"

namespace xml {
struct TokenScanner;
struct XmlFileBuffer;
class CXmlFileMode;
}

// Document option bits.
constexpr uint32_t kXmlIgnoreCase = 0x8;
constexpr uint32_t kXmlReadFile = 0x10;
constexpr uint32_t kXmlWriteFile = 0x20;
constexpr uint32_t kXmlTrimSpace = 0x100;
constexpr uint32_t kXmlCollapseSpace = 0x200;

// AddElement flag bits.
constexpr uint32_t kAddCdata = 0x1;
constexpr uint32_t kAddNoLineBreaks = 0x2;
constexpr uint32_t kAddSpaceBeforeSlash = 0x4;
constexpr uint32_t kAddKeepReferences = 0x8;
constexpr uint32_t kAddNoEndTag = 0x10;
constexpr uint32_t kAddEscapeQuotes = 0x100;
constexpr uint32_t kAddReplaceContent = 0x1000;
constexpr uint32_t kAddBefore = 0x2000;
constexpr uint32_t kAddChild = 0x4000;

// AppendResult flag bits: which attribute the value and the number go to.
constexpr uint32_t kResCount = 0x1;
constexpr uint32_t kResType = 0x2;
constexpr uint32_t kResN = 0x4;
constexpr uint32_t kResEncoding = 0x8;
constexpr uint32_t kResLength = 0x10;
constexpr uint32_t kResUpdate = 0x20;
constexpr uint32_t kResMsg = 0x40;

// One text conversion between the ANSI code page, UTF-8, UTF-16 and UTF-32.
struct TextConversion {
  std::string strToEncoding;    // empty = the ANSI code page
  std::string strFromEncoding;  // empty = the ANSI code page
  const void* pFrom = nullptr;
  int32_t nFromLen = 0;  // units of the source encoding
  int32_t nToCount = 0;  // in: destination size in units; out: units produced
  int32_t nFailedChars = 0;
};

class CXmlDocument {
 public:
  explicit CXmlDocument(const char* text = nullptr);

  bool ParseText(const char* text);
  bool IsWellFormed() const;
  void ResetPosition();
  bool FindElement(const char* name = nullptr);
  bool FindChildElement(const char* name = nullptr);
  bool EnterElement();
  bool LeaveElement();
  std::string GetElementText(int32_t index) const;
  std::string GetElementText() const { return GetElementText(m_iPos); }
  std::string GetTagName(int32_t index) const;
  std::string GetTagName() const { return GetTagName(m_iPos); }

  bool AddElement(const char* name, const char* text = nullptr, uint32_t flags = 0);
  bool SetAttribute(int32_t index, const char* name, const char* value);
  bool SetAttribute(const char* name, int value);

  const std::string& GetDoc() const { return m_strDoc; }
  const std::string& GetResult() const { return m_strResult; }
  int32_t GetParentPos() const { return m_iPosParent; }
  int32_t GetPos() const { return m_iPos; }
  int32_t GetChildPos() const { return m_iPosChild; }
  int32_t GetNodeType() const { return m_nNodeType; }
  int32_t GetElementCount() const { return m_iElemCount; }
  int32_t GetElementCapacity() const { return m_elements.Capacity(); }
  // Element 0 stands in for an index that names no element.
  const xml::ElementRecord& GetElement(int32_t index) const { return m_elements[ValidIndex(index) ? index : 0]; }
  uint32_t GetOptions() const { return m_nOptions; }
  // Only the reading options; the file modes belong to the file layer.
  void SetOptions(uint32_t options) { m_nOptions = options & (kXmlIgnoreCase | kXmlTrimSpace | kXmlCollapseSpace); }

  static bool FindAttribute(xml::TokenScanner& scanner, const char* name);
  static std::string EscapeText(const char* text, uint32_t flags);
  static std::string UnescapeText(uint32_t options, const char* text, int32_t length = -1);
  static std::string WrapCdata(const char* text);
  static int32_t ConvertText(TextConversion& conv, void* to, const char* toEncoding = nullptr);
  static int32_t DecodeUtf8Char(const char* end, const char*& cursor);
  static void EncodeUtf8Char(int32_t code, char* to, int32_t& count);
  static bool IsUtf8Text(int32_t count, const char* data, int32_t* multibyte, bool* cutAtEnd);
  static int32_t CodePageFromName(const char* name);
  static bool CodePagesDiffer(const char* a, const char* b);
  static std::string EncodingFromDeclaration(const char* text);
  static void AppendResult(std::string& result, const char* name, const char* value, uint32_t flags,
                           int32_t number, int32_t number2);

 private:
  friend class xml::CXmlFileMode;  // enters and leaves the file modes

  xml::ElementRecord& Elem(int32_t i) { return m_elements[i]; }
  const xml::ElementRecord& Elem(int32_t i) const { return m_elements[i]; }
  bool ValidIndex(int32_t i) const { return i > 0 && i < m_iElemCount; }
  bool ParseDocument();
  int32_t BuildTree(xml::TokenScanner& scanner);
  void UnendElement(int32_t elem, std::string_view name, int32_t offset2);
  void MoveChildrenAfter(int32_t elem, int32_t target);
  int32_t FindInLevel(int32_t parent, int32_t after, const char* path) const;
  void GrowIfFull();
  void LinkElement(int32_t parent, int32_t after, int32_t elem);
  void LinkWritten(int32_t finished, int32_t elem, const char* name);
  void ShiftOffsets(int32_t elem, int32_t diff);
  void ShiftSubtree(int32_t root, int32_t diff);
  void ClearNode() { m_nNodeOffset = m_nNodeLength = 0; m_nNodeType = m_iPos ? 1 : 0; }

  std::string m_strDoc;
  std::string m_strResult;
  int32_t m_iPosParent = 0;
  int32_t m_iPos = 0;
  int32_t m_iPosChild = 0;
  int32_t m_iElemCount = 0;
  int32_t m_iPosDeleted = 0;  // free-list head, used by the write-file mode only
  int32_t m_nNodeType = 0;
  int32_t m_nNodeOffset = 0;
  int32_t m_nNodeLength = 0;
  uint32_t m_nOptions = 0;
  xml::XmlFileBuffer* m_pFileBuf = nullptr;  // set only while a file mode is active
  xml::ElementStore m_elements;
};
