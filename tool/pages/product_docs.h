// The troubleshooting documents of the program folder: what the documents page lists and opens.
#pragma once

#include <string>
#include <vector>

// Program folder + "/产品单页", without a trailing separator.
std::string DocumentFolder(const std::string& programFolder);

// The document names directly inside folder, in enumeration order: regular files whose name
// holds ".doc". A link is taken only when it leads to a regular file of the folder itself.
std::vector<std::string> ListDocuments(const std::string& folder);

// The full path of a listed name, or empty when the name no longer leads to a regular file
// inside folder (checked again at opening: the folder may have changed since it was listed).
std::string DocumentPath(const std::string& folder, const std::string& name);
