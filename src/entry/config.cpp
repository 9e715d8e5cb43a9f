/*
 * Turns the literals of an entry attribute into a checked FinalConfig. Each setter refuses a
 * repeated key, converts its literal with one of the parse functions and stores the result, with
 * the argument's span for all but the flavor and the crate path. The text and number conversions
 * yield a message without a position, and their callers add the span. Rules that involve two
 * settings wait for build, so the arguments may come in any order; build resolves the flavor first
 * because those rules depend on it.
 */
#include "entry/config.h"

#include "tokens/move.h"
#include "tokens/text.h"

namespace morvel::entry {

using syntax::Lit;
using syntax::LitKind;

namespace {

tokens::Text cat(std::initializer_list<tokens::Str> parts) {
  tokens::Text out;
  for (tokens::Str p : parts) out += p;
  return out;
}

// The decimal conversion of an unsigned 64-bit integer from text, failing
// with the texts users know from the compiler's standard library, checked in
// the same order (character by character, so an overflow before a bad
// character reports the overflow).
Parsed<uint64_t> decimal_u64(tokens::Str digits) {
  if (digits.empty()) return tokens::Text("cannot parse integer from empty string");
  // A leading `+` is dropped only when something follows it: "+5" gives 5, while "+" alone goes on
  // to the loop and is reported as an invalid digit.
  if (digits.size() > 1 && digits.front() == '+') digits.remove_prefix(1);
  uint64_t value = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return tokens::Text("invalid digit found in string");
    const auto d = static_cast<uint64_t>(ch - '0');
    // Tested before the multiplication, since unsigned arithmetic would wrap silently. The
    // division rounds down, which keeps the bound exact: with 1844674407370955161 read so far, a
    // next digit 5 gives the limit 1844674407370955161 and passes, ending on the largest 64-bit
    // value, while 6 gives 1844674407370955160 and fails.
    if (value > (~uint64_t{0} - d) / 10)
      return tokens::Text("number too large to fit in target type");
    value = value * 10 + d;
  }
  return value;
}

// `out` is written only on success, so a setter can pass its own member and leave it unset when
// the text is refused.
template <class T>
Status store_parsed(Parsed<T> parsed, Span span, tokens::Opt<T>& out) {
  if (!parsed.value) return Error::at(span, tokens::move(parsed.message));
  out = *parsed.value;
  return tokens::success();
}

}  // namespace

Parsed<RuntimeFlavor> RuntimeFlavor::from_str(tokens::Str text) {
  if (text == "current_thread") return RuntimeFlavor(CurrentThread);
  if (text == "multi_thread") return RuntimeFlavor(MultiThread);
  if (text == "single_thread")
    return tokens::Text("The single threaded runtime flavor is called `current_thread`.");
  if (text == "basic_scheduler") {
    return tokens::Text(
        "The `basic_scheduler` runtime flavor has been renamed to `current_thread`.");
  }
  if (text == "threaded_scheduler") {
    return tokens::Text(
        "The `threaded_scheduler` runtime flavor has been renamed to `multi_thread`.");
  }
  return cat({"No such runtime flavor `", text,
              "`. The runtime flavors are `current_thread` and `multi_thread`."});
}

Parsed<UnhandledPanic> UnhandledPanic::from_str(tokens::Str text) {
  if (text == "ignore") return UnhandledPanic(Ignore);
  if (text == "shutdown_runtime") return UnhandledPanic(ShutdownRuntime);
  return cat({"No such unhandled panic behavior `", text,
              "`. The unhandled panic behaviors are `ignore` and `shutdown_runtime`."});
}

FinalConfig fallback_config() { return FinalConfig{}; }

// The default depends on the attribute alone, not on whether the multi-thread runtime is
// available: a main without `flavor` resolves to MultiThread, and build then fails if the feature
// is off.
Configuration::Configuration(bool for_test, bool multi_thread_available)
    : multi_thread_available_(multi_thread_available),
      for_test_(for_test),
      default_flavor_(for_test ? RuntimeFlavor::CurrentThread : RuntimeFlavor::MultiThread) {}

tokens::Str Configuration::macro_name() const {
  return for_test_ ? "morvel::test" : "morvel::main";
}

Status Configuration::set_flavor(Lit lit, Span span) {
  // The repeat is tested before the literal is converted, so a second `flavor` is reported as a
  // repeat even when its value is bad too.
  if (flavor_) return Error::at(span, "`flavor` set multiple times.");
  MORVEL_TRY(tokens::Text text, parse_string(tokens::move(lit), span, "flavor"));
  return store_parsed(RuntimeFlavor::from_str(text), span, flavor_);
}

Status Configuration::set_worker_threads(Lit lit, Span span) {
  if (worker_threads_) return Error::at(span, "`worker_threads` set multiple times.");
  MORVEL_TRY(uint64_t count, parse_int(tokens::move(lit), span, "worker_threads"));
  if (count == 0) return Error::at(span, "`worker_threads` may not be 0.");
  // The span is kept because a conflict with the flavor shows only in build, which must still
  // point at this argument.
  worker_threads_.emplace(count, span);
  return tokens::success();
}

