// The print layout of any label record: 54 ruled lines of 69 columns, and
// no byte of label text that a printer would take as a command.
#include "printout/print_layout.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "label/label.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  label_record l;
  label_clear(&l, 1);
  // The record's bytes from the input, then every field terminated where
  // its width ends, as the record always is.
  auto* bytes = reinterpret_cast<unsigned char*>(&l);
  std::memcpy(bytes, data, size < sizeof l ? size : sizeof l);
  auto end = [](char* field, size_t n) { field[n - 1] = '\0'; };
  end(l.owner, sizeof l.owner);
  end(l.tape_id, sizeof l.tape_id);
  end(l.eq, sizeof l.eq);
  end(l.title_a, sizeof l.title_a);
  end(l.title_b, sizeof l.title_b);
  end(l.artist_a, sizeof l.artist_a);
  end(l.artist_b, sizeof l.artist_b);
  end(l.date_a, sizeof l.date_a);
  end(l.date_b, sizeof l.date_b);
  end(l.nr_a, sizeof l.nr_a);
  end(l.nr_b, sizeof l.nr_b);
  for (int i = 0; i < song_lines; ++i) {
    end(l.songs_a[i], 31);
    end(l.songs_b[i], 31);
    end(l.counts_a[i], 5);
    end(l.counts_b[i], 5);
  }
  int lines = 0;
  for (const print_step& s : label_print_steps(l)) {
    if (s.poll) continue;
    ++lines;
    if (!s.text.empty() && s.text.size() != 69) std::abort();
    for (char c : s.text)
      if (static_cast<unsigned char>(c) < 0x20) std::abort();
  }
  if (lines != 54) std::abort();
  return 0;
}
