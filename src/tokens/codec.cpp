/*
 * Turns token trees into flat byte records and back. decode_level reads one level through a
 * Reader, whose failed reads return zeros and set a flag that the loop checks before it keeps a
 * record. encode walks a whole stream and writes a reference for a tree that still has an origin,
 * and its full spelling otherwise. encode_level writes the records decode_level reads, so the two
 * must agree on tags, field order and byte order.
 */
#include "tokens/codec.h"

#include "tokens/error.h"
#include "tokens/libc.h"
#include "tokens/str.h"

namespace morvel::tokens::codec {

namespace {

// Reads past the end give zeros and mark the reader bad, for the caller to
// check once per tree.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

  uint8_t u8() {
    if (!need(1)) return 0;
    return *p_++;
  }
  uint32_t u32() {
    if (!need(4)) return 0;
    uint32_t v =
        uint32_t(p_[0]) | uint32_t(p_[1]) << 8 | uint32_t(p_[2]) << 16 | uint32_t(p_[3]) << 24;
    p_ += 4;
    return v;
  }
  // A u32 length followed by that many bytes. A length beyond what is left gives an empty Str and
  // marks the reader bad, so an empty result alone does not tell a failure from a zero length.
  Str bytes() {
    uint32_t n = u32();
    if (!need(n)) return {};
    Str s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return s;
  }
  size_t left() const { return size_t(end_ - p_); }
  bool bad() const { return bad_; }

 private:
  // Compares `n` with the bytes left instead of computing `p_ + n`, which a huge length could push
  // past the buffer. On failure the reader jumps to the end, so each later read of one byte or
  // more fails too, and `bad_` is never cleared.
  bool need(size_t n) {
    if (size_t(end_ - p_) >= n) return true;
    bad_ = true;
    p_ = end_;
    return false;
  }
  const uint8_t* p_;
  const uint8_t* end_;
  bool bad_ = false;
};

// Low byte first, as Reader::u32 puts it together: 0x01020304 is written as 04 03 02 01.
void put_u32(Vec<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v >> 16));
  out.push_back(uint8_t(v >> 24));
}

void put_bytes(Vec<uint8_t>& out, Str s) {
  put_u32(out, uint32_t(s.size()));
  out.append(s.data(), s.data() + s.size());
}

Error malformed() {
  return Error::at(Span::call_site(), "malformed token stream from the compiler");
}

}  // namespace

Result<TokenStream> decode_level(const uint8_t* data, size_t size, const HostSource* host) {
  Reader r(data, size);
  uint32_t count = r.u32();
  if (r.bad()) return malformed();
  TokenStream out;
  // Every tree takes at least five bytes, which bounds a hostile count.
  const size_t most = r.left() / 5;
  // A count of 1000 with 50 bytes left reserves room for 10 trees; the loop then fails when the
  // bytes run out.
  out.reserve(count < most ? count : most);
  bool bad_record = false;  // an unknown tag or delimiter
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t tag = r.u8();
    uint32_t origin = r.u32();
    // `no_origin` is refused because encode takes it to mean that a tree has no entry in the
    // host's table.
    if (r.bad() || origin == no_origin) return malformed();
    Span span{origin + 1};
    auto make = [&]() -> TokenTree {
      switch (tag) {
        case InGroup: {
          const uint8_t d = r.u8();
          // Checked before the cast, so that no value above the last accepted delimiter becomes a
          // Delimiter.
          if (d > uint8_t(Delimiter::None)) break;
          return TokenTree::host_group(Delimiter(d), span, origin, host);
        }
        case InIdent:
        case InRawIdent:
          return TokenTree::ident(r.bytes(), span, tag == InRawIdent);
        case InPunctAlone:
        case InPunctJoint:
          return TokenTree::punct(char(r.u8()),
                                  tag == InPunctJoint ? Spacing::Joint : Spacing::Alone, span);
        case InLiteral:
          return TokenTree::literal(r.bytes(), span);
        case InUnspelledIdent:
          return TokenTree::unspelled(TokenTree::Kind::Ident, span);
        case InUnspelledLiteral:
          return TokenTree::unspelled(TokenTree::Kind::Literal, span);
        default:
          break;
      }
      // Reached by `break` from an unknown tag or delimiter. The empty tree returned here is only
      // a placeholder: the check after the push drops the whole stream.
      bad_record = true;
      return TokenTree();
    };
    out.push(make());
    if (bad_record || r.bad()) return malformed();
    // Set on every kind of tree, so that encode can later send it back as a reference.
    out.trees().back().set_origin(origin);
  }
  return out;
}

