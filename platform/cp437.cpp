/*
 * Converts text between code page 437 and Unicode or UTF-8 and settles which typed or pasted
 * characters count as PC keys. The glyph table is the single source for both directions: it is
 * indexed to read a byte and searched to find one. Output to UTF-8 runs through a second table of
 * ready-made sequences, built from the first on first use. Input from UTF-8 is decoded a character
 * at a time, and what the code page lacks goes to iconv. Two decoders stand side by side: a
 * lenient one that steps past bad bytes and a strict one that refuses them.
 */
#include "platform/cp437.h"

#include <iconv.h>
#include <locale.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/word_bytes.h"

namespace pc {

namespace {

// 0x00 has no glyph on the PC and shows as a blank.
constexpr std::array<char16_t, 256> glyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};
static_assert(glyphs.size() == 256);

}  // namespace

char32_t cp437_to_unicode(uint8_t byte) { return glyphs[byte]; }

int unicode_to_cp437(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
  // A real control character such as U+0014 matches nothing here, since the table holds glyphs and
  // no value below 20h; only the pilcrow U+00B6 gives 14h.
  for (int b = 0x80; b < 256; ++b)
    if (glyphs[b] == c) return b;
  // Starts at 1 because byte 0 shares the blank with 20h, so 0 is never an answer.
  for (int b = 1; b < 0x20; ++b)
    if (glyphs[b] == c) return b;
  // The house glyph sits at 7Fh, which neither loop visits.
  if (c == 0x2302) return 0x7F;
  return -1;
}

// For example U+2502 takes the three-byte branch and gives E2 94 82: the top 4 bits, then 6, then
// 6.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The caller must pass i below s.size(). At least one byte is consumed even on bad input, so a
// loop over the text always ends.
char32_t next_utf8(const std::string& s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i++);
  if (b0 < 0x80) return b0;
  int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  // Keeps the payload bits of the lead byte: the mask is 1Fh, 0Fh or 07h for one, two or three
  // continuation bytes.
  char32_t c = b0 & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // The byte that breaks the sequence is not consumed, so the next call starts on it and a good
    // character after a cut one survives.
    if (i >= s.size() || (byte(i) & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (byte(i++) & 0x3F);
  }
  return c;
}

int keyboard_cp437(char32_t c, bool pasted) {
  int b = unicode_to_cp437(c);
  // Punctuation the code page lacks and a PC keyboard types as ASCII (a
  // dash an input method or a paste makes of " - ", curly quotes): typed
  // as that key, never dropped.
  if (b < 0) {
    if ((c >= 0x2010 && c <= 0x2015) || c == 0x2212) b = '-';
    else if (c == 0x2018 || c == 0x2019 || c == 0x201A || c == 0x2032) b = '\'';
    else if (c == 0x201C || c == 0x201D || c == 0x201E || c == 0x2033) b = '"';
  }
  if (b <= 0 || (b >= 187 && b <= 211)) return -1;
  // The byte needs its own test besides c: a pasted heart is U+2665, far from the control range,
  // but its byte is 3. Typed, the same heart passes.
  if (pasted && (c < 0x20 || c == 0x7F || b < 0x20 || b == 0x7F)) return -1;
  return b;
}

std::string cp437_to_utf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() + cp437.size() / 2);
  append_cp437_as_utf8(out, cp437);
  return out;
}

const cp437_utf8_table& cp437_utf8() {
  static const cp437_utf8_table t = [] {
    cp437_utf8_table made{};
    for (int b = 0; b < 256; ++b) {
      std::string one;
      append_utf8(one, cp437_to_unicode(static_cast<unsigned char>(b)));
      made.length[b] = static_cast<unsigned char>(one.size());
      // Every glyph is below U+10000 and so takes at most three bytes, which fit the four-byte
      // slot.
      std::memcpy(made.bytes[b], one.data(), one.size());
    }
    return made;
  }();
  return t;
}

void append_cp437_as_utf8(std::string& out, std::string_view cp437) {
  // A field's text (the most a line holds) made on the stack and added in
  // one copy; longer text made in place.
  if (cp437.size() <= 128) {
    // Worst case of three bytes for each of 128, plus the eight spare ones that put_cp437_as_utf8
    // may write over.
    char block[3 * 128 + 8];
    out.append(block, static_cast<size_t>(put_cp437_as_utf8(block, cp437) - block));
    return;
  }
  size_t at = out.size();
  // Grows to the worst case and then trims to what was written. cp437 must not view out itself,
  // because the resize may move the buffer.
  out.resize(at + 3 * cp437.size() + 8);
  out.resize(static_cast<size_t>(put_cp437_as_utf8(out.data() + at, cp437) - out.data()));
}

