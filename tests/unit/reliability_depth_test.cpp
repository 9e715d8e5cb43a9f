// Deep and big inputs through the C ABI: nesting a few thousand levels deep
// in the signature and in patterns, which must parse; a million levels of
// nesting in the arguments, the signature, the body and a pattern, a million
// statements, attributes, parameters or arguments, and 10 MB literals. The
// core must not overflow its stack and must stay linear: each case gets a
// time budget that a linear pass meets many times over, and a quadratic one
// misses by hours. Where nesting is deeper than the core's stack budget
// lets it parse, the answer is one compile error located in the input; a
// chain that the parsers read by a loop (`&&&u8`, `fn() -> fn() -> u8`)
// parses at any length.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../../fuzz/bridge.h"
#include "syntax/cursor.h"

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
  // host, however deep they are: the core opens no more groups than it
  // parses levels of nesting within its stack budget.
  if (c.few_fetches) {
    EXPECT_LT(fetches, 10000u);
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
      {"return type arguments", morvel_main, "",
       "async fn run() -> " + nest("Option<", "u8", ">", deep) + " {}", Expect::ItemWithError},
      {"where-clause bound", morvel_main, "",
       "async fn run<T>() where T: " + nest("Into<", "u8", ">", deep) + " {}",
       Expect::ItemWithError},
      {"tuple pattern", morvel_test, "", "async fn t(" + nest("(", "x", ",)", deep) + ": u8) {}",
       Expect::ItemWithError},
      {"reference type", morvel_main, "", "async fn run() -> " + repeat("&", deep) + "u8 {}",
       Expect::Generated},
      {"fn-pointer type", morvel_main, "", "async fn run(f: " + repeat("fn() -> ", deep) + "u8) {}",
       Expect::Generated, nullptr, false},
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

// The pattern cleaner at a million levels: one compile error located in the
// input when too deep for its stack budget (handing the pattern back would
// keep its `ref` and `mut`), else cleaned.
TEST(ReliabilityDepth, DeepAndBigPatterns) {
  struct Case {
    const char* name;
    std::string pattern;
    bool too_deep;
  } cases[] = {
      {"tuple structs", nest("Some(", "ref x", ")", deep), true},
      {"slices", nest("[", "ref x", "]", deep), true},
      {"tuples", nest("(", "ref x", ",)", deep), true},
      {"parentheses", nest("(", "ref x", ")", deep), true},
      {"structs", nest("S { a: ", "ref x", " }", deep), true},
      {"references", repeat("&", deep) + "ref x", true},
      {"mutable references", repeat("&mut ", deep) + "x", true},
      {"bindings", repeat("ref x @ ", deep) + "ref x", true},
      {"alternatives", nest("Some(", "A | ref x", ")", deep), true},
      {"typed", nest("(", "ref x: u8", ",)", deep), true},
      {"long tuple", "(" + repeat("ref a, ", many) + ")", false},
      {"big literal", "\"" + std::string(big, 'a') + "\"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t0 = std::chrono::steady_clock::now();
    uint32_t next_span = 1;
    auto input = input_from_text(c.pattern, next_span);
    ASSERT_TRUE(input);
    Expansion e = expand(morvel_select_priv_clean_pattern, *input);
    ASSERT_EQ(e.status, MorvelTokens) << e.message;
    if (c.too_deep) {
      auto error = reported_error(e);
      ASSERT_TRUE(error);
      EXPECT_EQ(e.tokens.size(), 8u);  // the error alone
      EXPECT_EQ(error->literal, "\"nesting is too deep for this macro\"");
      EXPECT_GE(error->start.id, 1u);
      EXPECT_LT(error->end.id, next_span);
    } else {
      check_cleaned(*input, e.tokens);
      EXPECT_EQ(count_ident(e.tokens, "ref") + count_ident(e.tokens, "mut"), 0u);
    }
    EXPECT_LT(seconds_since(t0), budget_seconds);
  }
}

// Nesting that generated code writes, a few thousand levels deep: the
// signature comes back as it went in, each pattern cleaned exactly.
constexpr size_t depths[] = {100, 500, 2000};

// The trees from `from` up to (not including) the first brace group at the
// top level: a function's signature.
TokenStream signature_of(const TokenStream& item, std::string_view from) {
  size_t k = 0;
  while (k < item.size() && !item[k].is_ident(from)) ++k;
  TokenStream sig;
  for (; k < item.size() && !item[k].is_group(Delimiter::Brace); ++k) sig.push(item[k]);
  return sig;
}

// A shape of nesting, expanded at `n` levels.
struct Shape {
  std::string name;
  // The expansion, and its input in `input`.
  std::function<Expansion(size_t n, TokenStream& input)> expand;
  // Checks an expansion of up to 2,000 levels, when set.
  std::function<void(const Expansion& e, const TokenStream& input, size_t n)> check;
  // The most levels checked: a level of parentheses in an expression takes
  // 560 bytes, and about 1,800 levels fit the budget.
  size_t deepest = 2000;
};

// `#[morvel::main]` on the item written by `item(n)`.
Shape signature_shape(const char* name, std::string (*item)(size_t)) {
  return {name,
          [item](size_t n, TokenStream& input) {
            uint32_t next_span = 1;
            auto args = input_from_text("", next_span);
            input = *input_from_text(item(n), next_span);
            return expand(morvel_main, *args, input);
          },
          [](const Expansion& e, const TokenStream& input, size_t) {
            auto error = reported_error(e);
            ASSERT_FALSE(error) << error->literal;
            // `fn f...` up to the body, spans and all: the `async` goes,
            // nothing else changes.
            EXPECT_TRUE(same_tokens(signature_of(e.tokens, "fn"), signature_of(input, "fn")));
          }};
}

// The cleaner on `open`... `inner` ...`close`, which must come back with
// `cleaned` for `inner`.
Shape pattern_shape(const char* name, const char* open, const char* inner, const char* close,
                    const char* cleaned) {
  return {name,
          [=](size_t n, TokenStream& input) {
            uint32_t next_span = 1;
            input = *input_from_text(nest(open, inner, close, n), next_span);
            return expand(morvel_select_priv_clean_pattern, input);
          },
          [=](const Expansion& e, const TokenStream& input, size_t n) {
            EXPECT_FALSE(reported_error(e));
            check_cleaned(input, e.tokens);
            EXPECT_EQ(std::string(to_string(e.tokens)),
                      std::string(to_string(TokenStream::parse(nest(open, cleaned, close, n)))));
          }};
}

// `shape`, an expression nested as deep as the levels checked.
Shape expression(Shape shape) {
  shape.deepest = 500;
  return shape;
}

std::vector<Shape> shapes() {
  return {
      signature_shape(
          "generic arguments in the return type",
          [](size_t n) { return "async fn f() -> " + nest("Option<", "u8", ">", n) + " {}"; }),
      signature_shape("a where-clause bound",
                      [](size_t n) {
                        return "async fn f<T>() where T: " + nest("Into<", "u8", ">", n) + " {}";
                      }),
      signature_shape("reference chains",
                      [](size_t n) { return "async fn f(x: " + repeat("&", n) + "u8) {}"; }),
      signature_shape(
          "tuple patterns in parameters",
          [](size_t n) { return "async fn f(" + nest("(", "x", ",)", n) + ": u8) {}"; }),
      signature_shape("fn-pointer chains",
                      [](size_t n) { return "async fn f(x: " + repeat("fn() -> ", n) + "u8) {}"; }),
      signature_shape(
          "tuple types",
          [](size_t n) { return "async fn f(x: " + nest("(", "u8", ",)", n) + ") {}"; }),
      expression(signature_shape(
          "parentheses in an array length",
          [](size_t n) { return "async fn f(x: [u8; " + nest("(", "1", ")", n) + "]) {}"; })),
      expression({"parentheses in an attribute value",
                  [](size_t n, TokenStream& input) {
                    uint32_t next_span = 1;
                    auto args = input_from_text("", next_span);
                    input = *input_from_text(
                        "#[doc = " + nest("(", "1", ")", n) + "] async fn f() {}", next_span);
                    return expand(morvel_main, *args, input);
                  },
                  [](const Expansion& e, const TokenStream& input, size_t) {
                    auto error = reported_error(e);
                    ASSERT_FALSE(error) << error->literal;
                    // The attribute comes out as it went in, spans and all.
                    TokenStream attr;
                    attr.push(input[1]);
                    bool found = false;
                    for (size_t k = 0; k < e.tokens.size(); ++k) {
                      TokenStream tree;
                      tree.push(e.tokens[k]);
                      found = found || same_tokens(tree, attr);
                    }
                    EXPECT_TRUE(found);
                  }}),
      pattern_shape("struct patterns", "S { f: ", "ref mut x", " }", "x"),
      pattern_shape("tuple-struct patterns", "Some(", "ref x", ")", "x"),
      pattern_shape("slice patterns", "[", "mut x", ", ..]", "x"),
      // A parenthesised pattern is left as it is, however deep.
      pattern_shape("parenthesised patterns", "(", "ref x", ")", "ref x"),
      // The count must be a literal: the expression parses, and the answer
      // is that error over all of it, not the depth error.
      expression({"parentheses in an argument",
                  [](size_t n, TokenStream& input) {
                    uint32_t next_span = 1;
                    input =
                        *input_from_text("worker_threads = " + nest("(", "1", ")", n), next_span);
                    auto item = input_from_text("async fn main() {}", next_span);
                    return expand(morvel_main, input, *item);
                  },
                  [](const Expansion& e, const TokenStream& input, size_t) {
                    auto error = reported_error(e);
                    ASSERT_TRUE(error);
                    EXPECT_EQ(error->literal, "\"Must be a literal\"");
                    EXPECT_EQ(error->start.id, input[2].span().id);
                    EXPECT_EQ(error->end.id, input[2].span().id);
                  }}),
  };
}

TEST(ReliabilityDepth, NestedShapesParse) {
  for (const Shape& shape : shapes()) {
    if (!shape.check) continue;
    for (size_t n : depths) {
      if (n > shape.deepest) continue;
      SCOPED_TRACE(shape.name + ", " + std::to_string(n));
      TokenStream input;
      Expansion e = shape.expand(n, input);
      ASSERT_EQ(e.status, MorvelTokens) << e.message;
      shape.check(e, input, n);
    }
  }
}

// ---------------------------------------------------------------------------
// Stack used per level of nesting: each shape is expanded on a thread whose
// stack was painted beforehand, and the deepest byte written tells what the
// whole expansion used (the frame, the parsers, the printers and teardown
// alike, not only what the guard sees).

// The most stack `f` used, in bytes (plus a fixed amount for the thread's
// own start).
size_t peak_stack(const std::function<void()>& f) {
  constexpr size_t size = 64 << 20, guard = 1 << 16;
  constexpr unsigned char paint = 0xa5;
  // Below the stack, a guard that faults: an overflow crashes the test
  // instead of writing over the heap.
  void* map =
      mmap(nullptr, guard + size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) {
    ADD_FAILURE() << "no memory for the stack";
    return 0;
  }
  mprotect(map, guard, PROT_NONE);
  auto* stack = static_cast<unsigned char*>(map) + guard;
  std::memset(stack, paint, size);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, stack, size);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  EXPECT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&f)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  size_t untouched = 0;
  while (untouched < size && stack[untouched] == paint) ++untouched;
  munmap(map, guard + size);
  return size - untouched;
}

