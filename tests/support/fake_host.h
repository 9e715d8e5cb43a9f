// Plays the compiler's side of the token bridge for tests and fuzzers: holds
// the trees it handed out, serves group contents one level at a time like the
// binding does, and decodes the core's output back into trees, resolving
// references to handed-out trees.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "frame.h"
#include "tokens/codec.h"
#include "tokens/tokens.h"

namespace morvel::testing {

class FakeHost {
 public:
  FakeHost() { host_ = MorvelHost{this, &FakeHost::fetch_thunk}; }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // Encodes the top level of `stream`, registering its trees.
  std::vector<uint8_t> hand_over(const tokens::TokenStream& stream, bool spelled = true) {
    std::vector<uint8_t> out;
    uint32_t first = uint32_t(trees_.size());
    for (const auto& t : stream) trees_.push_back(t);
    tokens::codec::encode_level(stream, first, out, spelled);
    return out;
  }

  const MorvelHost* host() const { return &host_; }
  size_t fetches() const { return fetches_; }
  // How many of the fetches asked for the shape only.
  size_t shape_fetches() const { return shape_fetches_; }
  // Every tree handed out so far; tree `n` has span `n + 1`.
  const std::vector<tokens::TokenTree>& trees() const { return trees_; }

  // Decodes an output buffer of the core into trees. A reference becomes a
  // copy of the handed-out tree with the span it was given.
  tokens::TokenStream take(const uint8_t* data, size_t size) const;

 private:
  static int32_t fetch_thunk(void* ctx, uint32_t origin, uint32_t mode, const uint8_t** data,
                             size_t* size) {
    auto* self = static_cast<FakeHost*>(ctx);
    if (origin >= self->trees_.size() || !self->trees_[origin].is_group()) return 1;
    if (mode != MorvelFetchSpelled && mode != MorvelFetchShape) return 1;
    ++self->fetches_;
    if (mode == MorvelFetchShape) ++self->shape_fetches_;
    // A fresh buffer each time, so a core that keeps reading the previous
    // one after the next fetch reads freed memory (which ASan reports).
    tokens::TokenStream inner = self->trees_[origin].stream();
    self->scratch_ = self->hand_over(inner, mode == MorvelFetchSpelled);
    *data = self->scratch_.data();
    *size = self->scratch_.size();
    return 0;
  }

  MorvelHost host_;
  std::vector<tokens::TokenTree> trees_;
  std::vector<uint8_t> scratch_;
  size_t fetches_ = 0;
  size_t shape_fetches_ = 0;
};

inline tokens::TokenStream FakeHost::take(const uint8_t* data, size_t size) const {
  using namespace tokens;
  struct Level {
    Delimiter delimiter;
    Span span;
    TokenStream trees;
  };
  std::vector<Level> stack(1);
  size_t pos = 0;
  auto need = [&](size_t n) {
    if (size - pos < n) throw std::runtime_error("truncated output");
  };
  auto u8 = [&] {
    need(1);
    return data[pos++];
  };
  auto u32 = [&] {
    need(4);
    uint32_t v;
    std::memcpy(&v, data + pos, 4);
    pos += 4;
    return v;
  };
  auto text = [&] {
    uint32_t n = u32();
    need(n);
    std::string s(reinterpret_cast<const char*>(data + pos), n);
    pos += n;
    return s;
  };
  while (pos < size) {
    uint8_t tag = u8();
    TokenTree tree;
    switch (tag) {
      case codec::OutRef: {
        uint32_t origin = u32();
        Span span{u32()};
        if (origin >= trees_.size()) throw std::runtime_error("unknown reference");
        tree = trees_[origin];
        tree.set_span(span);
        tree.set_origin(no_origin);
        break;
      }
      case codec::OutOpen: {
        Delimiter d = Delimiter(u8());
        Span span{u32()};
        stack.push_back({d, span, {}});
        continue;
      }
      case codec::OutClose: {
        if (stack.size() < 2) throw std::runtime_error("unbalanced close");
        Level level = std::move(stack.back());
        stack.pop_back();
        tree = TokenTree::group(level.delimiter, std::move(level.trees), level.span);
        break;
      }
      case codec::OutIdent:
      case codec::OutRawIdent: {
        Span span{u32()};
        tree = TokenTree::ident(text(), span, tag == codec::OutRawIdent);
        break;
      }
      case codec::OutPunctAlone:
      case codec::OutPunctJoint: {
        char ch = char(u8());
        Span span{u32()};
        tree = TokenTree::punct(ch, tag == codec::OutPunctJoint ? Spacing::Joint : Spacing::Alone,
                                span);
        break;
      }
      case codec::OutLiteral: {
        Span span{u32()};
        tree = TokenTree::literal(text(), span);
        break;
      }
      default:
        throw std::runtime_error("bad tag");
    }
    stack.back().trees.push(std::move(tree));
  }
  if (stack.size() != 1) throw std::runtime_error("unbalanced output");
  return std::move(stack.back().trees);
}

}  // namespace morvel::testing
