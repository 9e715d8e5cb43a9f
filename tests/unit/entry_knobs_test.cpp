#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry/config.h"
#include "entry/item_fn.h"
#include "entry/knobs.h"
#include "support/numbered.h"
#include "support/text.h"
#include "syntax/path.h"

namespace {

using morvel::entry::FinalConfig;
using morvel::entry::ItemFn;
using morvel::entry::parse_knobs;
using morvel::entry::RuntimeFlavor;
using morvel::entry::UnhandledPanic;
using morvel::testing::numbered;
using morvel::testing::trees_in_order;
using namespace morvel::tokens;

ItemFn parse_fn(std::string_view source) {
  auto r = ItemFn::parse(numbered(source));
  if (!r.ok()) ADD_FAILURE() << source << ": " << r.error().message;
  return r.ok() ? std::move(r).value() : ItemFn{};
}

std::string text(const TokenStream& s) { return std::string(to_string(s)); }
std::string text(std::string_view source) {
  return std::string(to_string(TokenStream::parse(source)));
}

// One letter per output tree, in order (groups before their contents): the
// span's role. c: call site, s: start span, e: end span, u: any other span
// of the user's input.
std::string roles(const TokenStream& out, Span start, Span end) {
  std::vector<const TokenTree*> all = trees_in_order(out);
  std::string r;
  for (const TokenTree* t : all) {
    Span s = t->span();
    r += s == Span::call_site() ? 'c' : s == start ? 's' : s == end ? 'e' : 'u';
  }
  return r;
}

std::string strip(std::string_view picture) {
  std::string out;
  for (char ch : picture) {
    if (ch != ' ') out += ch;
  }
  return out;
}

// The `return` that hands back what the runtime returns: the last one (the
// body's typed `return` comes first).
size_t runtime_return(const std::vector<const TokenTree*>& all) {
  size_t ret = all.size();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i]->is_ident("return")) ret = i;
  }
  return ret;
}

FinalConfig multi(morvel::tokens::Opt<uint64_t> workers = {}) {
  FinalConfig c;
  c.flavor = RuntimeFlavor::MultiThread;
  c.worker_threads = workers;
  return c;
}

TEST(EntryKnobs, MainWithWorkerThreads) {
  // async=1 fn=2 main=3 ()=4 {}=5 work=6 ()=7 .=8 await=9 ;=10
  TokenStream out = parse_knobs(parse_fn("async fn main() { work().await; }"), false, multi(2));
  EXPECT_EQ(text(out),
            text("fn main() { let body = async { "
                 "if false { return ::core::option::Option:: <()> ::None.unwrap(); } "
                 "{ work().await; } }; "
                 "#[allow(clippy::expect_used, clippy::diverging_sub_expression, "
                 "clippy::needless_return, clippy::missing_panics_doc, clippy::unwrap_in_result)] "
                 "{ return morvel::runtime::Builder::new_multi_thread().worker_threads(2usize)"
                 ".enable_all().build().expect(\"Failed building the Runtime\").block_on(body); "
                 "} }"));
  EXPECT_EQ(
      roles(out, Span{6}, Span{10}),
      strip("uuuu"                             // fn main ( ) {
            " ccc u u"                         // let body = async {
            " ccc c ccc ccc ccc ccc"           // if false { return ::core::option::Option::<
            " c c ccc cc c c"                  // () >::None.unwrap(); }
            " u suuue c"                       // { work().await; } } ;
            " ee ee eeeeeeeeeeeeeeeeeeeeeeee"  // # [ allow ( clippy::expect_used, ... )
            " e e"                             // { return
            " s ss s ss s ss s s"        // morvel :: runtime :: Builder :: new_multi_thread ()
            " s s s c"                   // . worker_threads ( 2usize )
            " eee eee eee e eee c e"));  // .enable_all() .build() .expect("...") .block_on(body) ;
}