Vec<uint8_t> encode(const TokenStream& stream) {
  Vec<uint8_t> out;
  // Only an estimate to save regrowth; long identifiers or literals can need more.
  out.reserve(stream.size() * 8 + 16);
  // A tree the compiler handed over goes back as a reference to it.
  auto reference = [&](const TokenTree& t) {
    if (t.origin() == no_origin) return false;
    out.push_back(OutRef);
    put_u32(out, t.origin());
    put_u32(out, t.span().id);
    return true;
  };
  walk(
      stream,
      [&](const TokenTree& group) {
        // The reference stands for the group with its contents, so false keeps the walk from going
        // inside.
        if (reference(group)) return false;
        out.push_back(OutOpen);
        out.push_back(uint8_t(group.delimiter()));
        put_u32(out, group.span().id);
        return true;
      },
      [&](const TokenTree& t) {
        if (reference(t)) return;
        switch (t.kind()) {
          case TokenTree::Kind::Ident:
            out.push_back(t.is_raw() ? OutRawIdent : OutIdent);
            put_u32(out, t.span().id);
            put_bytes(out, t.text());
            break;
          case TokenTree::Kind::Punct:
            out.push_back(t.spacing() == Spacing::Joint ? OutPunctJoint : OutPunctAlone);
            out.push_back(uint8_t(t.ch()));
            put_u32(out, t.span().id);
            break;
          case TokenTree::Kind::Literal:
            out.push_back(OutLiteral);
            put_u32(out, t.span().id);
            put_bytes(out, t.text());
            break;
          // Groups are written by the opening and closing callbacks, so there is nothing to write
          // here.
          case TokenTree::Kind::Group:
            break;
        }
      },
      [&](const TokenTree&) { out.push_back(OutClose); });
  return out;
}

// Writes this level only: a group gives its delimiter and not its contents. Each tree takes the
// next origin, whichever branch writes it, so three trees from `first_origin` 5 get 5, 6 and 7.
void encode_level(const TokenStream& stream, uint32_t first_origin, Vec<uint8_t>& out,
                  bool spelled) {
  put_u32(out, uint32_t(stream.size()));
  uint32_t origin = first_origin;
  for (const TokenTree& t : stream) {
    if (!spelled && (t.is_ident() || t.is_literal())) {
      out.push_back(t.is_ident() ? InUnspelledIdent : InUnspelledLiteral);
      put_u32(out, origin++);
      continue;
    }
    switch (t.kind()) {
      case TokenTree::Kind::Group:
        out.push_back(InGroup);
        put_u32(out, origin);
        out.push_back(uint8_t(t.delimiter()));
        break;
      case TokenTree::Kind::Ident:
        out.push_back(t.is_raw() ? InRawIdent : InIdent);
        put_u32(out, origin);
        put_bytes(out, t.text());
        break;
      case TokenTree::Kind::Punct:
        out.push_back(t.spacing() == Spacing::Joint ? InPunctJoint : InPunctAlone);
        put_u32(out, origin);
        out.push_back(uint8_t(t.ch()));
        break;
      case TokenTree::Kind::Literal:
        out.push_back(InLiteral);
        put_u32(out, origin);
        put_bytes(out, t.text());
        break;
    }
    ++origin;
  }
}

}  // namespace morvel::tokens::codec
