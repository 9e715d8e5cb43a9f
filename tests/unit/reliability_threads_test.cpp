// Expansions share nothing: the compiler may call any row from any thread.
// Sixteen threads expand the same inputs at once, each with its own host and
// its own lexing of the texts, and every answer must equal the one a single
// thread gave. Built also as `reliability_tsan` under ThreadSanitizer, which
// reports any unsynchronised access even when the answers happen to agree.

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../fuzz/bridge.h"

namespace {

using namespace morvel::fuzzing;

enum class Row { Main, MainRt, Test, TestRt, MainFail, TestFail, OutputEnum, CleanPattern };

struct Case {
  Row row;
  const char* args;
  const char* item;  // the single input of the function-like rows
};

const Case cases[] = {
    {Row::Main, "", "async fn main() { work().await; }"},
    {Row::Main, "worker_threads = 2, flavor = \"multi_thread\"", "async fn main() { f(); g() }"},
    {Row::Main, "flavor = \"current_thread\", start_paused = true, unhandled_panic = \"ignore\"",
     "/// doc\npub async fn main() -> Result<(), E> { #![allow(unused)] let a = 1; Ok(a) }"},
    {Row::Main, "worker_threads = oops", "async fn main(x: u8) {}"},
    {Row::Main, "crate = \"other\"", "fn main() {}"},
    {Row::Main, "", "struct S;"},
    {Row::MainRt, "", "async fn main() {}"},
    {Row::MainRt, "flavor = \"current_thread\"", "async fn main() { 1 }"},
    {Row::Test, "", "#[test] async fn t() {}"},
    {Row::Test, "flavor = \"multi_thread\", worker_threads = 4",
     "async fn t<T: Into<u8>>(x: T) -> Result<(), E> where T: Copy { Ok(()) }"},
    {Row::Test, "worker_threads = $(2)", "async fn t() { let x = $(1 + 2); }"},
    {Row::TestRt, "flavor = \"multi_thread\"", "async fn t() {}"},
    {Row::TestRt, "start_paused = true, crate = \"::rt\"", "async fn t() { x }"},
    {Row::MainFail, "flavor = \"current_thread\"", "async fn main() {}"},
    {Row::TestFail, "", "async fn t() {}"},
    {Row::OutputEnum, "", "(_ _ _)"},
    {Row::OutputEnum, "", "()"},
    {Row::OutputEnum, "",
     "(_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ "
     "_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)"},
    {Row::OutputEnum, "", ""},
    {Row::CleanPattern, "", "Some(ref mut v)"},
    {Row::CleanPattern, "", "Point { ref x, y: mut z, .. }"},
    {Row::CleanPattern, "", "&mut (a, ref b) | c"},
    {Row::CleanPattern, "", "[ref first, .., $(mut last)]"},
};

AttributeEntry attribute_entry(Row row) {
  switch (row) {
    case Row::Main:
      return morvel_main;
    case Row::MainRt:
      return morvel_main_rt;
    case Row::Test:
      return morvel_test;
    case Row::TestRt:
      return morvel_test_rt;
    case Row::MainFail:
      return morvel_main_fail;
    case Row::TestFail:
      return morvel_test_fail;
    default:
      return nullptr;
  }
}

// One expansion, lexed and run from scratch, as comparable text: the status,
// the panic message, and every output token with its span.
std::string expand_case(const Case& c) {
  uint32_t next_span = 1;
  auto args = input_from_text(c.args, next_span);
  auto item = input_from_text(c.item, next_span);
  if (!args || !item) return "does not lex";
  Expansion e;
  if (c.row == Row::OutputEnum) {
    e = expand(morvel_select_priv_declare_output_enum, *item);
  } else if (c.row == Row::CleanPattern) {
    e = expand(morvel_select_priv_clean_pattern, *item);
  } else {
    e = expand(attribute_entry(c.row), *args, *item);
  }
  std::string s = std::to_string(e.status) + " " + e.message + "\n";
  for (const Flat& f : flatten(e.tokens)) s += describe(f) + "\n";
  return s;
}

TEST(ReliabilityThreads, SixteenThreadsAgreeWithOneThread) {
  constexpr size_t case_count = std::size(cases);
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.push_back(expand_case(c));
  for (size_t k = 0; k < case_count; ++k) {
    ASSERT_NE(expected[k], "does not lex") << cases[k].item;
  }

  constexpr int thread_count = 16;
  constexpr int rounds = 40;
  std::latch start(thread_count);
  std::atomic<int> mismatches{0};
  std::mutex report_lock;
  std::string first_report;
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < case_count; ++k) {
          // Each thread walks the cases from its own place, so that different
          // rows and the same row both run side by side.
          size_t index = (k + size_t(t) * 5 + size_t(round)) % case_count;
          std::string got;
          try {
            got = expand_case(cases[index]);
          } catch (const Fault& f) {
            got = "fault: " + f.what;
          }
          if (got != expected[index]) {
            ++mismatches;
            std::lock_guard<std::mutex> lock(report_lock);
            if (first_report.empty()) {
              first_report = std::string(cases[index].args) + " / " + cases[index].item +
                             "\nthread " + std::to_string(t) + " got:\n" + got + "\nexpected:\n" +
                             expected[index];
            }
          }
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0) << first_report;
}

}  // namespace
