/*
 * Does the storage work behind the core's owned string, plus substring search. Appending and
 * reserving go through `grow` once the current room is too small, and a nonzero capacity is what
 * marks the heap pointer as live and to be freed.
 */
#include "tokens/text.h"

#include "tokens/alloc.h"
#include "tokens/move.h"

namespace morvel::tokens {

size_t Str::find(Str needle, size_t from) const {
  // Subtracting after the first test keeps the sum of `from` and the needle's size from wrapping.
  if (from > size_ || needle.size_ > size_ - from) return npos;
  // An empty needle matches at `from`, even at the very end, and must return before
  // `needle.data_[0]` is read.
  if (needle.empty()) return from;
  for (size_t i = from; i + needle.size_ <= size_; ++i) {
    if (data_[i] == needle.data_[0] && tokens::memcmp(data_ + i, needle.data_, needle.size_) == 0) {
      return i;
    }
  }
  return npos;
}

Text::Text(Str s) {
  reserve(s.size());
  if (!s.empty()) tokens::memcpy(data(), s.data(), s.size());
  size_ = s.size();
}

Text::Text(const char* s) : Text(Str(s)) {}

Text::Text(size_t n, char c) {
  reserve(n);
  tokens::memset(data(), c, n);
  size_ = n;
}

Text& Text::operator=(const Text& other) {
  if (this != &other) {
    clear();
    append(other.view());
  }
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    // The copy below overwrites the heap pointer, so the old block must go first.
    if (capacity_ != 0) release();
    tokens::memcpy(&small_, &other.small_, sizeof small_);
    size_ = other.size_;
    capacity_ = other.capacity_;
    // Zero capacity makes `other` inline again, so its destructor leaves the block to its new
    // owner.
    other.size_ = other.capacity_ = 0;
  }
  return *this;
}

Text Text::decimal(uint64_t value) {
  // The largest 64-bit value has 20 digits. They come out lowest first, and `do` makes 0 yield
  // "0".
  char digits[20];
  size_t n = 0;
  do {
    digits[n++] = char('0' + value % 10);
    value /= 10;
  } while (value != 0);
  Text out;
  out.reserve(n);
  while (n > 0) out.push_back(digits[--n]);
  return out;
}

Text& Text::append(Str s) {
  if (size_ + s.size() > room()) {
    grow(size_ + s.size(), s);
  } else if (!s.empty()) {
    tokens::memmove(data() + size_, s.data(), s.size());
  }
  // `grow` writes the tail but leaves the size alone, so both branches are counted here.
  size_ += s.size();
  return *this;
}

void Text::push_utf8(uint32_t cp) {
  if (cp < 0x80) {
    push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    push_back(static_cast<char>(0xC0 | (cp >> 6)));
    push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // For example, 0x20AC becomes E2 82 AC.
    push_back(static_cast<char>(0xE0 | (cp >> 12)));
    push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    push_back(static_cast<char>(0xF0 | (cp >> 18)));
    push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void Text::grow(size_t n, Str tail) {
  // Doubling keeps repeated appends cheap: from the inline 16, a need of 17 gives 32, a need of 50
  // gives 50.
  size_t capacity = room() * 2;
  if (capacity < n) capacity = n;
  char* bytes = heap_alloc_array<char>(capacity);
  if (size_ != 0) tokens::memcpy(bytes, data(), size_);
  // Before the old bytes go: `tail` may lie in them.
  if (!tail.empty()) tokens::memcpy(bytes + size_, tail.data(), tail.size());
  if (capacity_ != 0) release();
  // This pointer shares its bytes with the inline text, which therefore had to be copied out
  // before.
  heap_.bytes = bytes;
  capacity_ = capacity;
}

void Text::release() noexcept { heap_free(heap_.bytes); }

namespace {

Text concat(Str a, Str b) {
  Text out;
  out.reserve(a.size() + b.size());
  out.append(a);
  out.append(b);
  return out;
}

}  // namespace

bool operator==(const Text& a, Str b) { return a.view() == b; }
bool operator==(const Text& a, const char* b) { return a.view() == Str(b); }

Text operator+(Str a, const Text& b) { return concat(a, b); }
Text operator+(const Text& a, Str b) { return concat(a, b); }
Text operator+(const Text& a, const Text& b) { return concat(a, b); }
Text operator+(const Text& a, const char* b) { return concat(a, b); }
Text operator+(const char* a, const Text& b) { return concat(a, b); }
// A temporary on the left is extended in place and moved out, so a chain of `+` reuses its buffer.
Text operator+(Text&& a, Str b) { return tokens::move(a.append(b)); }
Text operator+(Text&& a, const Text& b) { return tokens::move(a.append(b.view())); }
Text operator+(Text&& a, const char* b) { return tokens::move(a.append(b)); }

}  // namespace morvel::tokens
