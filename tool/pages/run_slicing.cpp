/*
 * Spreads tasks over up to five slices: 7 gives 2, 2, 1, 1, 1 and 3 gives 1, 1, 1.
 */
#include "pages/run_types.h"

std::vector<int> SliceSizes(int tasks) {
  std::vector<int> sizes;
  if (tasks <= 0) return sizes;
  const int q = tasks / 5;
  const int r = tasks % 5;
  for (int t = 0; t < 5; ++t) {
    const int size = q + (t < r ? 1 : 0);
    if (size == 0) break;
    sizes.push_back(size);
  }
  return sizes;
}
