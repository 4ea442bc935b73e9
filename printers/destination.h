// Where a printer port's output goes: a device, a CUPS queue, a file or a
// PDF. Written as the user gives it on the command line.
#pragma once
#include <string>
#include <string_view>

#include "platform/result.h"

namespace printers {

enum class destination_kind {
  automatic,  // nothing configured: found again at each printout
  device,     // /dev/...: an ESC/P printer on a cable
  cups,       // cups:QUEUE: the printout rendered as a PDF page
  cups_raw,   // cups-raw:QUEUE: the ESC/P bytes as a raw job
  file,       // file:PATH: the ESC/P bytes
  pdf,        // pdf:PATH: the rendered page
};

struct destination {
  destination_kind kind = destination_kind::automatic;
  std::string target;  // device or file path, or queue ("" = the default queue)
};

// Reads a destination; a failure when it is malformed.
pc::result<destination> destination_parse(std::string_view text);
// A destination as the user writes it ("cups:Office", "pdf:x.pdf",
// "/dev/usb/lp0"); "" for an automatic one.
std::string destination_words(const destination& d);
// Whether text starts like a destination at all (a known prefix).
bool looks_like_destination(std::string_view text);

}  // namespace printers
