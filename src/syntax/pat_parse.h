// The pattern parser's parts, private to its two files: pat_start.cpp reads
// the start of a node, everything that needs no recursion (bindings,
// literals, ranges, paths, references); pat.cpp goes on from there into the
// sub-patterns (elements, fields, groups, alternatives) and holds the entry
// points and the printer.
//
// The parsers fill a node in place (`out`, which starts empty) rather than
// return one: a pattern nests by recursion, and a node on every level of the
// stack would cost far more than the node's place in its parent's vector.
#pragma once

#include "syntax/pat.h"

namespace morvel::syntax::pat_parse {

using PatKind = Pat::Kind;

inline bool peek_range_op(const Cursor& c) { return c.peek_punct(".."); }

// What parse_single does once parse_start has read the start of a node.
// The split keeps the frames that stay on the stack while a sub-pattern is
// parsed small: everything that needs no recursion (look-ahead cursors,
// paths, literals, tokens kept for printing) is done in parse_start, and the
// recursion goes on from parse_single, which keeps nothing of its own.
enum class Then {
  Done,        // the node is complete
  Sub,         // its one sub-pattern follows (`x @ p`)
  SubNoRange,  // its one sub-pattern follows, which is no range (`&p`, `box p`)
  Elems,       // the group at the cursor holds its elements (tuple, slice, tuple struct)
  Fields,      // the braces at the cursor hold its fields (struct)
  Group,       // an invisible group is at the cursor
};

// `ref mut name @` after the caller saw `ref`, `mut` or a name: Sub when
// `@` and a sub-pattern follow. A struct field's shorthand has no `@ sub`.
Result<Then> parse_ident(Cursor& c, Pat& out, bool allow_at = true);

// A path's continuation: `Path(..)`, `Path { .. }`, `m!(..)`, a range, or
// the path (a single plain name is a binding). The path began at `start`.
Result<Then> parse_path_tail(Cursor& c, const Cursor& start, bool allow_range, bool plain_name,
                             bool qualified, Pat& out);

// The start of one pattern, up to where its sub-patterns begin (see Then).
MORVEL_NOINLINE Result<Then> parse_start(Cursor& c, bool allow_range, Pat& out);

}  // namespace morvel::syntax::pat_parse
