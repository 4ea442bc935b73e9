/*
 * Passes each call to the text module's table, fetched through one shared slot, and falls back to
 * plain string handling when the slot yields an error.
 */
#include "exchange/text_fit.h"

#include "platform/module.h"

namespace {

// constinit sets the slot up before any dynamic initialiser runs, so even one of those may use it.
constinit pc::module_slot<text_module_table> text_module("zentrov-text.so", "zentrov_text_module",
                                                         text_module_version);

}  // namespace

void link_in_text(const text_module_table* table) { text_module.link_in(table); }

std::string latin_letters(const std::string& utf8) {
  pc::result<const text_module_table*> t = text_module.get();
  return t ? (*t)->latin_letters(utf8) : utf8;
}

std::string cut_at_a_word(const std::string& cp437, size_t width) {
  pc::result<const text_module_table*> t = text_module.get();
  return t ? (*t)->cut_at_a_word(cp437, width) : cp437.substr(0, width);
}
