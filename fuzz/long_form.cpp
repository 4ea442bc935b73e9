// A long form of any text matched against a label of any bytes: never a
// crash or an exception; what it gives holds no more songs a side than the
// label has, each text whole where the label holds it cut, and written
// out it reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "exchange/long_form.h"
#include "exchange/label_text.h"
#include "exchange/text_fit.h"
#include "label/fields.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  link_in_text(zentrov_text_module());
  (void)latin_letters("\u041A\u0438\u043D\u043E \u5742\u672C");
  (void)cut_at_a_word("A title far too long to fit into thirty", 30);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first bytes are the label's fields (each its width, padded), the
  // rest the long form's JSON.
  label_record l;
  label_clear(&l, 1);
  size_t at = 0;
  for (const label_field& f : label_fields()) {
    size_t n = std::min(static_cast<size_t>(f.width), size - at);
    char* field = f.in(l);
    std::memcpy(field, data + at, n);
    for (size_t k = 0; k < static_cast<size_t>(f.width); ++k)
      if (k >= n || field[k] == '\0') field[k] = ' ';
    at += n;
    if (at >= size) break;
  }
  std::string text(reinterpret_cast<const char*>(data + at), size - at);
  pc::result<long_form> f = long_form_parse(text);
  if (!f) return 0;
  long_form now = long_form_now(l, *f);
  for (int s = 0; s < 2; ++s)
    if (now.songs[s].size() != static_cast<size_t>(songs_on_side(l, s))) std::abort();
  const std::vector<label_field>& fields = label_fields();
  for (size_t k = 0; k < fields.size(); ++k)
    if (now.fields[k] && !field_holds_cut(l, k, *now.fields[k])) std::abort();
  // Taken again from what it gives, the same.
  pc::result<long_form> back = long_form_parse(long_forms_json({l}, {&now}));
  if (back) {
    long_form again = long_form_now(l, *back);
    for (int s = 0; s < 2; ++s)
      for (size_t k = 0; k < again.songs[s].size(); ++k)
        if (again.songs[s][k].seconds != now.songs[s][k].seconds &&
            now.songs[s][k].seconds >= 0 && now.songs[s][k].seconds < 24 * 3600)
          std::abort();
  }
  return 0;
}
