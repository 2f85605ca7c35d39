#include "xml/element_store.h"

#include <algorithm>

namespace xml {

ElementStore::ElementStore(const ElementStore& other) : m_nCapacity(other.m_nCapacity) {
  m_pages.reserve(other.m_pages.capacity());
  for (int32_t p = 0; p < other.PageCount(); ++p) {
    const int32_t n = other.PageSize(p);
    auto page = std::make_unique_for_overwrite<ElementRecord[]>(n);
    std::copy_n(other.m_pages[p].get(), n, page.get());
    m_pages.push_back(std::move(page));
  }
}

ElementStore& ElementStore::operator=(const ElementStore& other) {
  if (this != &other) {
    ElementStore copy(other);
    *this = std::move(copy);
  }
  return *this;
}

int32_t ElementStore::PageSize(int32_t page) const {
  if (page < 0 || page >= PageCount()) return 0;
  return std::min<int32_t>(kPageSize, m_nCapacity - page * kPageSize);
}

void ElementStore::Grow(int32_t count) {
  if (count <= m_nCapacity) return;
  const int32_t last = m_nCapacity ? (m_nCapacity - 1) >> kPageBits : 0;
  int32_t target = (count - 1) >> kPageBits;
  if (target > last + 1) {
    target = last + 1;
    count = static_cast<int32_t>(std::min<int64_t>(int64_t(last + 2) * kPageSize, INT32_MAX));
  }
  if (static_cast<int32_t>(m_pages.capacity()) <= target) m_pages.reserve(2 * size_t(target) + 4);
  if (PageCount() <= target) m_pages.resize(target + 1);
  const int32_t lastSize = m_nCapacity - last * kPageSize;  // 0 when the store is empty
  if (last < target && lastSize < kPageSize) {
    auto full = std::make_unique_for_overwrite<ElementRecord[]>(kPageSize);
    if (m_pages[last]) std::copy_n(m_pages[last].get(), lastSize, full.get());
    m_pages[last] = std::move(full);
  }
  auto page = std::make_unique_for_overwrite<ElementRecord[]>(count - target * kPageSize);
  if (target == last && m_pages[last]) std::copy_n(m_pages[last].get(), lastSize, page.get());
  m_pages[target] = std::move(page);
  m_nCapacity = count;
}

void ElementStore::Release() {
  m_pages.clear();
  m_pages.shrink_to_fit();
  m_nCapacity = 0;
}

}  // namespace xml
