// The six attribute rows (`main`, `main_rt`, `test`, `test_rt`, `main_fail`,
// `test_fail`) through the C ABI. The first line of the input is the
// attribute's arguments, the rest the annotated item.
//
// Every row answers with tokens, never a panic; the output is well formed
// for the compiler and lexes again; it holds at most one compile error, as
// its last trees. An item that is not a function comes back unchanged;
// otherwise the output is a function again, without `async`. The `_rt` rows
// differ from their twins only where the multi-thread flavor is involved,
// the failing rows answer only their error, and expanding twice gives the
// same answer.

#include <string>

#include "bridge.h"
#include "entry/item_fn.h"

namespace {

using namespace morvel::fuzzing;

struct Row {
  const char* name;
  AttributeEntry entry;
};

Expansion run(const Row& row, const TokenStream& args, const TokenStream& item) {
  Expansion e = expand(row.entry, args, item);
  if (e.status != MorvelTokens) fault(std::string(row.name) + " panicked: " + e.message);
  check_relexes(e.tokens);
  (void)reported_error(e);
  return e;
}

// `main` against `main_rt` (or `test` against `test_rt`): without the
// multi-thread flavor the twin either gives the same output, or fails where
// the multi-thread flavor was chosen, and any two failures share the same
// fallback output.
void check_twins(const char* name, const Expansion& plain, const Expansion& rt) {
  auto plain_error = reported_error(plain);
  auto rt_error = reported_error(rt);
  if (!plain_error) {
    bool multi = runtime_constructor(plain.tokens) == "new_multi_thread";
    if (multi && !rt_error) fault(std::string(name) + "_rt accepted the multi-thread flavor");
    if (!multi && !same_tokens(plain.tokens, rt.tokens)) {
      fault(std::string(name) + "_rt differs on a current-thread expansion: " +
            to_string(plain.tokens) + " | " + to_string(rt.tokens));
    }
    return;
  }
  if (!rt_error) fault(std::string(name) + "_rt succeeded where " + name + " failed");
  if (!same_tokens(without_error(plain), without_error(rt))) {
    fault(std::string(name) + " and " + name + "_rt fail with different fallbacks: " +
          to_string(plain.tokens) + " | " + to_string(rt.tokens));
  }
}

// The item comes back unchanged when it is not one function; otherwise the
// output, without its error, is one function again, without `async`.
void check_function(const char* name, const Expansion& e, const TokenStream& item,
                    bool item_is_function) {
  TokenStream out = without_error(e);
  if (!item_is_function) {
    if (!reported_error(e) || !same_tokens(out, item)) {
      fault(std::string(name) +
            " did not hand back a non-function item with one error: " + to_string(e.tokens));
    }
    return;
  }
  auto again = morvel::entry::ItemFn::parse(out);
  if (!again) {
    fault(std::string(name) + " wrote a function that does not parse (" + again.error().message +
          "): " + to_string(out));
  }
  if (again->signature.asyncness) fault(std::string(name) + " left `async` in " + to_string(out));
}

void check_fail_row(const Expansion& e, std::string_view message) {
  auto error = reported_error(e);
  if (!error || e.tokens.size() != 8) fault("a failing row answered more than its error");
  std::string literal(morvel::tokens::quote_string(message));
  if (error->literal != literal || error->start != Span::call_site() ||
      error->end != Span::call_site()) {
    fault("a failing row answered " + to_string(e.tokens));
  }
}

void one_input(std::string_view text) {
  auto [args_text, item_text] = split_first_line(text);
  uint32_t next_span = 1;
  auto args = input_from_text(args_text, next_span);
  auto item = input_from_text(item_text, next_span);
  if (!args || !item) return;

  Expansion main = run({"main", morvel_main}, *args, *item);
  Expansion main_rt = run({"main_rt", morvel_main_rt}, *args, *item);
  Expansion test = run({"test", morvel_test}, *args, *item);
  Expansion test_rt = run({"test_rt", morvel_test_rt}, *args, *item);
  check_twins("main", main, main_rt);
  check_twins("test", test, test_rt);
  bool is_function = morvel::entry::ItemFn::parse(*item).ok();
  check_function("main", main, *item, is_function);
  check_function("main_rt", main_rt, *item, is_function);
  check_function("test", test, *item, is_function);
  check_function("test_rt", test_rt, *item, is_function);

  Expansion again = run({"main", morvel_main}, *args, *item);
  if (!same_tokens(main.tokens, again.tokens)) fault("main gave two answers for one input");

  check_fail_row(run({"main_fail", morvel_main_fail}, *args, *item),
                 "The #[morvel::main] macro requires rt or rt-multi-thread.");
  check_fail_row(run({"test_fail", morvel_test_fail}, *args, *item),
                 "The #[morvel::test] macro requires rt or rt-multi-thread.");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return run_one(data, size, one_input);
}
