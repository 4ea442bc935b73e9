/*
 * Pads, fills, measures and compares blank-padded fields, moves text lines through a stream byte
 * by byte, and checks typed dates. No state is kept between calls. Routines given only a pointer
 * run to the terminator, so the text must have one. The date check works on its own copy and
 * leaves the field alone.
 */
#include "label/text.h"

#include <cctype>
#include <cstring>

#include "platform/dos_file.h"

void blank_field(char* field, int size) {
  std::memset(field, ' ', static_cast<size_t>(size - 1));
  field[size - 1] = '\0';
}

bool is_blank(const char* text) {
  for (; *text; ++text)
    if (*text != ' ') return false;
  return true;
}

// Shifts the text right until its last character is no blank, so the width stays: "7   " becomes
// "07  ", "007 ", then "0007". A blank field stays blank, not zeros.
void zero_fill(char* text) {
  if (is_blank(text)) return;
  int n = static_cast<int>(std::strlen(text));
  while (n > 0 && text[n - 1] == ' ') {
    std::memmove(text + 1, text, static_cast<size_t>(n - 1));
    text[0] = '0';
  }
}

bool is_empty(const char* text) { return *text == '\0'; }

// No terminator is written: the text is laid over the start of a field whose remaining blanks and
// terminator stay.
void text_copy(char* destination, const char* source) {
  while (*source) *destination++ = *source++;
}

void text_copy_n(char* destination, const char* source, int n) {
  for (int i = 0; i < n && source[i]; ++i) destination[i] = source[i];
}

int last_nonblank(const char* text) {
  int last = -1;
  for (int i = 0; text[i]; ++i)
    if (text[i] != ' ') last = i;
  return last;
}

void char_replace(char* text, char from, char to) {
  for (; *text; ++text)
    if (*text == from) *text = to;
}

void unterminate(char* text) { text[std::strlen(text)] = ' '; }

int word_length(const char* text) {
  int n = 0;
  while (text[n] >= '!' && text[n] <= '~') ++n;
  return n;
}

int line_read(pc::dos_file* stream, char* buffer, int capacity) {
  int n = 0;
  int result = -1;
  for (;;) {
    int c = pc::dos_getc(stream);
    if (c == pc::dos_eof) break;
    if (c == '\n') {
      result = 0;
      break;
    }
    // Characters past the capacity are dropped but still read, so the next call starts on the next
    // line.
    if (n < capacity - 1) buffer[n++] = static_cast<char>(c);
  }
  if (capacity > 0) buffer[n] = '\0';
  return result;
}

int line_write(pc::dos_file* stream, const char* text) {
  int result = 0;
  for (; *text; ++text)
    if (pc::dos_putc(static_cast<unsigned char>(*text), stream) == pc::dos_eof) result = -1;
  if (pc::dos_putc('\n', stream) == pc::dos_eof) result = -1;
  return result;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

date_verdict date_valid(const char* text) {
  // A short text leaves NULs in the copy, which then fail the digit test.
  char copy[7] = "      ";
  std::strncpy(copy, text, 6);
  if (is_blank(copy)) return date_verdict::blank;
  // Typed dates are whole: "1225" would be stored as 00/12/25 and then be
  // refused on the way back, "12258" would silently become 01/22/58.
  for (int i = 0; i < 6; ++i)
    if (copy[i] < '0' || copy[i] > '9') return date_verdict::not_digits;
  static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  auto pair_value = [](const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); };
  int month = pair_value(copy);
  int day = pair_value(copy + 2);
  int year = pair_value(copy + 4);
  // A month outside 1 to 12 gives 0, so days is not indexed with it. Year 00 counts as a leap
  // year: 022900 passes, 022901 does not.
  int most = month == 2 && year % 4 == 0 ? 29 : month >= 1 && month <= 12 ? days[month - 1] : 0;
  return month >= 1 && month <= 12 && day != 0 && day <= most ? date_verdict::valid
                                                              : date_verdict::no_such_day;
}
