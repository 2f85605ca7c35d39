/*
 * Collects pointers to the rows of all eleven catalogues into one vector, catalogue by catalogue;
 * the rows themselves are not copied.
 */
#include "catalogues.h"

namespace qz {

std::vector<const engine::Exchange*> all_rows() {
  std::vector<const engine::Exchange*> rows;
  for (auto part : {session_rows(), system_rows(), setup_rows(), volume_rows(), array_rows(), share_rows(),
                    nas_user_rows(), network_rows(), fc_iscsi_rows(), monitor_rows(), recorder_rows()})
    for (const auto& x : part) rows.push_back(&x);
  return rows;
}

}  // namespace qz
