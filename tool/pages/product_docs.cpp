/*
 * Finds the documents of a folder and checks that a name leads to a regular file directly inside
 * it. ListDocuments puts each candidate through DocumentPath, so listing and opening follow the
 * same rule.
 */
#include "pages/product_docs.h"

#include <filesystem>
#include <system_error>

#include "common/dir_list.h"
#include "common/program_folders.h"

namespace {

namespace fs = std::filesystem;

}  // namespace

std::string DocumentFolder(const std::string& programFolder) { return tessaly::JoinPath(programFolder, "产品单页"); }

std::string DocumentPath(const std::string& folder, const std::string& name) {
  // A separator or dot name could lead out of the folder.
  if (folder.empty() || name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return {};
  const std::string path = folder + "/" + name;
  std::error_code ec;
  // Resolves links and fails when the target does not exist.
  const fs::path target = fs::canonical(path, ec);
  if (ec) return {};
  const fs::path home = fs::canonical(folder, ec);
  // A link to "sub/a.doc" is refused, since its parent is not the folder itself.
  if (ec || target.parent_path() != home) return {};
  if (!fs::is_regular_file(target, ec)) return {};
  return path;
}

std::vector<std::string> ListDocuments(const std::string& folder) {
  std::vector<std::string> names;
  if (folder.empty()) return names;
  for (const tessaly::SDirEntry& entry : tessaly::ListFolder(folder, tessaly::EDirFilter::Files)) {
    if (entry.m_strName.find(".doc") == std::string::npos) continue;
    if (DocumentPath(folder, entry.m_strName).empty()) continue;
    names.push_back(entry.m_strName);
  }
  return names;
}
