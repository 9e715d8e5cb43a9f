// Building and teardown of syntax trees without a node per frame. Patterns
// nest as deep as the parsers' stack budget lets them, and a loop may build
// an expression chain thousands of links long: dropping either node by node
// would take a frame per level, so their destructors hand their sub-nodes to
// drop_children. Their recursive parsers build each node in place in its
// parent, and `parsed` hands the root over by value.
#pragma once

#include "syntax/cursor.h"
#include "tokens/move.h"
#include "tokens/vec.h"

namespace morvel::syntax {

// Drops the sub-nodes of `node`, which keeps them in its member `children`,
// through a worklist on the heap.
template <class Node, tokens::Vec<Node> Node::*children>
void drop_children(Node& node) {
  if ((node.*children).empty()) return;
  tokens::Vec<Node> pending = tokens::move(node.*children);
  while (!pending.empty()) {
    Node last = tokens::move(pending.back());
    pending.pop_back();
    for (Node& child : last.*children) pending.push_back(tokens::move(child));
    (last.*children).clear();
  }
}

// The node that `parse`, a `Status(Cursor&, Node&)`, builds in place at the
// cursor, by value.
template <class Node, class Parse>
tokens::Result<Node> parsed(Cursor& c, Parse parse) {
  Node node;
  MORVEL_CHECK(parse(c, node));
  return node;
}

}  // namespace morvel::syntax
