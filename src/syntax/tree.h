// Teardown of syntax trees without recursion. Patterns nest as deep as the
// parsers' stack budget lets them, and a loop may build an expression chain
// thousands of links long: dropping either node by node would take a frame
// per level, so their destructors hand their sub-nodes to drop_children.
#pragma once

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

}  // namespace morvel::syntax
