// The import path on any text: JSON and track lists through the exchange
// layer, then the program's encoder and loader. Never a crash or an
// exception, and never a label that the loader would refuse or read back
// otherwise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange/json_tree.h"
#include "exchange/label_import.h"
#include "exchange/text_fit.h"

// Names fitted as an import fits them, spelt and cut through ICU, whose
// caches (the transliterator, the break rules) are made before the first
// input: memory kept from one input to the next would turn libFuzzer's
// leak check of every input off.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  link_in_text(zentrov_text_module());
  (void)latin_letters("\u041A\u0438\u043D\u043E \u5742\u672C");
  (void)cut_at_a_word("A title far too long to fit into thirty", 30);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  label_record l;
  label_clear(&l, 1);
  std::vector<std::string> notes;
  tape_plan plan;
  plan.counter = data[0] & 2 ? counter_from::time : counter_from::list;
  if (data[0] & 0x80) (void)tape_plan_for("C90", 0, plan);
  std::vector<label_record> labels;
  if (data[0] & 1) {
    if (!import_track_list(text, (data[0] >> 2) % 3, plan, l, notes, data[0] & 0x40)) return 0;
    labels.push_back(l);
  } else {
    pc::result<std::vector<label_record>> all = import_json_labels(text, notes);
    if (!all) return 0;
    labels = std::move(*all);
  }
  for (const label_record& each : labels) {
    if (!loads_back(each)) std::abort();
    label_to_json(each).dump();
  }
  return 0;
}