TEST(EntryKnobs, TestWithEverySettingAndADeclaredOutput) {
  FinalConfig c;
  c.flavor = RuntimeFlavor::CurrentThread;
  c.start_paused = false;
  c.unhandled_panic = UnhandledPanic(UnhandledPanic::ShutdownRuntime);
  c.crate_name = morvel::syntax::parse_path_str("::alias", Span{99}).value();
  TokenStream out = parse_knobs(
      parse_fn("#[doc = \"d\"] pub async fn t<T: Clone>(x: T) -> Result<(), E> where T: Copy "
               "{ #![allow(unused)] f(x)?; Ok(()) }"),
      true, c);
  EXPECT_EQ(text(out),
            text("#[doc = \"d\"] #[allow(unused)] #[::core::prelude::v1::test] "
                 "pub fn t<T: Clone>(x: T) -> Result<(), E> where T: Copy { "
                 "let body = async { if false { return ::core::option::Option:: <Result<(), E> > "
                 "::None.unwrap(); } { f(x)?; Ok(()) } }; "
                 "::alias::pin!(body); "
                 "let body: ::core::pin::Pin< &mut dyn ::core::future::Future<Output = Result<(), "
                 "E> >> = body; "
                 "#[allow(clippy::expect_used, clippy::diverging_sub_expression, "
                 "clippy::needless_return, clippy::missing_panics_doc, clippy::unwrap_in_result)] "
                 "{ return ::alias::runtime::Builder::new_current_thread().start_paused(false)"
                 ".unhandled_panic(::alias::runtime::UnhandledPanic::ShutdownRuntime)"
                 ".enable_all().build().expect(\"Failed building the Runtime\").block_on(body); "
                 "} }"));
}

TEST(EntryKnobs, TestWrapperSpans) {
  // async=1 fn=2 t=3 ()=4 -=5 >=6 u8=7 {}=8 g=9 ()=10 x=11
  TokenStream out = parse_knobs(parse_fn("async fn t() -> u8 { g(x) }"), true, FinalConfig{});
  EXPECT_EQ(
      roles(out, Span{9}, Span{10}),
      strip("cc cccccccccccc"                  // #[::core::prelude::v1::test]
            " uuuuuu u"                        // fn t () -> u8 {
            " ccc u u"                         // let body = async {
            " ccc c ccc ccc ccc ccc"           // if false { return ::core::option::Option::<
            " u c ccc cc c c"                  // u8 >::None.unwrap(); }
            " seu c"                           // g(x) } ;
            " s cc c c c c c"                  // morvel::pin!(body);
            " ccc ccccccccc c c c c"           // let body: ::core::pin::Pin< &mut dyn
            " ccccccccc c c c u cc c c c"      // ::core::future::Future<Output = u8>> = body;
            " ee ee eeeeeeeeeeeeeeeeeeeeeeee"  // #[allow(...)]
            " e e s ss s ss s ss s s"    // { return morvel::runtime::Builder::new_current_thread()
            " eee eee eee e eee c e"));  // .enable_all() ... .block_on(body);
}

TEST(EntryKnobs, OptionsFollowTheirFixedOrder) {
  FinalConfig c;
  c.flavor = RuntimeFlavor::CurrentThread;
  c.unhandled_panic = UnhandledPanic(UnhandledPanic::Ignore);
  c.start_paused = true;
  std::string out = text(parse_knobs(parse_fn("async fn f() { g() }"), false, c));
  EXPECT_NE(out.find(text("new_current_thread().start_paused(true).unhandled_panic(morvel::runtime"
                          "::UnhandledPanic::Ignore).enable_all()")),
            std::string::npos)
      << out;
}

