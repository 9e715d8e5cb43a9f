// `select_priv_declare_output_enum` through the C ABI, on the input as
// lexed. It answers the declarations for as many branches as its first group
// holds trees, or panics with one of its two messages, and with nothing else.

#include <string>

#include "bridge.h"

namespace {

using namespace morvel::fuzzing;

// The declarations for `n` branches, as source text.
std::string declarations(size_t n) {
  std::string params, variants;
  for (size_t i = 0; i < n; ++i) {
    std::string id = "_" + std::to_string(i);
    params += (i ? " , " : " ") + id;
    variants += " " + id + " (" + id + ") ,";
  }
  const char* mask = n <= 8 ? "u8" : n <= 16 ? "u16" : n <= 32 ? "u32" : "u64";
  return "pub (super) enum Out <" + params + " > {" + variants +
         " Disabled , } pub (super) type Mask = " + mask + " ;";
}

void one_input(std::string_view text) {
  uint32_t next_span = 1;
  auto input = input_from_text(text, next_span);
  if (!input) return;
  Expansion e = expand(morvel_select_priv_declare_output_enum, *input);

  std::string_view expected_panic;
  if (input->empty() || !(*input)[0].is_group()) {
    expected_panic = unexpected_input;
  } else if ((*input)[0].stream().size() > 64) {
    expected_panic = too_many_branches;
  }
  if (!expected_panic.empty()) {
    if (e.status != MorvelPanic || e.message != expected_panic) {
      fault("expected the panic \"" + std::string(expected_panic) + "\", got " +
            (e.status == MorvelPanic ? "\"" + e.message + "\"" : std::string(to_string(e.tokens))));
    }
    return;
  }
  if (e.status != MorvelTokens) fault("unexpected panic: " + e.message);
  check_relexes(e.tokens);
  std::string want(to_string(TokenStream::parse(declarations((*input)[0].stream().size()))));
  if (to_string(e.tokens) != want) fault("got " + to_string(e.tokens) + ", want " + want);
  for (const Flat& f : flatten(e.tokens)) {
    if (f.span != 0) fault("a declaration token off the call site: " + describe(f));
    if (f.kind == Flat::Punct && f.detail != uint8_t(Spacing::Alone)) fault("a joint punct");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return run_one(data, size, one_input);
}