// Whatever the input, an expansion takes the guard's budget and a fixed
// amount more at most: the frame, the drivers and the printers, which do not
// recurse, and the thread's own start.
constexpr size_t stack_slack = 64 << 10;

TEST(ReliabilityDepth, StackPerLevel) {
  for (const Shape& shape : shapes()) {
    SCOPED_TRACE(shape.name);
    const size_t levels[] = {100, 200, deep};
    size_t used[3] = {};
    bool refused[3] = {};  // as too deep
    for (int i = 0; i < 3; ++i) {
      used[i] = peak_stack([&] {
        TokenStream input;
        Expansion e = shape.expand(levels[i], input);
        ASSERT_EQ(e.status, MorvelTokens) << e.message;
        auto error = reported_error(e);
        refused[i] = error && error->literal == "\"nesting is too deep for this macro\"";
      });
      EXPECT_LE(used[i], morvel::syntax::stack_budget + stack_slack) << levels[i] << " levels";
    }
    EXPECT_FALSE(refused[0]);
    EXPECT_FALSE(refused[1]);
    const size_t per_level = used[1] > used[0] ? (used[1] - used[0]) / (levels[1] - levels[0]) : 0;
    std::printf("%-40s %5zu bytes per level: %5zu levels fit the budget%s\n", shape.name.c_str(),
                per_level, per_level ? morvel::syntax::stack_budget / per_level : 0,
                refused[2] ? "" : " (a million levels too)");
  }
}
}  // namespace