Status Configuration::set_start_paused(Lit lit, Span span) {
  if (start_paused_) return Error::at(span, "`start_paused` set multiple times.");
  MORVEL_TRY(bool paused, parse_bool(tokens::move(lit), span, "start_paused"));
  start_paused_.emplace(paused, span);
  return tokens::success();
}

Status Configuration::set_crate_name(Lit lit, Span span) {
  if (crate_name_) return Error::at(span, "`crate` set multiple times.");
  MORVEL_TRY(syntax::Path path, parse_path(tokens::move(lit), span, "crate"));
  crate_name_ = tokens::move(path);
  return tokens::success();
}

Status Configuration::set_unhandled_panic(Lit lit, Span span) {
  if (unhandled_panic_) return Error::at(span, "`unhandled_panic` set multiple times.");
  MORVEL_TRY(tokens::Text text, parse_string(tokens::move(lit), span, "unhandled_panic"));
  // A local is needed because store_parsed fills a plain optional value, while the member pairs
  // the value with its span.
  tokens::Opt<UnhandledPanic> behavior;
  MORVEL_CHECK(store_parsed(UnhandledPanic::from_str(text), span, behavior));
  unhandled_panic_.emplace(*behavior, span);
  return tokens::success();
}

// Returns the first conflict only, in the order flavor, worker threads, paused start, panic
// behavior.
Result<FinalConfig> Configuration::build() const {
  const tokens::Str name = macro_name();
  FinalConfig config;
  config.flavor = flavor_ ? *flavor_ : default_flavor_;
  const bool multi = config.flavor == RuntimeFlavor::MultiThread;

  if (multi) {
    if (!multi_thread_available_) {
      // The span of a `flavor` argument is not stored, and with the default there is no argument
      // to point at, so both messages go to the call site.
      return Error::at(Span::call_site(),
                       flavor_ ? "The runtime flavor `multi_thread` requires the `rt-multi-thread` "
                                 "feature."
                               : "The default runtime flavor is `multi_thread`, but the "
                                 "`rt-multi-thread` feature is disabled.");
    }
    if (worker_threads_) config.worker_threads = worker_threads_->value;
  } else if (worker_threads_) {
    return Error::at(worker_threads_->span,
                     cat({"The `worker_threads` option requires the `multi_thread` runtime "
                          "flavor. Use `#[",
                          name, "(flavor = \"multi_thread\")]`"}));
  }

  if (start_paused_) {
    // Presence counts, not the value: `start_paused = false` is refused with the multi-thread
    // flavor too. The default flavor counts as well, so a main attribute needs an explicit
    // `current_thread` to use this option.
    if (multi) {
      return Error::at(start_paused_->span,
                       cat({"The `start_paused` option requires the `current_thread` runtime "
                            "flavor. Use `#[",
                            name, "(flavor = \"current_thread\")]`"}));
    }
    config.start_paused = start_paused_->value;
  }

  if (unhandled_panic_) {
    if (multi) {
      return Error::at(unhandled_panic_->span,
                       cat({"The `unhandled_panic` option requires the `current_thread` runtime "
                            "flavor. Use `#[",
                            name, "(flavor = \"current_thread\")]`"}));
    }
    config.unhandled_panic = unhandled_panic_->value;
  }

  // Stays empty when the user gave no path; parse_knobs then names the crate `morvel`.
  config.crate_name = crate_name_;
  return config;
}

Result<uint64_t> parse_int(Lit lit, Span span, tokens::Str field) {
  if (lit.kind != LitKind::Int) {
    return Error::at(span, cat({"Failed to parse value of `", field, "` as integer."}));
  }
  Parsed<uint64_t> value = decimal_u64(lit.value);
  if (!value.value) {
    return Error::at(span,
                     cat({"Failed to parse value of `", field, "` as integer: ", value.message}));
  }
  return *value.value;
}

Result<tokens::Text> parse_string(Lit lit, Span span, tokens::Str field) {
  // An unclassified literal stands for itself: its text as written.
  if (lit.kind == LitKind::Str || lit.kind == LitKind::Verbatim) return tokens::move(lit.value);
  return Error::at(span, cat({"Failed to parse value of `", field, "` as string."}));
}

Result<syntax::Path> parse_path(Lit lit, Span span, tokens::Str field) {
  if (lit.kind != LitKind::Str) {
    return Error::at(span, cat({"Failed to parse value of `", field, "` as path."}));
  }
  // The path parser's own message would name a position inside the string,
  // which the user cannot see; the whole value is reported instead.
  Error error =
      Error::at(span, cat({"Failed to parse value of `", field, "` as path: \"", lit.value, "\""}));
  // A string literal with a suffix is refused even when the quoted text alone would be a valid
  // path.
  if (!lit.suffix.empty()) return error;
  Result<syntax::Path> path = syntax::parse_path_str(lit.value, span);
  if (!path) return error;
  return tokens::move(path).value();
}

Result<bool> parse_bool(Lit lit, Span span, tokens::Str field) {
  if (lit.kind != LitKind::Bool) {
    return Error::at(span, cat({"Failed to parse value of `", field, "` as bool."}));
  }
  return lit.bool_value;
}

}  // namespace morvel::entry

namespace morvel::tokens {
MORVEL_RESULT_CALLED_MEMBERS(template, entry::FinalConfig);
}  // namespace morvel::tokens
