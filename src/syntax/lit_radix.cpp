#include "syntax/lit_radix.h"

#include "tokens/libc.h"

namespace morvel::syntax::radix {
namespace {

// A natural number in limbs of base 10^9, least significant first; no
// leading zero limbs (zero is empty).
using Big = tokens::Vec<uint32_t>;
constexpr uint32_t limb_base = 1'000'000'000;
constexpr double pi = 3.14159265358979323846;

void trim(Big& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

// a = a * m + add, with m and add below 2^32.
void mul_small_add(Big& a, uint32_t m, uint32_t add) {
  uint64_t carry = add;
  for (uint32_t& limb : a) {
    uint64_t v = static_cast<uint64_t>(limb) * m + carry;
    limb = static_cast<uint32_t>(v % limb_base);
    carry = v / limb_base;
  }
  while (carry > 0) {
    a.push_back(static_cast<uint32_t>(carry % limb_base));
    carry /= limb_base;
  }
}

void add_into(Big& a, const Big& b) {
  if (a.size() < b.size()) a.resize(b.size(), 0);
  uint32_t carry = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    uint32_t v = a[i] + carry + (i < b.size() ? b[i] : 0);
    carry = v >= limb_base ? 1 : 0;
    a[i] = carry ? v - limb_base : v;
    if (i >= b.size() && carry == 0) break;
  }
  if (carry) a.push_back(1);
}

Big mul_schoolbook(const Big& a, const Big& b) {
  tokens::Vec<uint64_t> acc(a.size() + b.size() + 1, 0);
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t carry = 0;
    for (size_t j = 0; j < b.size(); ++j) {
      uint64_t v = acc[i + j] + static_cast<uint64_t>(a[i]) * b[j] + carry;
      acc[i + j] = v % limb_base;
      carry = v / limb_base;
    }
    for (size_t k = i + b.size(); carry > 0; ++k) {
      uint64_t v = acc[k] + carry;
      acc[k] = v % limb_base;
      carry = v / limb_base;
    }
  }
  Big out;
  out.append(acc.begin(), acc.end());  // every limb is below limb_base now
  trim(out);
  return out;
}

// A complex number with the few operations the transform needs (the
// standard one brings a stream library along with it).
struct Complex {
  double re = 0;
  double im = 0;
};
Complex operator+(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
Complex operator-(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
Complex operator*(Complex a, Complex b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
Complex conj(Complex a) { return {a.re, -a.im}; }

// cos and sin of k/len of a turn, for 0 <= k < len/2. The angle is folded
// into [0, pi/4] in integers, by the circle's symmetries, where the Taylor
// series to the 19th power is exact to within a unit in the last place.
// The C library's cos and sin would need libm, which the crate otherwise
// does not link.
Complex unit_root(size_t k, size_t len) {
  // In eighths of len: m/(8 len) of a turn, below a half.
  const size_t m = 8 * k;
  size_t x;
  int octant;
  if (m <= len) {
    x = m, octant = 0;
  } else if (m <= 2 * len) {
    x = 2 * len - m, octant = 1;
  } else if (m <= 3 * len) {
    x = m - 2 * len, octant = 2;
  } else {
    x = 4 * len - m, octant = 3;
  }
  const double a = pi / 4 * (static_cast<double>(x) / static_cast<double>(len));
  const double a2 = a * a;
  double sin = 1;  // sin(a) / a, by Horner's rule: 1 - a²/(2·3) (1 - a²/(4·5) (...))
  for (int n = 9; n >= 1; --n) sin = 1 - a2 * sin / ((2.0 * n) * (2.0 * n + 1));
  sin *= a;
  double cos = 1;  // 1 - a²/(1·2) (1 - a²/(3·4) (...))
  for (int n = 10; n >= 1; --n) cos = 1 - a2 * cos / ((2.0 * n - 1) * (2.0 * n));
  switch (octant) {
    case 0:
      return {cos, sin};
    case 1:
      return {sin, cos};
    case 2:
      return {-sin, cos};
    default:
      return {-cos, sin};
  }
}

// Rounds to the nearest integer, halves away from zero, as llround does.
int64_t round_half_away(double x) { return static_cast<int64_t>(x < 0 ? x - 0.5 : x + 0.5); }

// Iterative radix-2 FFT. The roots of unity are kept per level, those of
// length `len` at [len/2, len), computed from cos and sin (not by repeated
// multiplication, which loses precision on long inputs) and shared by every
// transform of one conversion.
class Fft {
 public:
  void transform(tokens::Vec<Complex>& a, bool invert) {
    const size_t n = a.size();
    grow(n);
    for (size_t i = 1, j = 0; i < n; ++i) {
      size_t bit = n >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j ^= bit;
      if (i < j) tokens::swap(a[i], a[j]);
    }
    // The inverse is the forward transform of the conjugate, conjugated.
    if (invert) {
      for (Complex& x : a) x = conj(x);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
      const size_t half = len / 2;
      const Complex* w = &roots_[half];
      for (size_t i = 0; i < n; i += len) {
        for (size_t k = 0; k < half; ++k) {
          Complex u = a[i + k];
          Complex v = a[i + k + half] * w[k];
          a[i + k] = u + v;
          a[i + k + half] = u - v;
        }
      }
    }
    if (invert) {
      const double scale = 1.0 / static_cast<double>(n);
      for (Complex& x : a) x = {x.re * scale, -x.im * scale};
    }
  }

 private:
  void grow(size_t n) {
    if (roots_.size() >= n) return;
    roots_.assign(n, Complex{1, 0});
    for (size_t len = 2; len <= n; len <<= 1) {
      for (size_t k = 0; k < len / 2; ++k) roots_[len / 2 + k] = unit_root(k, len);
    }
  }

  tokens::Vec<Complex> roots_;
};

// Multiplication by FFT over digits of base 1000 (three per limb), small
// enough that the convolution stays exact in doubles. Both factors go into
// one transform, `a` as the real and `b` as the imaginary part: the square
// of a + ib has 2ab as its imaginary part.
Big mul_fft(const Big& a, const Big& b, Fft& fft) {
  size_t n = 1;
  while (n < 3 * (a.size() + b.size())) n <<= 1;
  tokens::Vec<Complex> f(n);
  for (size_t i = 0; i < a.size(); ++i) {
    f[3 * i].re = a[i] % 1000;
    f[3 * i + 1].re = (a[i] / 1000) % 1000;
    f[3 * i + 2].re = a[i] / 1000000;
  }
  for (size_t i = 0; i < b.size(); ++i) {
    f[3 * i].im = b[i] % 1000;
    f[3 * i + 1].im = (b[i] / 1000) % 1000;
    f[3 * i + 2].im = b[i] / 1000000;
  }
  fft.transform(f, false);
  for (Complex& x : f) x = x * x;
  fft.transform(f, true);
  Big out(n / 3 + 2, 0);
  static constexpr uint32_t scale[3] = {1, 1000, 1000000};
  uint64_t carry = 0;
  for (size_t i = 0; i < n || carry > 0; ++i) {
    uint64_t v = carry;
    if (i < n) v += static_cast<uint64_t>(round_half_away(f[i].im / 2));
    if (i / 3 >= out.size()) out.resize(i / 3 + 1, 0);
    out[i / 3] += static_cast<uint32_t>(v % 1000) * scale[i % 3];
    carry = v / 1000;
  }
  trim(out);
  return out;
}

Big mul(const Big& a, const Big& b, Fft& fft) {
  if (a.empty() || b.empty()) return {};
  if (a.size() < 64 || b.size() < 64) return mul_schoolbook(a, b);
  return mul_fft(a, b, fft);
}

struct Converter {
  const tokens::Vec<uint32_t>& chunks;  // digits of base `chunk_base`, most significant first
  uint32_t chunk_base;
  tokens::Vec<Big> powers;  // powers[k] = chunk_base^(2^k)
  Fft fft;

  const Big& power(size_t k) {
    while (powers.size() <= k) {
      if (powers.empty()) {
        powers.push_back(Big{chunk_base});  // below 10^9: one limb
      } else {
        powers.push_back(mul(powers.back(), powers.back(), fft));
      }
    }
    return powers[k];
  }

  // The value of chunks[lo, hi).
  Big convert(size_t lo, size_t hi) {
    const size_t n = hi - lo;
    if (n <= 64) {
      Big out;
      for (size_t i = lo; i < hi; ++i) mul_small_add(out, chunk_base, chunks[i]);
      trim(out);
      return out;
    }
    // The low part is a power-of-two number of chunks, so that only the
    // powers chunk_base^(2^k) are ever needed.
    size_t k = 0;
    while ((size_t{2} << k) < n) ++k;
    const size_t low = size_t{1} << k;
    Big high = convert(lo, hi - low);
    high = mul(high, power(k), fft);
    add_into(high, convert(hi - low, hi));
    trim(high);
    return high;
  }
};

}  // namespace

tokens::Text to_decimal(const tokens::Vec<uint8_t>& digits, int base) {
  // Group the digits into chunks of a base just under 10^9 (16^7, 8^9, 2^29)
  // so that every step works on whole machine words.
  const int per_chunk = base == 16 ? 7 : base == 8 ? 9 : 29;
  uint32_t chunk_base = 1;
  for (int i = 0; i < per_chunk; ++i) chunk_base *= static_cast<uint32_t>(base);
  tokens::Vec<uint32_t> chunks;
  chunks.reserve(digits.size() / per_chunk + 1);
  const size_t head = digits.size() % per_chunk;
  size_t i = 0;
  uint32_t first = 0;
  for (; i < head; ++i) first = first * base + digits[i];
  // The leading digits that fill no whole chunk make a first chunk of
  // smaller value: all the full chunks after it scale it by the right power.
  chunks.push_back(first);
  while (i < digits.size()) {
    uint32_t v = 0;
    for (int j = 0; j < per_chunk; ++j, ++i) v = v * base + digits[i];
    chunks.push_back(v);
  }
  Converter conv{chunks, chunk_base, {}, {}};
  Big value = conv.convert(0, chunks.size());
  if (value.empty()) return "0";
  tokens::Text out = tokens::Text::decimal(value.back());
  for (size_t k = value.size() - 1; k-- > 0;) {
    tokens::Text limb = tokens::Text::decimal(value[k]);
    out += tokens::Text(9 - limb.size(), '0');
    out += limb;
  }
  return out;
}

}  // namespace morvel::syntax::radix
