// The C ABI between the host binding (src/lib.rs) and the core: one entry per
// row of the macro table. Inputs arrive in the codec's encoding (one level;
// nested groups are fetched through `host`); the output is a whole encoded
// stream, or a panic message. No exception crosses these functions.
#pragma once

#include "tokens/libc.h"

extern "C" {

enum MorvelFetch : uint32_t {
  MorvelFetchSpelled = 0,  // every tree with its text
  MorvelFetchShape = 1,    // identifiers and literals without their text
};

struct MorvelHost {
  void* ctx;
  // Encodes the contents of the host's tree `origin` (a group) one level
  // deep, as `mode` (a MorvelFetch) asks; the bytes stay valid until the
  // next call. Returns 0 on success.
  int32_t (*fetch)(void* ctx, uint32_t origin, uint32_t mode, const uint8_t** data, size_t* size);
};

enum MorvelStatus : int32_t {
  MorvelTokens = 0,  // data holds the encoded output stream
  MorvelPanic = 1,   // data holds the panic message (UTF-8)
  MorvelNoMemory = 2,
};

struct MorvelOutput {
  uint8_t* data;  // release with morvel_free
  size_t size;
  int32_t status;
};

MorvelOutput morvel_main(const uint8_t* args, size_t args_size, const uint8_t* item,
                         size_t item_size, const MorvelHost* host);
MorvelOutput morvel_main_rt(const uint8_t* args, size_t args_size, const uint8_t* item,
                            size_t item_size, const MorvelHost* host);
MorvelOutput morvel_test(const uint8_t* args, size_t args_size, const uint8_t* item,
                         size_t item_size, const MorvelHost* host);
MorvelOutput morvel_test_rt(const uint8_t* args, size_t args_size, const uint8_t* item,
                            size_t item_size, const MorvelHost* host);
MorvelOutput morvel_main_fail(const uint8_t* args, size_t args_size, const uint8_t* item,
                              size_t item_size, const MorvelHost* host);
MorvelOutput morvel_test_fail(const uint8_t* args, size_t args_size, const uint8_t* item,
                              size_t item_size, const MorvelHost* host);
MorvelOutput morvel_select_priv_declare_output_enum(const uint8_t* input, size_t input_size,
                                                    const MorvelHost* host);
MorvelOutput morvel_select_priv_clean_pattern(const uint8_t* input, size_t input_size,
                                              const MorvelHost* host);

void morvel_free(uint8_t* data);
}
