// The printed label: one ruled block of 54 lines of 69 columns.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <optional>

#include "exchange/long_form.h"
#include "platform/card_text.h"
#include "platform/result.h"

struct label_record;

// One step of the printout: a line to send, or a point at which the user
// may stop it with Esc.
struct print_step {
  bool poll = false;
  std::string text;    // without its line feed
  bool flush = false;  // separators and blank bar lines go out at once
};

inline constexpr const char* print_credit = "Vorquelimbandrostezanuphyl 1.00";

// The songs (1 to 14) of each side that the block's 34 song lines had no
// room for, whole or in part.
struct print_fit {
  std::vector<int> left_out_a, left_out_b;
};

// The whole block for a label, apart from the channel that sends it; with
// fit, which songs it left out.
std::vector<print_step> label_print_steps(const label_record& label, print_fit* fit = nullptr);
// Splits text into a segment of exactly width characters and the rest.
// segment holds width + 1 bytes; remainder at least strlen(text) + 1 and
// may be text itself.
void wrap_text(int width, const char* text, char* segment, char* remainder);
// How a printout is set up: the options' double strike.
struct print_settings {
  bool double_strike = false;
};
// The codes that start a printout (reset, margins, condensed, double strike
// when set, line spacing, page length) and those that end it (form feed,
// reset), each code as the printer channel sends it.
std::vector<std::string_view> escp_start(const print_settings& settings);
std::vector<std::string_view> escp_finish();
// The whole printout of one label as a printer gets it: its start, the
// block's lines, its end. The printer channel sends exactly these bytes.
std::string escp_document(const label_record& label, const print_settings& settings);
// The label's fields as a typeset card shows them (UTF-8, trimmed; a
// control byte a blank, as on the printer): each text whole where the long
// form beside the file (NAME.JSON) still has it, with the songs' lengths.
struct label_card {
  pc::card_text text;
  std::string note;  // why a long form there was left aside, "" else
};
label_card label_card_of(const label_record& label, const std::string& file);
inline pc::card_text label_card_text(const label_record& label, const std::string& file) {
  return label_card_of(label, file).text;
}
// The long form beside a label file (NAME.JSON, any case, never through a
// link), as it now stands for the label; none when there is none, a
// failure naming the file when it cannot be read.
pc::result<std::optional<long_form>> long_form_beside(const label_record& label,
                                                      const std::string& file);
// The name a printout goes by in a print queue or a PDF's title: side A's
// title (CP437 bytes), else "Cassette label".
std::string print_job_title(const label_record& label);
