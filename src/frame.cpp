// The expansion frame: decodes the host's streams, calls the row's handler,
// encodes the result, and turns a panic into a message for the host.

#include "frame.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "entry/entry.h"
#include "select/select.h"
#include "tokens/codec.h"
#include "tokens/error.h"
#include "tokens/str.h"
#include "tokens/vec.h"

namespace {

using morvel::tokens::Error;
using morvel::tokens::Span;
using morvel::tokens::Str;
using morvel::tokens::TokenStream;
namespace codec = morvel::tokens::codec;

class CallbackHost final : public morvel::tokens::HostSource {
 public:
  explicit CallbackHost(const MorvelHost* host) : host_(host) {}

  TokenStream fetch(uint32_t origin, bool spelled) const override {
    const uint8_t* data = nullptr;
    size_t size = 0;
    const uint32_t mode = spelled ? MorvelFetchSpelled : MorvelFetchShape;
    if (host_ == nullptr || host_->fetch == nullptr ||
        host_->fetch(host_->ctx, origin, mode, &data, &size) != 0) {
      morvel::tokens::panic("the compiler could not hand over a token group");
    }
    return codec::decode_level(data, size, this);
  }

 private:
  const MorvelHost* host_;
};

MorvelOutput make_output(const void* bytes, size_t size, int32_t status) {
  auto* data = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
  if (data == nullptr) return MorvelOutput{nullptr, 0, MorvelNoMemory};
  if (size != 0) std::memcpy(data, bytes, size);
  return MorvelOutput{data, size, status};
}

MorvelOutput panic_output(Str message) {
  return make_output(message.data(), message.size(), MorvelPanic);
}

// Runs one expansion; nothing thrown inside leaves this function.
template <class Expand>
MorvelOutput guarded(Expand expand) noexcept {
  try {
    morvel::tokens::Vec<uint8_t> bytes = codec::encode(expand());
    return make_output(bytes.data(), bytes.size(), MorvelTokens);
  } catch (const morvel::tokens::Panic& p) {
    return panic_output(p.message);
  } catch (const std::bad_alloc&) {
    return MorvelOutput{nullptr, 0, MorvelNoMemory};
  } catch (const std::exception& e) {
    return panic_output(e.what());
  } catch (...) {
    return panic_output("unknown failure in the macro core");
  }
}

template <class Driver>
MorvelOutput attribute(const uint8_t* args, size_t args_size, const uint8_t* item,
                       size_t item_size, const MorvelHost* host, Driver driver) noexcept {
  return guarded([&] {
    CallbackHost source(host);
    TokenStream a = codec::decode_level(args, args_size, &source);
    TokenStream i = codec::decode_level(item, item_size, &source);
    return driver(morvel::tokens::move(a), morvel::tokens::move(i));
  });
}

MorvelOutput fixed_error(const char* message) noexcept {
  return guarded([&] {
    return morvel::tokens::to_compile_error(Error::at(Span::call_site(), message));
  });
}

template <class Handler>
MorvelOutput function_like(const uint8_t* input, size_t input_size, const MorvelHost* host,
                           Handler handler) noexcept {
  return guarded([&] {
    CallbackHost source(host);
    return handler(codec::decode_level(input, input_size, &source));
  });
}

}  // namespace

extern "C" {

MorvelOutput morvel_main(const uint8_t* args, size_t args_size, const uint8_t* item,
                         size_t item_size, const MorvelHost* host) {
  return attribute(args, args_size, item, item_size, host, [](TokenStream a, TokenStream i) {
    return morvel::entry::main(morvel::tokens::move(a), morvel::tokens::move(i), true);
  });
}

MorvelOutput morvel_main_rt(const uint8_t* args, size_t args_size, const uint8_t* item,
                            size_t item_size, const MorvelHost* host) {
  return attribute(args, args_size, item, item_size, host, [](TokenStream a, TokenStream i) {
    return morvel::entry::main(morvel::tokens::move(a), morvel::tokens::move(i), false);
  });
}

MorvelOutput morvel_test(const uint8_t* args, size_t args_size, const uint8_t* item,
                         size_t item_size, const MorvelHost* host) {
  return attribute(args, args_size, item, item_size, host, [](TokenStream a, TokenStream i) {
    return morvel::entry::test(morvel::tokens::move(a), morvel::tokens::move(i), true);
  });
}

MorvelOutput morvel_test_rt(const uint8_t* args, size_t args_size, const uint8_t* item,
                            size_t item_size, const MorvelHost* host) {
  return attribute(args, args_size, item, item_size, host, [](TokenStream a, TokenStream i) {
    return morvel::entry::test(morvel::tokens::move(a), morvel::tokens::move(i), false);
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

void morvel_free(uint8_t* data) { std::free(data); }
}
