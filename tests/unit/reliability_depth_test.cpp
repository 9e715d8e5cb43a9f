// Deep and big inputs through the C ABI: a million levels of nesting in the
// arguments, the signature, the body and a pattern, a million statements,
// attributes, parameters or arguments, and 10 MB literals. The core must not
// overflow its stack and must stay linear: each case gets a time budget that
// a linear pass meets many times over, and a quadratic one misses by hours.
// Where nesting is deeper than the core parses, the answer is one compile
// error located in the input (the pattern cleaner hands its input back).

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "../../fuzz/bridge.h"

namespace {

using namespace morvel::fuzzing;

constexpr size_t deep = 1'000'000;
constexpr size_t many = 1'000'000;
constexpr size_t big = 10'000'000;  // bytes of a big literal
// Optimised builds get a minute per case; unoptimised and sanitizer builds
// run the same linear work several times slower.
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
constexpr double budget_seconds = 60;
#else
constexpr double budget_seconds = 300;
#endif

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string nest(std::string_view open, std::string_view inner, std::string_view close, size_t n) {
  return repeat(open, n) + std::string(inner) + repeat(close, n);
}

size_t count_ident(const TokenStream& s, std::string_view name) {
  size_t n = 0;
  walk(s, [&](const Flat& f) { n += f.kind == Flat::Ident && f.text == name; });
  return n;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// What an attribute expansion must answer.
enum class Expect {
  Generated,      // the generated function, no error
  ErrorInArgs,    // the fallback function and one error located in the arguments
  ItemWithError,  // the item unchanged and one error located in it
};

struct AttributeCase {
  const char* name;
  AttributeEntry entry;
  std::string args;
  std::string item;
  Expect expect;
  // Checked on the output of a Generated case, when set.
  std::function<void(const TokenStream&)> check = nullptr;
  // False where the core must read many groups (a million attributes).
  bool few_fetches = true;
};

void run(const AttributeCase& c) {
  SCOPED_TRACE(c.name);
  auto t0 = std::chrono::steady_clock::now();
  uint32_t next_span = 1;
  auto args = input_from_text(c.args, next_span);
  uint32_t item_first = next_span;
  auto item = input_from_text(c.item, next_span);
  ASSERT_TRUE(args && item) << "the input does not lex";
  size_t fetches = 0;
  Expansion e = expand(c.entry, *args, *item, &fetches);
  ASSERT_EQ(e.status, MorvelTokens) << e.message;
  check_relexes(e.tokens);
  auto error = reported_error(e);
  switch (c.expect) {
    case Expect::Generated:
      ASSERT_FALSE(error) << error->literal.substr(0, 200);
      if (c.check) c.check(e.tokens);
      break;
    case Expect::ErrorInArgs:
      ASSERT_TRUE(error);
      EXPECT_GE(error->start.id, 1u) << error->literal;
      EXPECT_LT(error->end.id, item_first) << error->literal;
      EXPECT_EQ(runtime_constructor(without_error(e)), "new_current_thread");
      break;
    case Expect::ItemWithError:
      ASSERT_TRUE(error);
      EXPECT_GE(error->start.id, item_first) << error->literal;
      EXPECT_TRUE(same_tokens(without_error(e), *item));
      break;
  }
  // The body and other groups the core has no business with stay with the
  // host, however deep they are.
  if (c.few_fetches) {
    EXPECT_LT(fetches, 1000u);
  }
  EXPECT_LT(seconds_since(t0), budget_seconds);
}

TEST(ReliabilityDepth, DeepArguments) {
  const std::string item = "async fn main() {}";
  const AttributeCase cases[] = {
      {"parentheses", morvel_main, "worker_threads = " + nest("(", "1", ")", deep), item,
       Expect::ErrorInArgs},
      {"brackets", morvel_main, "worker_threads = " + nest("[", "1", "]", deep), item,
       Expect::ErrorInArgs},
      {"blocks", morvel_main_rt, "flavor = " + nest("{", "1", "}", deep), item,
       Expect::ErrorInArgs},
      {"calls", morvel_test, "worker_threads = " + nest("f(", "1", ")", deep), item,
       Expect::ErrorInArgs},
      {"unary operators", morvel_test, "worker_threads = " + repeat("- ", deep) + "1", item,
       Expect::ErrorInArgs},
      {"references", morvel_main, "start_paused = " + repeat("&", deep) + "true", item,
       Expect::ErrorInArgs},
      {"closures", morvel_main, "crate = " + repeat("|| ", deep) + "1", item, Expect::ErrorInArgs},
      {"fields", morvel_main, "start_paused = " + nest("", "a", ".b", deep), item,
       Expect::ErrorInArgs},
      {"binary operators", morvel_main, "worker_threads = 1" + repeat(" + 1", deep), item,
       Expect::ErrorInArgs},
      {"a group argument", morvel_main, "name" + nest("(", "", ")", deep), item,
       Expect::ErrorInArgs},
  };
  for (const auto& c : cases) run(c);
}

TEST(ReliabilityDepth, DeepSignature) {
  const AttributeCase cases[] = {
      {"parameter type", morvel_main, "", "async fn run(x: " + nest("(", "u8", ")", deep) + ") {}",
       Expect::ItemWithError},
      {"parameter pattern", morvel_test, "", "async fn t(" + nest("(", "x", ")", deep) + ": u8) {}",
       Expect::ItemWithError},
      {"reference type", morvel_main, "", "async fn run() -> " + repeat("&", deep) + "u8 {}",
       Expect::ItemWithError},
      {"array type", morvel_main, "", "async fn run() -> " + nest("[", "u8", "; 1]", deep) + " {}",
       Expect::ItemWithError},
      {"generic arguments", morvel_test, "",
       "async fn t<T: " + nest("A<", "u8", ">", deep) + ">() {}", Expect::ItemWithError},
      {"where clause", morvel_main, "",
       "async fn run<T>() where T: " + nest("F(", "u8", ")", deep) + " {}", Expect::ItemWithError},
      {"attribute value", morvel_main, "",
       "#[doc = " + nest("(", "1", ")", deep) + "] async fn main() {}", Expect::ItemWithError},
  };
  for (const auto& c : cases) run(c);
}

TEST(ReliabilityDepth, DeepBody) {
  const AttributeCase cases[] = {
      {"blocks", morvel_main, "", "async fn main() { " + nest("{", "", "}", deep) + " }",
       Expect::Generated},
      {"macro call", morvel_test, "", "async fn t() { m!(" + nest("[", "", "]", deep) + "); }",
       Expect::Generated},
      {"last statement", morvel_main, "flavor = \"current_thread\"",
       "async fn main() { a; f" + nest("(", "", ")", deep) + " }", Expect::Generated},
      {"inner attribute", morvel_test, "",
       "async fn t() { #![allow" + nest("(", "x", ")", deep) + "] }", Expect::Generated},
  };
  for (const auto& c : cases) run(c);
}

TEST(ReliabilityDepth, ManyStatementsAttributesAndParameters) {
  auto each_once = [](std::string_view name) {
    return [name](const TokenStream& out) { EXPECT_EQ(count_ident(out, name), many) << name; };
  };
  const AttributeCase cases[] = {
      {"statements", morvel_main, "", "async fn main() { " + repeat("x; ", many) + "}",
       Expect::Generated, each_once("x")},
      {"test statements", morvel_test, "", "async fn t() { " + repeat("x; ", many) + "x }",
       Expect::Generated,
       [](const TokenStream& out) { EXPECT_EQ(count_ident(out, "x"), many + 1); }},
      {"attributes", morvel_test, "", repeat("#[a] ", many) + "async fn t() {}", Expect::Generated,
       each_once("a"), false},
      {"inner attributes", morvel_main, "", "async fn main() { " + repeat("#![a] ", many) + "}",
       Expect::Generated, each_once("a"), false},
      {"parameters", morvel_main, "", "async fn run(" + repeat("a: u8, ", many) + ") {}",
       Expect::Generated, each_once("a")},
      {"arguments", morvel_main, repeat("a, ", many), "async fn main() {}", Expect::ErrorInArgs},
      {"repeated argument", morvel_main, repeat("worker_threads = 1, ", many), "async fn main() {}",
       Expect::ErrorInArgs},
  };
  for (const auto& c : cases) run(c);
}

TEST(ReliabilityDepth, BigLiterals) {
  const std::string item = "async fn main() {}";
  const std::string letters(big, 'a');
  auto holds_letters = [&](const TokenStream& out) {
    std::string text(to_string(out));
    EXPECT_NE(text.find(letters), std::string::npos);
  };
  const AttributeCase cases[] = {
      {"string in the body", morvel_main, "", "async fn main() { let s = \"" + letters + "\"; }",
       Expect::Generated, holds_letters},
      {"doc comment", morvel_test, "", "/// " + letters + "\nasync fn t() {}", Expect::Generated,
       holds_letters},
      {"crate path", morvel_main, "crate = \"" + letters + "\"", item, Expect::Generated,
       holds_letters},
      {"function name", morvel_main, "", "async fn " + letters + "() {}", Expect::Generated,
       holds_letters},
      {"flavor", morvel_main, "flavor = \"" + letters + "\"", item, Expect::ErrorInArgs},
      {"decimal count", morvel_main, "worker_threads = " + std::string(big, '9'), item,
       Expect::ErrorInArgs},
      {"hexadecimal count", morvel_main, "worker_threads = 0x" + std::string(big, 'f'), item,
       Expect::ErrorInArgs},
      {"count with separators", morvel_main, "worker_threads = 1" + repeat("_0", big / 2), item,
       Expect::ErrorInArgs},
      {"float", morvel_main, "start_paused = 1." + std::string(big, '5'), item,
       Expect::ErrorInArgs},
      {"escapes", morvel_main, "crate = \"" + repeat("\\n", big / 2) + "\"", item,
       Expect::ErrorInArgs},
      {"raw string", morvel_test, "flavor = r#\"" + letters + "\"#", item, Expect::ErrorInArgs},
  };
  for (const auto& c : cases) run(c);
}

// The pattern cleaner: cleaned, or handed back unchanged when too deep, and
// never anything in between.
TEST(ReliabilityDepth, DeepAndBigPatterns) {
  struct Case {
    const char* name;
    std::string pattern;
  } cases[] = {
      {"tuple structs", nest("Some(", "ref x", ")", deep)},
      {"slices", nest("[", "ref x", "]", deep)},
      {"tuples", nest("(", "ref x", ",)", deep)},
      {"parentheses", nest("(", "ref x", ")", deep)},
      {"structs", nest("S { a: ", "ref x", " }", deep)},
      {"references", repeat("&", deep) + "ref x"},
      {"mutable references", repeat("&mut ", deep) + "x"},
      {"bindings", repeat("ref x @ ", deep) + "ref x"},
      {"alternatives", nest("Some(", "A | ref x", ")", deep)},
      {"typed", nest("(", "ref x: u8", ",)", deep)},
      {"long tuple", "(" + repeat("ref a, ", many) + ")"},
      {"big literal", "\"" + std::string(big, 'a') + "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t0 = std::chrono::steady_clock::now();
    uint32_t next_span = 1;
    auto input = input_from_text(c.pattern, next_span);
    ASSERT_TRUE(input);
    Expansion e = expand(morvel_select_priv_clean_pattern, *input);
    ASSERT_EQ(e.status, MorvelTokens) << e.message;
    check_cleaned(*input, e.tokens);
    size_t markers_in = count_ident(*input, "ref") + count_ident(*input, "mut");
    size_t markers_out = count_ident(e.tokens, "ref") + count_ident(e.tokens, "mut");
    EXPECT_TRUE(markers_out == 0 || markers_out == markers_in) << markers_out;
    EXPECT_LT(seconds_since(t0), budget_seconds);
  }
}

// Shallow enough to parse, so the depth limit must not refuse it.
TEST(ReliabilityDepth, ModeratelyNestedPatternIsCleaned) {
  uint32_t next_span = 1;
  auto input = input_from_text(nest("Some(", "ref x", ")", 64), next_span);
  ASSERT_TRUE(input);
  Expansion e = expand(morvel_select_priv_clean_pattern, *input);
  ASSERT_EQ(e.status, MorvelTokens) << e.message;
  check_cleaned(*input, e.tokens);
  EXPECT_EQ(count_ident(e.tokens, "ref"), 0u);
}

TEST(ReliabilityDepth, OutputEnumWithAMillionBranches) {
  uint32_t next_span = 1;
  auto input = input_from_text("(" + repeat("_ ", many) + ")", next_span);
  ASSERT_TRUE(input);
  Expansion e = expand(morvel_select_priv_declare_output_enum, *input);
  EXPECT_EQ(e.status, MorvelPanic);
  EXPECT_EQ(e.message, too_many_branches);
}

// The lexer and the token model themselves: deep text lexes, prints and is
// torn down without recursion.
TEST(ReliabilityDepth, LexerDepthAndSize) {
  struct Case {
    const char* name;
    std::string text;
    size_t trees;  // at the top level, after lexing
  } cases[] = {
      {"parentheses", nest("(", "", ")", deep), 1},
      {"mixed groups", nest("([{", "x", "}])", deep / 3), 1},
      {"block comments", nest("/*", "", "*/", deep) + " x", 1},
      {"a long line", repeat("a ", many), many},
      {"string", "\"" + std::string(big, 'a') + "\"", 1},
      {"raw string", "r##\"" + std::string(big, '"') + "\"##", 1},
      {"line comment", "x // " + std::string(big, 'a'), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t0 = std::chrono::steady_clock::now();
    TokenStream s = TokenStream::parse(c.text);
    EXPECT_EQ(s.size(), c.trees);
    std::string printed(to_string(s));
    EXPECT_EQ(to_string(TokenStream::parse(printed)), printed);
    EXPECT_LT(seconds_since(t0), budget_seconds);
  }
}

}  // namespace
