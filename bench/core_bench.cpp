// Benchmarks of the core, outside the compiler.
//
// Expansions go through the same C ABI entries that the Rust binding calls,
// with the test host (tests/support/fake_host.h) playing the compiler: it
// hands over one level at a time and serves a group's contents only when the
// core asks for them, so the figures include the crossing and show how much
// of the input the core really opens (the `fetches` counter).
//
// The scaling claims that `bench/run` checks from these figures:
//   - Expand/<n>: time grows linearly with the body's top-level statements;
//   - ExpandNested/<depth>: time does not grow with nesting inside them.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame.h"
#include "support/fake_host.h"
#include "syntax/cursor.h"
#include "syntax/item.h"
#include "tokens/tokens.h"

namespace {

using morvel::testing::FakeHost;
using morvel::tokens::TokenStream;

// One statement of each kind the expansion benchmark's generated crate uses,
// with `depth` extra block levels around the loop.
std::string statement(int k, int depth) {
  const std::string v = "v" + std::to_string(k);
  switch (k % 4) {
    case 0:
      return "let " + v + " = INPUT.len() * " + std::to_string(k) + " + offset(1, \"s\").await;";
    case 1:
      return "if v" + std::to_string(k - 1) + " > 3 { println!(\"{}\", 3); assert!(true); }";
    case 2: {
      std::string inner =
          "let mut total = 0usize; for j in 0..9 { let mut n = j; while n > 0 { total += n; n -= "
          "1; } } sink(total);";
      for (int d = 0; d < depth; ++d) inner = "{ " + inner + " }";
      return "{ " + inner + " }";
    }
    default:
      return "let " + v + " = |x: Option<u32>| match x { Some(n) if n > 3 => n * 2, None => 0 };";
  }
}

std::string function_source(int statements, int depth) {
  std::string s = "async fn f() {\n";
  for (int k = 0; k < statements; ++k) s += "    " + statement(k, depth) + "\n";
  s += "}\n";
  return s;
}

// Runs one attribute entry the way the compiler does: fresh host, both
// streams handed over one level deep, output released.
template <class Entry>
void expand(benchmark::State& state, Entry entry, const TokenStream& args,
            const TokenStream& item) {
  size_t fetches = 0;
  size_t out_bytes = 0;
  for (auto _ : state) {
    FakeHost host;
    auto a = host.hand_over(args);
    auto i = host.hand_over(item);
    MorvelOutput out = entry(a.data(), a.size(), i.data(), i.size(), host.host());
    if (out.status != MorvelTokens) {
      std::string message(reinterpret_cast<const char*>(out.data), out.size);
      morvel_free(out.data);
      state.SkipWithError(("expansion failed: " + message).c_str());
      return;
    }
    benchmark::DoNotOptimize(out.data);
    out_bytes = out.size;
    morvel_free(out.data);
    fetches = host.fetches();
  }
  state.counters["fetches"] = double(fetches);
  state.counters["out_bytes"] = double(out_bytes);
}

void BM_Lex(benchmark::State& state) {
  const std::string source = function_source(int(state.range(0)), 2);
  for (auto _ : state) {
    TokenStream s = TokenStream::parse(source);
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_Lex)->Arg(40)->Arg(400);

void BM_ParseSignature(benchmark::State& state) {
  const TokenStream sig = TokenStream::parse(
      "async unsafe extern \"C\" fn fetch<'a, T: Clone + Send + 'a, const N: usize>(self: "
      "&'a Self, #[cfg(x)] key: &'a [T; N], mut f: impl FnMut(&T) -> Option<T>) -> "
      "Result<Vec<(T, &'a str)>, Box<dyn std::error::Error + Send>> where T: PartialEq<T>");
  for (auto _ : state) {
    morvel::syntax::Cursor c(sig);
    auto r = morvel::syntax::parse_signature(c);
    if (!r) {
      state.SkipWithError(std::string("signature did not parse: " + r.error().message).c_str());
      return;
    }
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ParseSignature);

void BM_ExpandMain(benchmark::State& state) {
  const TokenStream args = TokenStream::parse("worker_threads = 2");
  const TokenStream item = TokenStream::parse(function_source(int(state.range(0)), 0));
  expand(state, morvel_main, args, item);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ExpandMain)->Name("Expand")->Arg(10)->Arg(100)->Arg(1000)->Complexity();

void BM_ExpandNested(benchmark::State& state) {
  const TokenStream args;
  const TokenStream item = TokenStream::parse(function_source(40, int(state.range(0))));
  expand(state, morvel_main, args, item);
}
BENCHMARK(BM_ExpandNested)->Name("ExpandNested")->Arg(0)->Arg(8)->Arg(64);

void BM_ExpandTest(benchmark::State& state) {
  const TokenStream args = TokenStream::parse("flavor = \"multi_thread\", worker_threads = 4");
  const TokenStream item = TokenStream::parse(function_source(40, 0));
  expand(state, morvel_test, args, item);
}
BENCHMARK(BM_ExpandTest)->Name("ExpandTest");

void BM_CleanPattern(benchmark::State& state) {
  const TokenStream pattern = TokenStream::parse(
      "Some((ref mut a, ref b, Point { mut x, ref y: z, .. }, [first, .., mut last], &mut (c, "
      "ref mut d) | Other(mut e)))");
  for (auto _ : state) {
    FakeHost host;
    auto in = host.hand_over(pattern);
    MorvelOutput out = morvel_select_priv_clean_pattern(in.data(), in.size(), host.host());
    benchmark::DoNotOptimize(out.data);
    morvel_free(out.data);
  }
}
BENCHMARK(BM_CleanPattern)->Name("CleanPattern");

}  // namespace

BENCHMARK_MAIN();
