// Where names are spelt and cut, through ICU: a module of its own
// (zentrov-text.so), which the binary opens only when an import fits text
// to the label's fields, so that the full-screen program, list and find
// load no ICU.
#include "exchange/text_fit.h"

#include <unicode/brkiter.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>

#include "platform/cp437.h"

namespace {

// A letter of a script other than Latin (or a mark on one) that code
// page 437 cannot show: Latin letters with marks the code page lacks ("Ő")
// are the code page's own conversion's to spell, as they always were.
bool needs_spelling(char32_t c) {
  if (pc::unicode_to_cp437(c) >= 0) return false;
  UErrorCode status = U_ZERO_ERROR;
  UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
  if (U_FAILURE(status) || script == USCRIPT_LATIN || script == USCRIPT_COMMON) return false;
  int8_t type = u_charType(static_cast<UChar32>(c));
  return u_isalpha(static_cast<UChar32>(c)) || type == U_NON_SPACING_MARK ||
         type == U_COMBINING_SPACING_MARK;
}

// Made once; ICU's transliterator is not for two threads at once.
icu::Transliterator* to_latin() {
  static std::unique_ptr<icu::Transliterator> t = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
        "Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  return t.get();
}

std::string icu_latin_letters(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    size_t start = i;
    char32_t c = pc::next_utf8(utf8, i);
    if (!needs_spelling(c)) {
      out.append(utf8, start, i - start);
      continue;
    }
    // The whole run at once: a script spells a letter by its neighbours.
    size_t end = i;
    for (size_t j = i; j < utf8.size() && needs_spelling(pc::next_utf8(utf8, j));) end = j;
    std::string run = utf8.substr(start, end - start);
    i = end;
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    icu::Transliterator* t = to_latin();
    if (!t) {
      out += run;
      continue;
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(run);
    t->transliterate(u);
    std::string spelt;
    u.toUTF8String(spelt);
    out += spelt;
  }
  return out;
}

std::string icu_cut_at_a_word(const std::string& cp437, size_t width) {
  if (cp437.size() <= width) return cp437;
  // The code page's glyphs are all in the BMP: a byte is a UTF-16 unit.
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(pc::cp437_to_utf8(cp437));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> words(
      icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
  size_t cut = 0;
  if (U_SUCCESS(status) && static_cast<size_t>(u.length()) == cp437.size()) {
    words->setText(u);
    // A line break may follow a word: the last one within the width.
    for (int32_t at = words->first(); at != icu::BreakIterator::DONE; at = words->next()) {
      if (static_cast<size_t>(at) > width) break;
      cut = static_cast<size_t>(at);
    }
  }
  std::string kept = cp437.substr(0, cut);
  // "Title - Artist" cut after its dash loses the dash too.
  auto trailing_blanks = [&] {
    while (!kept.empty() && kept.back() == ' ') kept.pop_back();
  };
  trailing_blanks();
  if (kept.size() >= 2 && kept.back() == '-' && kept[kept.size() - 2] == ' ') {
    kept.pop_back();
    trailing_blanks();
  }
  if (kept.empty()) return cp437.substr(0, width - 1) + "~";
  return kept;
}

const text_module_table table = {text_module_version, icu_latin_letters, icu_cut_at_a_word};

}  // namespace

extern "C" __attribute__((visibility("default"))) const text_module_table* zentrov_text_module() {
  return &table;
}
