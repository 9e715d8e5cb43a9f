// Exact conversion of an integer's digits from base 2, 8 or 16 to decimal,
// for literals of any length. Private to the literal classifier.
#pragma once

#include "tokens/text.h"
#include "tokens/vec.h"

namespace morvel::syntax::radix {

// `digits` holds digit values (each below `base`), most significant first.
// Returns the decimal digits without leading zeros ("0" for zero).
//
// Runs in O(n log^2 n): the digits are split in halves, each half converted,
// and the halves joined by one multiplication with a power of the base,
// which is done by FFT once the numbers are long. A 10 MB literal thus costs
// seconds, not the hours of digit-by-digit conversion.
tokens::Text to_decimal(const tokens::Vec<uint8_t>& digits, int base);

}  // namespace morvel::syntax::radix
