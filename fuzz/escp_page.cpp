// The ESC/P page interpreter on any byte stream (a file: destination's
// output, a damaged printout): it ends, and every character it places is a
// printable one on a sheet, never before its top or left edge.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "printers/destination.h"
#include "page/page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const page::printed_sheet& sheet : page::escp_sheets(bytes)) {
    for (const page::printed_run& r : sheet.runs) {
      if (r.text.empty() || r.x < 0 || r.top < 0 || r.advance <= 0) std::abort();
      for (char32_t c : r.text)
        if (c == U' ' || c < 0x20) std::abort();
    }
    page::sheet_lines(sheet);
  }
  // Destinations come from the command line and the environment.
  (void)printers::destination_parse(bytes);
  return 0;
}