char* put_cp437_as_utf8(char* out, std::string_view cp437) {
  const char* p = cp437.data();
  size_t n = cp437.size();
  size_t i = copy_while(p, n, out, [](auto w) { return printable_ascii(w); });
  if (i == n) return out;
  // The rest a byte at a time through the table, each byte's four written
  // and as many kept as its character has.
  const cp437_utf8_table& t = cp437_utf8();
  for (; i < n; ++i) {
    auto b = static_cast<unsigned char>(p[i]);
    // A fixed four-byte copy avoids a branch on the length; the next character overwrites the
    // surplus. 'A' then B3h writes 41 00 00 00, steps one, writes E2 94 82 00 and steps three. The
    // last copy can run past the end, hence the spare room.
    std::memcpy(out, t.bytes[b], 4);
    out += t.length[b];
  }
  return out;
}

namespace {

// iconv's transliteration follows LC_CTYPE; a C locale knows none, so a
// UTF-8 one is used for the conversion alone.
std::string transliterate(const std::string& one_char) {
  static locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  // uselocale changes the calling thread only, and the old locale must be put back below. If
  // C.UTF-8 could not be made, the conversion runs in the current locale.
  locale_t old = utf8 ? ::uselocale(utf8) : static_cast<locale_t>(0);
  // Stands whenever iconv cannot be opened, fails, or yields nothing.
  std::string out = "?";
  iconv_t cd = ::iconv_open("CP437//TRANSLIT", "UTF-8");
  if (cd != reinterpret_cast<iconv_t>(-1)) {
    char buf[16];
    char* in = const_cast<char*>(one_char.data());
    size_t in_left = one_char.size();
    char* o = buf;
    size_t out_left = sizeof buf;
    // iconv returns the number of inexact conversions, so a positive result is still success; only
    // -1 is failure.
    if (::iconv(cd, &in, &in_left, &o, &out_left) != static_cast<size_t>(-1) && o > buf) {
      out.assign(buf, static_cast<size_t>(o - buf));
      // Only printable bytes: a control byte would be a printer command.
      for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    ::iconv_close(cd);
  }
  if (utf8) ::uselocale(old);
  return out;
}

}  // namespace

std::string cp437_from_utf8(std::string_view utf8, bool control_glyphs,
                            std::vector<std::string>* changes) {
  std::string text(utf8), out;
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    char32_t c = next_utf8(text, i);
    int b = c == U' ' ? ' ' : unicode_to_cp437(c);
    if (c != 0xFFFD && b >= 0 && (b >= 0x20 || control_glyphs)) {
      out += static_cast<char>(b);
      continue;
    }
    // For malformed input this is just the bytes next_utf8 consumed, so the rest of the text is
    // converted as usual.
    std::string original = text.substr(start, i - start);
    std::string replaced = c == U'\t' ? std::string(" ") : transliterate(original);
    out += replaced;
    // A tab becomes a blank without being reported as a change.
    if (changes && c != U'\t')
      changes->push_back("\u201C" + original + "\u201D \u2192 \u201C" + cp437_to_utf8(replaced) +
                         "\u201D");
  }
  return out;
}

// The length of the UTF-8 character at the start of s, 0 when it is none
// (a stray byte, an overlong or cut sequence, a surrogate).
size_t utf8_character(std::string_view s, char32_t& u) {
  // s must not be empty: the first byte is read before any length check.
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  // C0h, C1h and F5h upwards are refused at once, as they could only begin an overlong form or a
  // value above U+10FFFF.
  size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
           : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || n > s.size()) return 0;
  u = n == 1 ? c : c & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    u = u << 6 | (b(i) & 0x3F);
  }
  // Lead and continuation bytes can look right and still be wrong: E0 80 80 decodes to 0, and ED
  // A0 80 to the surrogate D800h. Two-byte forms need no test, since C2h already starts at 80h.
  if ((n == 3 && u < 0x800) || (n == 4 && (u < 0x10000 || u > 0x10FFFF)) ||
      (u >= 0xD800 && u <= 0xDFFF))
    return 0;
  return n;
}

bool valid_utf8(std::string_view s) {
  // The loop condition keeps each slice non-empty, as utf8_character needs; an empty text counts
  // as valid.
  for (size_t i = 0; i < s.size();) {
    char32_t u = 0;
    size_t n = utf8_character(s.substr(i), u);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Bytes without a listed partner come back unchanged: 85h (à) has no capital in the code page, and
// the Greek E4h and E5h (Σ and σ) stay distinct.
uint8_t cp437_fold(uint8_t b) {
  if (b >= 'A' && b <= 'Z') return static_cast<uint8_t>(b + 32);
  switch (b) {
    case 0x80: return 0x87;  // Ç ç
    case 0x8E: return 0x84;  // Ä ä
    case 0x8F: return 0x86;  // Å å
    case 0x90: return 0x82;  // É é
    case 0x92: return 0x91;  // Æ æ
    case 0x99: return 0x94;  // Ö ö
    case 0x9A: return 0x81;  // Ü ü
    case 0xA5: return 0xA4;  // Ñ ñ
    default: return b;
  }
}

}  // namespace pc
