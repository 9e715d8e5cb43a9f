// The expansion frame: decodes the host's streams, calls the row's handler,
// encodes the result, and turns a panic into a message for the host. The
// panic path is a value all the way: a handler's error, a malformed stream,
// or a group the host could not hand over.

#include "frame.h"

#include "entry/entry.h"
#include "select/select.h"
#include "tokens/codec.h"
#include "tokens/error.h"
#include "tokens/libc.h"
#include "tokens/opt.h"
#include "tokens/str.h"
#include "tokens/vec.h"

namespace {

namespace tokens = morvel::tokens;
using tokens::Error;
using tokens::Result;
using tokens::Span;
using tokens::Str;
using tokens::TokenStream;
namespace codec = tokens::codec;

// Fetches through the host's callback. A fetch that fails leaves an empty
// group behind and its message here; the expansion is void then.
class CallbackHost final : public tokens::HostSource {
 public:
  explicit CallbackHost(const MorvelHost* host)
      : HostSource(&CallbackHost::fetch_level), host_(host) {}

  const tokens::Opt<tokens::Text>& failure() const { return failure_; }

 private:
  static TokenStream fetch_level(const HostSource& source, uint32_t origin, bool spelled) {
    const auto& self = static_cast<const CallbackHost&>(source);
    if (self.failure_) return {};
    const uint8_t* data = nullptr;
    size_t size = 0;
    const uint32_t mode = spelled ? MorvelFetchSpelled : MorvelFetchShape;
    const MorvelHost* host = self.host_;
    if (host == nullptr || host->fetch == nullptr ||
        host->fetch(host->ctx, origin, mode, &data, &size) != 0) {
      self.failure_.emplace("the compiler could not hand over a token group");
      return {};
    }
    Result<TokenStream> level = codec::decode_level(data, size, &self);
    if (!level) {
      self.failure_.emplace(tokens::move(level).error().message);
      return {};
    }
    return tokens::move(level).value();
  }

  const MorvelHost* host_;
  mutable tokens::Opt<tokens::Text> failure_;
};

MorvelOutput make_output(const void* bytes, size_t size, int32_t status) {
  auto* data = static_cast<uint8_t*>(tokens::malloc(size == 0 ? 1 : size));
  if (data == nullptr) return MorvelOutput{nullptr, 0, MorvelNoMemory};
  if (size != 0) tokens::memcpy(data, bytes, size);
  return MorvelOutput{data, size, status};
}

MorvelOutput panic_output(Str message) {
  return make_output(message.data(), message.size(), MorvelPanic);
}

// Runs one expansion: `expand(host)` gives the output stream, or an error
// whose message is the panic's.
template <class Expand>
MorvelOutput expansion(const MorvelHost* host, Expand expand) {
  CallbackHost source(host);
  Result<TokenStream> out = expand(source);
  // Encoding may still fetch, so a failed fetch is known only after it.
  tokens::Vec<uint8_t> bytes;
  if (out) bytes = codec::encode(*out);
  if (source.failure()) return panic_output(*source.failure());
  if (!out) return panic_output(out.error().message);
  return make_output(bytes.data(), bytes.size(), MorvelTokens);
}

template <class Driver>
MorvelOutput attribute(const uint8_t* args, size_t args_size, const uint8_t* item, size_t item_size,
                       const MorvelHost* host, Driver driver) {
  return expansion(host, [&](const CallbackHost& source) -> Result<TokenStream> {
    MORVEL_TRY(TokenStream a, codec::decode_level(args, args_size, &source));
    MORVEL_TRY(TokenStream i, codec::decode_level(item, item_size, &source));
    return driver(tokens::move(a), tokens::move(i));
  });
}

MorvelOutput fixed_error(const char* message) {
  return expansion(nullptr, [&](const CallbackHost&) -> Result<TokenStream> {
    return tokens::to_compile_error(Error::at(Span::call_site(), message));
  });
}

template <class Handler>
MorvelOutput function_like(const uint8_t* input, size_t input_size, const MorvelHost* host,
                           Handler handler) {
  return expansion(host, [&](const CallbackHost& source) -> Result<TokenStream> {
    MORVEL_TRY(TokenStream in, codec::decode_level(input, input_size, &source));
    return handler(tokens::move(in));
  });
}

}  // namespace

extern "C" {

MorvelOutput morvel_main(const uint8_t* args, size_t args_size, const uint8_t* item,
                         size_t item_size, const MorvelHost* host) {
  return attribute(args, args_size, item, item_size, host, [](TokenStream a, TokenStream i) {
    return morvel::entry::main(tokens::move(a), tokens::move(i), true);
  });
}

MorvelOutput morvel_main_rt(const uint8_t* args, size_t args_size, const uint8_t* item,
                            size_t item_size, const MorvelHost* host) {
  return attribute(args, args_size, item, item_size, host, [](TokenStream a, TokenStream i) {
    return morvel::entry::main(tokens::move(a), tokens::move(i), false);
  });
}

MorvelOutput morvel_test(const uint8_t* args, size_t args_size, const uint8_t* item,
                         size_t item_size, const MorvelHost* host) {
  return attribute(args, args_size, item, item_size, host, [](TokenStream a, TokenStream i) {
    return morvel::entry::test(tokens::move(a), tokens::move(i), true);
  });
}

MorvelOutput morvel_test_rt(const uint8_t* args, size_t args_size, const uint8_t* item,
                            size_t item_size, const MorvelHost* host) {
  return attribute(args, args_size, item, item_size, host, [](TokenStream a, TokenStream i) {
    return morvel::entry::test(tokens::move(a), tokens::move(i), false);
  });
}

// The failing variants read neither stream: the runtime was built without
// the feature these attributes need.
MorvelOutput morvel_main_fail(const uint8_t*, size_t, const uint8_t*, size_t, const MorvelHost*) {
  return fixed_error("The #[morvel::main] macro requires rt or rt-multi-thread.");
}

MorvelOutput morvel_test_fail(const uint8_t*, size_t, const uint8_t*, size_t, const MorvelHost*) {
  return fixed_error("The #[morvel::test] macro requires rt or rt-multi-thread.");
}

MorvelOutput morvel_select_priv_declare_output_enum(const uint8_t* input, size_t input_size,
                                                    const MorvelHost* host) {
  return function_like(input, input_size, host, morvel::select::declare_output_enum);
}

MorvelOutput morvel_select_priv_clean_pattern(const uint8_t* input, size_t input_size,
                                              const MorvelHost* host) {
  return function_like(input, input_size, host, morvel::select::clean_pattern_macro);
}

void morvel_free(uint8_t* data) { tokens::free(data); }
}
