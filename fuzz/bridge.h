// What the fuzz targets and the reliability tests check about every
// expansion, on top of the test host (support/fake_host.h), which plays the
// compiler's side of the C ABI and refuses what the compiler would refuse.
//
// Inputs are built from source text: every tree gets a span of its own
// (numbered in source order from 1; 0 stays the call site), so an output
// token can be traced back to the input token it came from. `$( ... )` in the
// text stands for an invisible group, the way the compiler hands over a
// `macro_rules!` fragment. Anything the compiler would reject or panic on,
// and any broken property, is thrown as `Fault`.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame.h"
#include "support/fake_host.h"
#include "support/numbered.h"
#include "tokens/lex.h"
#include "tokens/tokens.h"

namespace morvel::fuzzing {

using tokens::Delimiter;
using tokens::Spacing;
using tokens::Span;
using tokens::TokenStream;
using tokens::TokenTree;

struct Fault {
  std::string what;
};

[[noreturn]] inline void fault(std::string_view what) { throw Fault{std::string(what)}; }

// Every target's entry point: runs `one_input` on the bytes as text and
// aborts on a broken property, which libFuzzer reports with the input.
inline int run_one(const uint8_t* data, size_t size, void (*one_input)(std::string_view)) {
  try {
    one_input(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const Fault& f) {
    std::fprintf(stderr, "property violated: %s\n", f.what.c_str());
    std::abort();
  }
  return 0;
}

using testing::input_from_text;

// ---------------------------------------------------------------------------
// Flat views: a stream as a sequence of open, close and token entries, for
// comparing whole trees without recursion. The texts point into the trees,
// which must outlive the view.

struct Flat {
  enum Kind : uint8_t { Open, Close, Ident, Punct, Literal };
  Kind kind;
  uint8_t detail;  // delimiter, spacing, or 1 for a raw identifier
  char ch;
  uint32_t span;
  std::string_view text;
  friend bool operator==(const Flat&, const Flat&) = default;
};

// Calls `f` with every entry of `stream` in order.
template <class F>
void walk(const TokenStream& stream, F&& f) {
  morvel::tokens::walk(
      stream,
      [&](const TokenTree& group) {
        f(Flat{Flat::Open, uint8_t(group.delimiter()), 0, group.span().id, {}});
        return true;
      },
      [&](const TokenTree& t) {
        if (t.is_ident()) {
          f(Flat{Flat::Ident, uint8_t(t.is_raw()), 0, t.span().id, t.text()});
        } else if (t.is_punct()) {
          f(Flat{Flat::Punct, uint8_t(t.spacing()), t.ch(), t.span().id, {}});
        } else {
          f(Flat{Flat::Literal, 0, 0, t.span().id, t.text()});
        }
      },
      [&](const TokenTree&) {
        f(Flat{Flat::Close, 0, 0, 0, {}});
      });
}

inline std::vector<Flat> flatten(const TokenStream& stream) {
  std::vector<Flat> out;
  out.reserve(stream.size());
  walk(stream, [&](const Flat& f) { out.push_back(f); });
  return out;
}

inline std::string describe(const Flat& f) {
  std::string s;
  switch (f.kind) {
    case Flat::Open:
      s = "open" + std::to_string(f.detail);
      break;
    case Flat::Close:
      s = "close";
      break;
    case Flat::Ident:
      s = (f.detail ? "r#" : "") + std::string(f.text);
      break;
    case Flat::Punct:
      s = std::string(1, f.ch) + (f.detail ? " (joint)" : "");
      break;
    case Flat::Literal:
      s = std::string(f.text);
      break;
  }
  return s + " @" + std::to_string(f.span);
}

// Equal trees, spans included.
inline bool same_tokens(const TokenStream& a, const TokenStream& b) {
  return flatten(a) == flatten(b);
}

// ---------------------------------------------------------------------------
// The host, refusing with a Fault.

using testing::AttributeEntry;
using testing::Expansion;
using testing::FunctionEntry;
using testing::spelled;

struct Faults final : testing::TakeRules {
  [[noreturn]] void fail(const std::string& what) const override { fault(what); }
};

inline Expansion expand(AttributeEntry entry, const TokenStream& args, const TokenStream& item,
                        size_t* fetches = nullptr) {
  return testing::expand(entry, args, item, Faults{}, fetches);
}

inline Expansion expand(FunctionEntry entry, const TokenStream& input) {
  return testing::expand(entry, input, Faults{});
}

// ---------------------------------------------------------------------------
// Properties

// Source text for a stream, as `to_string` writes it, except that an
// invisible group is written `$( ... )`, the way inputs spell one: the text
// then lexes as the input's text did (`/$(/)` is no comment). The leading
// space keeps a printed `#!` from reading as a shebang line.
inline std::string print_source(const TokenStream& stream) {
  return std::string(" " + tokens::to_string(stream, "$("));
}

// The output, printed as text, lexes again.
inline void check_relexes(const TokenStream& out) {
  std::string text = print_source(out);
  tokens::Result<TokenStream> lexed = tokens::lex(text);
  if (!lexed) fault("the output does not lex again (" + lexed.error().message + "): " + text);
}

// An error the core reported: its message and span range.
struct ReportedError {
  std::string literal;  // the message as a string literal
  Span start;
  Span end;
};

// The compile error an attribute expansion reports, if any. The core writes
// at most one, as the last eight trees of the output:
// `::core::compile_error!{"..."}`.
// Compile-error invocations written by the core (not copied from the input)
// at any depth: a spelled-out `compile_error` followed by a spelled-out `!`.
inline size_t count_invocations(const TokenStream& stream) {
  size_t n = 0;
  const TokenTree* previous = nullptr;  // the tree before, within the same group
  tokens::walk(
      stream,
      [&](const TokenTree&) {
        previous = nullptr;
        return true;
      },
      [&](const TokenTree& t) {
        n += previous && previous->is_ident("compile_error") && previous->origin() == spelled &&
             t.is_punct('!') && t.origin() == spelled;
        previous = &t;
      },
      [&](const TokenTree&) { previous = nullptr; });
  return n;
}

inline std::optional<ReportedError> reported_error(const Expansion& e) {
  const TokenStream& out = e.tokens;
  size_t invocations = count_invocations(out);
  if (invocations == 0) return std::nullopt;
  if (invocations > 1) fault(std::to_string(invocations) + " compile errors in: " + to_string(out));
  if (out.size() < 8) fault("a compile error that is not at the end: " + to_string(out));
  const TokenTree* t = &out[out.size() - 8];
  Span start = t[0].span();
  bool shape = t[0].is_punct(':') && t[0].spacing() == Spacing::Joint && t[1].is_punct(':') &&
               t[1].spacing() == Spacing::Alone && t[2].is_ident("core") && t[3].is_punct(':') &&
               t[3].spacing() == Spacing::Joint && t[4].is_punct(':') &&
               t[4].spacing() == Spacing::Alone && t[5].is_ident("compile_error") &&
               t[6].is_punct('!') && t[6].spacing() == Spacing::Alone &&
               t[7].is_group(Delimiter::Brace) && t[7].stream().size() == 1 &&
               t[7].stream()[0].is_literal() && t[7].stream()[0].text().view().starts_with('"');
  if (!shape) fault("a malformed or misplaced compile error: " + to_string(out));
  for (int k = 1; k < 7; ++k) {
    if (t[k].span() != start) fault("compile error path with mixed spans: " + to_string(out));
  }
  Span end = t[7].span();
  if (t[7].stream()[0].span() != end) fault("compile error literal off its group's span");
  return ReportedError{std::string(t[7].stream()[0].text()), start, end};
}

// The output without its trailing compile error.
inline TokenStream without_error(const Expansion& e) {
  TokenStream s = e.tokens;
  if (reported_error(e)) s.trees().resize(s.size() - 8);
  return s;
}

// The runtime constructor that a generated function calls (`new_multi_thread`
// or `new_current_thread`), read from `return CRATE::runtime::Builder::new_X()
// .enable_all()...` in the last block of the function's body: the identifier
// before the `()` that precedes the first `.` after `return`. A crate path
// holds no `.` of its own outside groups (`crate = "a::b()"` is a path too).
// `out` is the output without its compile error.
inline std::string runtime_constructor(const TokenStream& out) {
  const TokenTree* body = nullptr;
  for (const TokenTree& t : out) {
    if (t.is_group(Delimiter::Brace)) body = &t;
  }
  if (body && !body->stream().empty() && body->stream().back().is_group(Delimiter::Brace)) {
    const TokenStream& last = body->stream().back().stream();
    size_t k = 0;
    while (k < last.size() && !last[k].is_ident("return")) ++k;
    for (size_t m = k + 3; m < last.size(); ++m) {
      if (!last[m].is_punct('.')) continue;
      if (last[m - 1].is_group(Delimiter::Parenthesis) && last[m - 2].is_ident()) {
        return std::string(last[m - 2].text());
      }
      break;
    }
  }
  fault("a generated function without the runtime builder: " + to_string(out));
}

// The pattern cleaner gives back its input with some `ref`/`mut` identifiers
// left out, and nothing else changed (spans included). An invisible group
// without tokens may go too: the pattern parser steps over it.
inline void check_cleaned(const TokenStream& input, const TokenStream& output) {
  std::vector<Flat> in = flatten(input), out = flatten(output);
  // The number of entries at in[i] that the cleaner may leave out, or 0.
  auto removable = [&](size_t i) -> size_t {
    const Flat& f = in[i];
    if (f.kind == Flat::Ident && f.detail == 0 && (f.text == "ref" || f.text == "mut")) return 1;
    // An invisible group holding nothing but such groups.
    size_t depth = 0, k = i;
    for (; k < in.size(); ++k) {
      if (in[k].kind == Flat::Open && in[k].detail == uint8_t(Delimiter::None)) {
        ++depth;
      } else if (in[k].kind == Flat::Close && depth > 0) {
        if (--depth == 0) return k + 1 - i;
      } else {
        break;
      }
    }
    return 0;
  };
  size_t i = 0, j = 0;
  while (j < out.size()) {
    if (i == in.size()) fault("cleaned pattern has extra tokens from " + describe(out[j]));
    if (in[i] == out[j]) {
      ++i;
      ++j;
    } else if (size_t n = removable(i)) {
      i += n;
    } else {
      fault("cleaned pattern differs: expected " + describe(in[i]) + ", got " + describe(out[j]) +
            " in " + to_string(output) + " from " + to_string(input));
    }
  }
  while (i < in.size()) {
    size_t n = removable(i);
    if (n == 0) fault("cleaned pattern lost " + describe(in[i]));
    i += n;
  }
}

// The two messages the output-enum macro may panic with.
inline constexpr std::string_view unexpected_input = "unexpected macro input";
inline constexpr std::string_view too_many_branches = "up to 64 branches supported";

// Splits a fuzz input into attribute arguments (the first line) and item.
inline std::pair<std::string_view, std::string_view> split_first_line(std::string_view text) {
  size_t nl = text.find('\n');
  if (nl == std::string_view::npos) return {std::string_view(), text};
  return {text.substr(0, nl), text.substr(nl + 1)};
}

}  // namespace morvel::fuzzing