TEST(EntryKnobs, TestPinsTheBodyWithTheDeclaredOrUnitOutput) {
  struct Case {
    const char* item;
    const char* pinned;
  };
  const Case cases[] = {
      {"async fn t() { f() }", "Future<Output = ()>> = body;"},
      {"async fn t() -> u8 { 1 }", "Future<Output = u8>> = body;"},
      {"async fn t() -> Vec<u8> { v() }", "Future<Output = Vec<u8> >> = body;"},
  };
  for (const Case& c : cases) {
    std::string out = text(parse_knobs(parse_fn(c.item), true, FinalConfig{}));
    EXPECT_NE(out.find(text(c.pinned)), std::string::npos) << out;
    EXPECT_NE(out.find(text("morvel::pin!(body);")), std::string::npos) << out;
  }
  // The main wrapper keeps a declared output in the signature only, and so
  // does a test whose output no binding can name: `!`, or one with `impl`.
  struct Unpinned {
    const char* item;
    bool for_test;
  };
  for (const Unpinned& u : {
           Unpinned{"async fn main() -> u8 { 1 }", false},
           Unpinned{"async fn t() -> impl Termination {}", true},
           Unpinned{"async fn t() -> Result<(), impl Debug> { Ok(()) }", true},
           Unpinned{"async fn t() -> ! { exit(0) }", true},
       }) {
    std::string out = text(parse_knobs(parse_fn(u.item), u.for_test, FinalConfig{}));
    EXPECT_EQ(out.find("pin"), std::string::npos) << out;
    EXPECT_EQ(out.find("Future"), std::string::npos) << out;
  }
}

TEST(EntryKnobs, PunctuationSpacing) {
  TokenStream out = parse_knobs(parse_fn("async fn t() { f() }"), true, FinalConfig{});
  std::vector<const TokenTree*> all = trees_in_order(out);
  // Only the first `:` of each `::` and the first `>` of `>>` are joint.
  for (size_t i = 0; i < all.size(); ++i) {
    const TokenTree& t = *all[i];
    if (!t.is_punct() || t.spacing() != Spacing::Joint) continue;
    ASSERT_LT(i + 1, all.size());
    const TokenTree& next = *all[i + 1];
    EXPECT_TRUE((t.ch() == ':' && next.is_punct(':') && next.spacing() == Spacing::Alone) ||
                (t.ch() == '>' && next.is_punct('>') && next.spacing() == Spacing::Alone))
        << "joint " << t.ch() << " at " << i;
  }
  // `>> =`: the `=` after the closing pair is a token of its own.
  std::string s = text(out);
  EXPECT_NE(s.find(">> = body"), std::string::npos) << s;
}

TEST(EntryKnobs, SpansWithoutStatementsOrWithOneTree) {
  // No statements: start and end fall back to the call site.
  TokenStream empty = parse_knobs(parse_fn("async fn f() {}"), false, multi());
  std::string r = roles(empty, Span{1000}, Span{1001});
  EXPECT_EQ(r.find_first_of("se"), std::string::npos) << r;
  EXPECT_EQ(strip(r), strip("uuuu ccc u u"
                            "ccc c ccc ccc ccc ccc c c ccc cc c c u"
                            "c"
                            "cc cc cccccccccccccccccccccccc"
                            "c c"
                            "ccccccccccc"
                            "ccc ccc ccc c ccc c c"));
  // async=1 fn=2 f=3 ()=4 {}=5 x=6: start and end are the same tree.
  TokenStream one = parse_knobs(parse_fn("async fn f() { x }"), false, multi());
  std::vector<const TokenTree*> all = trees_in_order(one);
  size_t ret = runtime_return(all);
  ASSERT_LT(ret + 1, all.size());
  EXPECT_EQ(all[ret]->span(), Span{6});
  EXPECT_EQ(all[ret + 1]->span(), Span{6});  // morvel
}

TEST(EntryKnobs, EndSpanIsTheWholeLastGroup) {
  // async=1 fn=2 f=3 ()=4 {}=5 a=6 ;=7 g=8 ()=9 x=10
  TokenStream out = parse_knobs(parse_fn("async fn f() { a; g(x) }"), false, multi());
  std::vector<const TokenTree*> all = trees_in_order(out);
  size_t ret = runtime_return(all);
  ASSERT_LT(ret + 1, all.size());
  EXPECT_EQ(all[ret]->span(), Span{9});      // return: end span, the `(x)` group
  EXPECT_EQ(all[ret + 1]->span(), Span{8});  // morvel: start span, `g`
}

TEST(EntryKnobs, LargeWorkerCountIsWrittenInDecimal) {
  std::string out =
      text(parse_knobs(parse_fn("async fn f() {}"), false, multi(18446744073709551615u)));
  EXPECT_NE(out.find(". worker_threads (18446744073709551615usize)"), std::string::npos) << out;
}

}  // namespace
