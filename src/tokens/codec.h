// The encoding in which token streams cross between the host binding and the
// core.
//
// Host to core, one level at a time: a u32 count, then per tree a tag byte,
// the tree's u32 index in the host's table (its span is entry index + 1 of
// the span table, entry 0 being the call site) and its data. Groups carry
// only their delimiter; their contents are fetched on demand with the same
// encoding. A shape-only fetch sends identifiers and literals as unspelled
// records, with no data.
//
// Core to host, a whole stream: trees the core did not change travel as
// references to the host's table (with the span they have now), everything
// else is spelled out, groups as open/close records. Encoding never recurses
// per nesting level.
#pragma once

#include "tokens/error.h"
#include "tokens/libc.h"
#include "tokens/tokens.h"
#include "tokens/vec.h"

namespace morvel::tokens::codec {

enum InTag : uint8_t {
  InGroup = 0,
  InIdent = 1,
  InRawIdent = 2,
  InPunctAlone = 3,
  InPunctJoint = 4,
  InLiteral = 5,
  InUnspelledIdent = 6,
  InUnspelledLiteral = 7,
};
enum OutTag : uint8_t {
  OutRef = 0,
  OutOpen = 1,
  OutClose = 2,
  OutIdent = 3,
  OutRawIdent = 4,
  OutPunctAlone = 5,
  OutPunctJoint = 6,
  OutLiteral = 7,
};

// Decodes one level; groups become unread host groups served by `host`.
// Malformed data is an error (at the call site).
Result<TokenStream> decode_level(const uint8_t* data, size_t size, const HostSource* host);

// Encodes a whole stream for the host.
Vec<uint8_t> encode(const TokenStream& stream);

// Helpers for tests and fuzzers that play the host: encode one level of a
// stream the way the binding does, numbering trees from `first_origin`,
// identifiers and literals unspelled unless `spelled`.
void encode_level(const TokenStream& stream, uint32_t first_origin, Vec<uint8_t>& out,
                  bool spelled = true);

}  // namespace morvel::tokens::codec
