// Element records of a parsed document, held in pages of 65,536 so that growing the
// store never moves the records of full pages.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace xml {

constexpr int32_t kMaxStartTagLength = 0x3FFFFF;  // 22 bits of the packed tag lengths
constexpr int32_t kMaxEndTagLength = 0x3FF;       // 10 bits
constexpr int32_t kMaxLevel = 0xFFFF;             // 16 bits of the flags word

// Element flag bits (the low 16 bits hold the level).
constexpr uint32_t kElemFree = 0x20000;
constexpr uint32_t kElemFirstChild = 0x80000;
constexpr uint32_t kElemNoEndTag = 0x100000;
constexpr uint32_t kElemHasError = 0x200000;
constexpr uint32_t kElemNotWellFormed = 0x800000;  // element 0 only

struct ElementRecord {
  int32_t nStart;
  int32_t nLength;
  uint32_t nTagLengths;  // low 22 bits start tag, high 10 bits end tag
  uint32_t nFlags;       // low 16 bits level
  int32_t iElemParent;
  int32_t iElemChild;
  int32_t iElemNext;
  int32_t iElemPrev;  // in a first child: the last child of the parent

  int32_t StartTagLen() const { return static_cast<int32_t>(nTagLengths & kMaxStartTagLength); }
  int32_t EndTagLen() const { return static_cast<int32_t>(nTagLengths >> 22); }
  void SetStartTagLen(int32_t n) { nTagLengths = (nTagLengths & ~uint32_t(kMaxStartTagLength)) | uint32_t(n); }
  void SetEndTagLen(int32_t n) { nTagLengths = (nTagLengths & uint32_t(kMaxStartTagLength)) | (uint32_t(n) << 22); }
  int32_t Level() const { return static_cast<int32_t>(nFlags & kMaxLevel); }
  void SetLevel(int32_t level) { nFlags = (nFlags & ~uint32_t(kMaxLevel)) | uint32_t(level); }
  bool Has(uint32_t flag) const { return (nFlags & flag) != 0; }
};

class ElementStore {
 public:
  static constexpr int kPageBits = 16;
  static constexpr int32_t kPageSize = 1 << kPageBits;

  ElementStore() = default;
  ElementStore(const ElementStore& other);
  ElementStore& operator=(const ElementStore& other);
  ElementStore(ElementStore&&) noexcept = default;
  ElementStore& operator=(ElementStore&&) noexcept = default;

  ElementRecord& operator[](int32_t i) { return m_pages[static_cast<uint32_t>(i) >> kPageBits].get()[i & (kPageSize - 1)]; }
  const ElementRecord& operator[](int32_t i) const {
    return m_pages[static_cast<uint32_t>(i) >> kPageBits].get()[i & (kPageSize - 1)];
  }

  int32_t Capacity() const { return m_nCapacity; }
  int32_t PageCount() const { return static_cast<int32_t>(m_pages.size()); }
  int32_t PageSize(int32_t page) const;

  // Capacity becomes at least `count`, but never more than one page beyond the last.
  void Grow(int32_t count);
  void Release();

 private:
  // Records are plain data in malloc'd pages, so that the last page grows in place when it can.
  struct PageFree {
    void operator()(ElementRecord* page) const { std::free(page); }
  };
  using Page = std::unique_ptr<ElementRecord, PageFree>;
  static Page Resize(Page page, int32_t records);

  std::vector<Page> m_pages;
  int32_t m_nCapacity = 0;
};

}  // namespace xml
