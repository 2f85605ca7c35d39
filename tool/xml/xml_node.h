// Reading one node of markup at a time.
#pragma once

#include <cstdint>
#include <string>

#include "xml/token_scanner.h"

namespace xml {

enum NodeKind : int {
  kNodeEnd = -2,
  kNodeError = -1,
  kNodeEndTag = 0,
  kNodeStartTag = 1,
  kNodeText = 2,
  kNodeWhitespace = 4,
  kNodeCdata = 8,
  kNodePi = 16,
  kNodeComment = 32,
  kNodeDoctype = 64,
};

constexpr uint32_t kNodeEmptyElement = 0x10000;

struct NodeRecord {
  int nNodeType = kNodeEnd;
  int32_t nStart = 0;
  int32_t nLength = 0;
  uint32_t nNodeFlags = 0;
  std::string strMeta;  // result records of the syntax errors of this node
};

// Reads the node at the scanner's next position and moves past it. Start tags, end tags and
// processing instructions leave their name as the scanner's token.
int ReadNode(TokenScanner& scanner, NodeRecord& node);

}  // namespace xml
