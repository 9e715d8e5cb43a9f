// The runtime settings of one `#[morvel::main]` / `#[morvel::test]`
// expansion: collected setting by setting from the attribute's `key = literal`
// arguments, checked, and resolved into the FinalConfig that code generation
// reads.
//
// Every failure is an Error at a single span: the offending literal, or the
// call site for the two flavor-availability messages.
#pragma once

#include "syntax/lit.h"
#include "syntax/path.h"
#include "tokens/error.h"
#include "tokens/libc.h"
#include "tokens/move.h"
#include "tokens/opt.h"
#include "tokens/str.h"
#include "tokens/text.h"
#include "tokens/tokens.h"

namespace morvel::entry {

using tokens::Error;
using tokens::Result;
using tokens::Span;
using tokens::Status;
using tokens::TokenStream;

// A parsed attribute value, or the message that says why it is not one. The
// setters turn the message into an Error at the literal's span.
template <class T>
struct Parsed {
  Parsed(T parsed) : value(parsed) {}                       // NOLINT(google-explicit-constructor)
  Parsed(tokens::Text why) : message(tokens::move(why)) {}  // NOLINT(google-explicit-constructor)

  tokens::Opt<T> value;  // empty when `message` says why
  tokens::Text message;
};

class RuntimeFlavor {
 public:
  enum Kind : uint8_t { CurrentThread, MultiThread };
  constexpr RuntimeFlavor(Kind kind) : kind_(kind) {}  // NOLINT(google-explicit-constructor)
  constexpr operator Kind() const { return kind_; }    // NOLINT(google-explicit-constructor)

  // Exact, case-sensitive: "current_thread" or "multi_thread".
  static Parsed<RuntimeFlavor> from_str(tokens::Str text);

 private:
  Kind kind_;
};

class UnhandledPanic {
 public:
  enum Kind : uint8_t { Ignore, ShutdownRuntime };
  constexpr UnhandledPanic(Kind kind) : kind_(kind) {}  // NOLINT(google-explicit-constructor)
  constexpr operator Kind() const { return kind_; }     // NOLINT(google-explicit-constructor)

  // Exact, case-sensitive: "ignore" or "shutdown_runtime".
  static Parsed<UnhandledPanic> from_str(tokens::Str text);
  // `«crate»::runtime::UnhandledPanic::«Variant»`; the crate path keeps its
  // spans, the rest is call-site.
  TokenStream into_tokens(const TokenStream& crate_path) const;

 private:
  Kind kind_;
};

// What code generation needs, validated against the flavor.
struct FinalConfig {
  RuntimeFlavor flavor = RuntimeFlavor::CurrentThread;
  tokens::Opt<uint64_t> worker_threads;  // only with MultiThread; never 0
  tokens::Opt<bool> start_paused;        // only with CurrentThread
  tokens::Opt<syntax::Path> crate_name;
  tokens::Opt<UnhandledPanic> unhandled_panic;  // only with CurrentThread
};

// The configuration the drivers generate with when the function's checks or
// its arguments failed: a current-thread runtime, nothing else set, the
// runtime named by its default path.
FinalConfig fallback_config();

class Configuration {
 public:
  Configuration(bool for_test, bool multi_thread_available);

  // "morvel::test" or "morvel::main", as the user writes the attribute.
  tokens::Str macro_name() const;

  // Each setting may be given once; a failed setter changes nothing.
  Status set_flavor(syntax::Lit lit, Span span);
  Status set_worker_threads(syntax::Lit lit, Span span);
  Status set_start_paused(syntax::Lit lit, Span span);
  Status set_crate_name(syntax::Lit lit, Span span);
  Status set_unhandled_panic(syntax::Lit lit, Span span);

  // Resolves the flavor and refuses the settings that do not fit it.
  Result<FinalConfig> build() const;

 private:
  bool multi_thread_available_;
  bool for_test_;
  RuntimeFlavor default_flavor_;
  tokens::Opt<RuntimeFlavor> flavor_;
  // A setting's value and the span of the argument that set it.
  template <class T>
  struct Setting {
    Setting(const T& v, Span s) : value(v), span(s) {}
    T value;
    Span span;
  };
  tokens::Opt<Setting<uint64_t>> worker_threads_;
  tokens::Opt<Setting<bool>> start_paused_;
  tokens::Opt<syntax::Path> crate_name_;
  tokens::Opt<Setting<UnhandledPanic>> unhandled_panic_;
};

// Literal converters. `field` is the argument's key as messages name it.
Result<uint64_t> parse_int(syntax::Lit lit, Span span, tokens::Str field);
Result<tokens::Text> parse_string(syntax::Lit lit, Span span, tokens::Str field);
// The path's tokens all carry `span`.
Result<syntax::Path> parse_path(syntax::Lit lit, Span span, tokens::Str field);
Result<bool> parse_bool(syntax::Lit lit, Span span, tokens::Str field);

}  // namespace morvel::entry

// Compiled once, in entry/config.cpp.
namespace morvel::tokens {
MORVEL_RESULT_CALLED_MEMBERS(extern template, entry::FinalConfig);
}  // namespace morvel::tokens
