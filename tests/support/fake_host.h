// The test host: the compiler's side of the C ABI as src/lib.rs plays it,
// for the unit tests, the fuzz targets and the command-line expander. It
// holds the trees it handed out, serves group contents one level at a time
// like the binding does, and decodes the core's output back into trees with
// the checks the compiler applies when the binding rebuilds tokens (a valid
// identifier, punctuation character and literal, known references and spans,
// balanced groups). What it refuses goes to `TakeRules::fail`: an exception
// for a unit test, an abort for a fuzzer, an exit for the expander.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "frame.h"
#include "support/text.h"
#include "tokens/codec.h"
#include "tokens/lex.h"
#include "tokens/tokens.h"

namespace morvel::testing {

// ---------------------------------------------------------------------------
// What the compiler accepts when the binding rebuilds a token.

inline bool is_punct_char(char c) {
  return c != 0 && std::string_view("=<>!~+-*/%^&|@.,;:#$?'").find(c) != std::string_view::npos;
}

// `Ident::new` / `Ident::new_raw`: one identifier token, keywords included.
inline bool is_valid_ident(std::string_view text, bool raw) {
  if (text.empty()) return false;
  if (raw &&
      (text == "_" || text == "crate" || text == "self" || text == "super" || text == "Self")) {
    return false;
  }
  tokens::Result<tokens::TokenStream> lexed = tokens::lex(text);
  if (!lexed) return false;
  const tokens::TokenStream& s = *lexed;
  return s.size() == 1 && s[0].is_ident() && !s[0].is_raw() && s[0].text() == tokens::Str(text);
}

// `Literal::from_str`: one literal token, a numeric one possibly negated.
inline bool is_valid_literal(std::string_view text) {
  std::string_view body = text;
  bool negative = !body.empty() && body[0] == '-';
  if (negative) body.remove_prefix(1);
  tokens::Result<tokens::TokenStream> lexed = tokens::lex(body);
  if (!lexed) return false;
  const tokens::TokenStream& s = *lexed;
  if (s.size() != 1 || !s[0].is_literal() || s[0].text() != tokens::Str(body)) return false;
  return !negative || (body[0] >= '0' && body[0] <= '9');
}

// ---------------------------------------------------------------------------
// The host.

// How `FakeHost::take` reports output the compiler would refuse, and what it
// shows a test on the way.
class TakeRules {
 public:
  virtual ~TakeRules() = default;
  // Reports malformed output; must not return.
  [[noreturn]] virtual void fail(const std::string& what) const { throw std::runtime_error(what); }
  // Sees the origin of every handed-out tree the output refers to.
  virtual void referenced(uint32_t) const {}
};

// The spans of the trees `FakeHost::take` decodes.
enum class Spans {
  Numbers,  // the output's span numbers as they are (tree `n` was handed out as span `n + 1`)
  OfInput,  // the spans the handed-out trees carry, so output traces back to the input
};

// The origin that `take` gives the identifiers, punctuation and literals the
// core spelled out, rather than referring to a handed-out tree.
inline constexpr uint32_t spelled = tokens::no_origin - 1;

// The core's answer to one expansion.
struct Expansion {
  int32_t status = MorvelTokens;
  std::string message;  // the panic message
  // The output, spans traced back to the input's (Spans::OfInput).
  tokens::TokenStream tokens;
};

using AttributeEntry = MorvelOutput (*)(const uint8_t*, size_t, const uint8_t*, size_t,
                                        const MorvelHost*);
using FunctionEntry = MorvelOutput (*)(const uint8_t*, size_t, const MorvelHost*);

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
  tokens::TokenStream take(const uint8_t* data, size_t size, const TakeRules& rules = TakeRules{},
                           Spans spans = Spans::Numbers) const;

  // Decodes and releases the core's answer: its tokens, spans traced back to
  // the input, or its panic message.
  Expansion take(MorvelOutput raw, const TakeRules& rules = TakeRules{}) const {
    if (raw.data == nullptr) {
      rules.fail("the core returned no buffer (status " + std::to_string(raw.status) + ")");
    }
    std::vector<uint8_t> bytes(raw.data, raw.data + raw.size);
    morvel_free(raw.data);
    Expansion e;
    e.status = raw.status;
    if (raw.status == MorvelPanic) {
      e.message.assign(bytes.begin(), bytes.end());
    } else if (raw.status == MorvelTokens) {
      e.tokens = take(bytes.data(), bytes.size(), rules, Spans::OfInput);
    } else {
      rules.fail("unknown status " + std::to_string(raw.status));
    }
    return e;
  }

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

inline tokens::TokenStream FakeHost::take(const uint8_t* data, size_t size, const TakeRules& rules,
                                          Spans spans) const {
  using namespace tokens;
  auto span_of = [&](uint32_t id) {
    if (id > trees_.size()) rules.fail("unknown span " + std::to_string(id));
    if (spans == Spans::Numbers || id == 0) return Span{id};
    return trees_[id - 1].span();
  };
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
        tree.set_span(span_of(span));
        tree.set_origin(no_origin);
        stack.back().trees.push(std::move(tree));
        continue;
      }
      case codec::OutOpen: {
        uint8_t d = u8();
        if (d > uint8_t(Delimiter::None)) rules.fail("bad delimiter " + std::to_string(d));
        Span span = span_of(u32());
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
        Span span = span_of(u32());
        tree = TokenTree::ident(text(), span, tag == codec::OutRawIdent);
        break;
      }
      case codec::OutPunctAlone:
      case codec::OutPunctJoint: {
        char ch = char(u8());
        Span span = span_of(u32());
        tree = TokenTree::punct(ch, tag == codec::OutPunctJoint ? Spacing::Joint : Spacing::Alone,
                                span);
        break;
      }
      case codec::OutLiteral: {
        Span span = span_of(u32());
        tree = TokenTree::literal(text(), span);
        break;
      }
      default:
        rules.fail("bad tag " + std::to_string(tag));
    }
    if (tree.is_ident() && !is_valid_ident(tree.text(), tree.is_raw())) {
      rules.fail("invalid identifier `" + std::string(tree.text()) + "`");
    }
    if (tree.is_punct() && !is_punct_char(tree.ch())) {
      rules.fail("invalid punctuation " + std::to_string(int(tree.ch())));
    }
    if (tree.is_literal() && !is_valid_literal(tree.text())) {
      rules.fail("invalid literal `" + std::string(tree.text()) + "`");
    }
    tree.set_origin(spelled);
    stack.back().trees.push(std::move(tree));
  }
  if (stack.size() != 1) rules.fail("unbalanced output");
  return std::move(stack.back().trees);
}

// Runs one entry the way the compiler does: a fresh host, the streams handed
// over one level deep, the answer decoded and released. `fetches`, when
// given, receives the number of group contents the core asked for.
inline Expansion expand(AttributeEntry entry, const tokens::TokenStream& args,
                        const tokens::TokenStream& item, const TakeRules& rules = TakeRules{},
                        size_t* fetches = nullptr) {
  FakeHost host;
  auto a = host.hand_over(args);
  auto i = host.hand_over(item);
  Expansion e = host.take(entry(a.data(), a.size(), i.data(), i.size(), host.host()), rules);
  if (fetches) *fetches = host.fetches();
  return e;
}

inline Expansion expand(FunctionEntry entry, const tokens::TokenStream& input,
                        const TakeRules& rules = TakeRules{}) {
  FakeHost host;
  auto in = host.hand_over(input);
  return host.take(entry(in.data(), in.size(), host.host()), rules);
}

}  // namespace morvel::testing
