// Plays the compiler's side of the token bridge for tests and fuzzers: holds
// the trees it handed out, serves group contents one level at a time like the
// binding does, and decodes the core's output back into trees, resolving
// references to handed-out trees.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame.h"
#include "support/text.h"
#include "tokens/codec.h"
#include "tokens/tokens.h"

namespace morvel::testing {

// How `FakeHost::take` treats the core's output beyond its structure. The
// defaults keep span numbers as they are and accept every token; the fuzz
// harness checks each spelled-out token as the compiler would and traces
// spans back to the input.
class TakeRules {
 public:
  virtual ~TakeRules() = default;
  // Reports malformed output; must not return.
  [[noreturn]] virtual void fail(const std::string& what) const { throw std::runtime_error(what); }
  // The span that a record's span number stands for.
  virtual tokens::Span span(uint32_t id) const { return tokens::Span{id}; }
  // Sees every identifier, punct and literal the core spelled out (rather
  // than referring to a handed-out tree) before it joins the output.
  virtual void spelled(tokens::TokenTree&) const {}
  // Sees the origin of every handed-out tree the output refers to.
  virtual void referenced(uint32_t) const {}
};

class FakeHost {
 public:
  FakeHost() { host_ = MorvelHost{this, &FakeHost::fetch_thunk}; }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // Encodes the top level of `stream`, registering its trees.
  tokens::Vec<uint8_t> hand_over(const tokens::TokenStream& stream, bool spelled = true) {
    tokens::Vec<uint8_t> out;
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
  tokens::TokenStream take(const uint8_t* data, size_t size,
                           const TakeRules& rules = TakeRules{}) const;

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
  tokens::Vec<uint8_t> scratch_;
  size_t fetches_ = 0;
  size_t shape_fetches_ = 0;
};

inline tokens::TokenStream FakeHost::take(const uint8_t* data, size_t size,
                                          const TakeRules& rules) const {
  using namespace tokens;
  struct Level {
    Delimiter delimiter;
    Span span;
    TokenStream trees;
  };
  std::vector<Level> stack(1);
  size_t pos = 0;
  auto need = [&](size_t n) {
    if (size - pos < n) rules.fail("truncated output");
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
        uint32_t span = u32();
        if (origin >= trees_.size()) rules.fail("unknown reference " + std::to_string(origin));
        rules.referenced(origin);
        tree = trees_[origin];
        tree.set_span(rules.span(span));
        tree.set_origin(no_origin);
        stack.back().trees.push(std::move(tree));
        continue;
      }
      case codec::OutOpen: {
        uint8_t d = u8();
        if (d > uint8_t(Delimiter::None)) rules.fail("bad delimiter " + std::to_string(d));
        Span span = rules.span(u32());
        stack.push_back({Delimiter(d), span, {}});
        continue;
      }
      case codec::OutClose: {
        if (stack.size() < 2) rules.fail("unbalanced close");
        Level level = std::move(stack.back());
        stack.pop_back();
        tree = TokenTree::group(level.delimiter, std::move(level.trees), level.span);
        stack.back().trees.push(std::move(tree));
        continue;
      }
      case codec::OutIdent:
      case codec::OutRawIdent: {
        Span span = rules.span(u32());
        tree = TokenTree::ident(text(), span, tag == codec::OutRawIdent);
        break;
      }
      case codec::OutPunctAlone:
      case codec::OutPunctJoint: {
        char ch = char(u8());
        Span span = rules.span(u32());
        tree = TokenTree::punct(ch, tag == codec::OutPunctJoint ? Spacing::Joint : Spacing::Alone,
                                span);
        break;
      }
      case codec::OutLiteral: {
        Span span = rules.span(u32());
        tree = TokenTree::literal(text(), span);
        break;
      }
      default:
        rules.fail("bad tag " + std::to_string(tag));
    }
    rules.spelled(tree);
    stack.back().trees.push(std::move(tree));
  }
  if (stack.size() != 1) rules.fail("unbalanced output");
  return std::move(stack.back().trees);
}

}  // namespace morvel::testing
