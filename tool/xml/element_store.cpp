/*
 * Manages the pages behind the element records: copying, growing and releasing them. Pages below
 * the last are full and the last holds the remainder, so the capacity alone gives each page's
 * size. Every page is allocated through Resize, which matches the free() in its deleter.
 */
#include "xml/element_store.h"

#include <algorithm>
#include <new>

namespace xml {

ElementStore::ElementStore(const ElementStore& other) : m_nCapacity(other.m_nCapacity) {
  m_pages.reserve(other.m_pages.capacity());
  for (int32_t p = 0; p < other.PageCount(); ++p) {
    const int32_t n = other.PageSize(p);
    Page page = Resize(nullptr, n);
    std::copy_n(other.m_pages[p].get(), n, page.get());
    m_pages.push_back(std::move(page));
  }
}

ElementStore& ElementStore::operator=(const ElementStore& other) {
  if (this != &other) {
    // The copy is finished before anything is replaced, so a failed allocation leaves this store
    // as it was.
    ElementStore copy(other);
    *this = std::move(copy);
  }
  return *this;
}

int32_t ElementStore::PageSize(int32_t page) const {
  if (page < 0 || page >= PageCount()) return 0;
  // With a capacity of 70,000, page 0 holds 65,536 records and page 1 holds 4,464.
  return std::min<int32_t>(kPageSize, m_nCapacity - page * kPageSize);
}

void ElementStore::Grow(int32_t count) {
  if (count <= m_nCapacity) return;
  const int32_t last = m_nCapacity ? (m_nCapacity - 1) >> kPageBits : 0;
  int32_t target = (count - 1) >> kPageBits;
  // From a capacity of 100, a request for 200,000 is cut to 131,072, so callers must read
  // Capacity() afterwards.
  if (target > last + 1) {
    target = last + 1;
    count = static_cast<int32_t>(std::min<int64_t>(int64_t(last + 2) * kPageSize, INT32_MAX));
  }
  if (static_cast<int32_t>(m_pages.capacity()) <= target) m_pages.reserve(2 * size_t(target) + 4);
  if (PageCount() <= target) m_pages.resize(target + 1);
  const int32_t lastSize = m_nCapacity - last * kPageSize;  // 0 when the store is empty
  // A short last page must be filled up before a new one follows, because indexing assumes full
  // pages below the last.
  if (last < target && lastSize < kPageSize) m_pages[last] = Resize(std::move(m_pages[last]), kPageSize);
  // The last page keeps its records when it grows; a new page starts empty.
  m_pages[target] = Resize(target == last ? std::move(m_pages[last]) : nullptr, count - target * kPageSize);
  m_nCapacity = count;
}

ElementStore::Page ElementStore::Resize(Page page, int32_t records) {
  void* grown = std::realloc(page.get(), static_cast<size_t>(records) * sizeof(ElementRecord));
  if (!grown) throw std::bad_alloc();
  // realloc has already taken over the old block, so it is let go here and not freed a second
  // time.
  page.release();
  return Page(static_cast<ElementRecord*>(grown));
}

void ElementStore::Release() {
  m_pages.clear();
  m_pages.shrink_to_fit();
  m_nCapacity = 0;
}

}  // namespace xml
