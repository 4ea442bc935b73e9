#include "files/label_file.h"

#include <cstdio>
#include <cstring>

#include "files/file_name.h"
#include "form/text.h"
#include "label/label.h"
#include "platform/dos_file.h"
#include "screen/message.h"

namespace {

constexpr const char* header_format = "Vorquelimbandrostezanuphyl Label File - Version %s";
constexpr const char* version = "1.00";
// Long enough for any line a field keeps; the rest of a longer line is
// read and dropped.
constexpr int read_capacity = 81;

void add_side(std::vector<label_line>& out, char* title, char* artist, char* date, char* nr,
              char* eq, char songs[][31], char counts[][5]) {
  out.push_back({title, 30});
  out.push_back({artist, 28});
  out.push_back({date, 6});
  out.push_back({nr, 10});
  out.push_back({eq, 10});
  for (int k = 0; k < song_lines; ++k) {
    out.push_back({songs[k], 30});
    out.push_back({counts[k], 4});
  }
}

}  // namespace

std::vector<label_line> label_file_fields(label_record& l) {
  std::vector<label_line> out;
  out.push_back({l.owner, 30});
  out.push_back({l.tape_id, 4});
  add_side(out, l.title_a, l.artist_a, l.date_a, l.nr_a, l.eq, l.songs_a, l.counts_a);
  add_side(out, l.title_b, l.artist_b, l.date_b, l.nr_b, l.eq, l.songs_b, l.counts_b);
  return out;
}

void label_save(int item, int line) {
  if (!file_name_prompt(item, line, save_settings)) return;
  if (file_name_check() != 0) return;
  if (save_name_check(item, line) != 0) return;
  // The label goes to a file of its own first and replaces the old one
  // only once all 70 lines are safely on the disk.
  std::string temp;
  pc::dos_file* f = pc::dos_create_temp(temp, true);
  if (!f) {
    msg_error(" Can't open label file. ");
    return;
  }
  char text[64];
  std::snprintf(text, sizeof text, " Saving file %s... ", file_name);
  msg_status_open(text);
  char header[64];
  std::snprintf(header, sizeof header, header_format, version);
  bool ok = line_write(f, header) == 0;
  for (const label_line& l : label_file_fields(current_label))
    ok = line_write(f, l.field) == 0 && ok;
  ok = line_write(f, "EOF") == 0 && ok;
  ok = pc::dos_close(f) == 0 && ok;
  ok = ok && pc::dos_commit(temp, file_name) == 0;
  if (!ok) pc::dos_remove(temp.c_str());
  msg_status_close();
  if (!ok) msg_error(" Can't write label file. ");
}

void label_load(int item, int line) {
  if (!file_name_prompt(item, line, load_settings)) return;
  if (file_name_check() != 0) return;
  if (load_name_check() != 0) return;
  pc::dos_file* f = pc::dos_open(file_name, "r");
  if (!f) {
    msg_error(" Can't open label file. ");
    return;
  }
  char text[64];
  std::snprintf(text, sizeof text, " Loading file %s... ", file_name);
  msg_status_open(text);
  label_record scratch;
  label_clear(&scratch, 1);
  char buffer[read_capacity];
  line_read(f, buffer, read_capacity);
  for (const label_line& l : label_file_fields(scratch)) {
    line_read(f, buffer, read_capacity);
    int n = static_cast<int>(std::strlen(buffer));
    std::memcpy(l.field, buffer, static_cast<size_t>(n < l.width ? n : l.width));
  }
  int at_end = line_read(f, buffer, read_capacity);
  pc::dos_close(f);
  msg_status_close();
  if (at_end != 0) {
    msg_error(" Unexpected eof encountered. ");
    return;
  }
  if (std::strncmp(buffer, "EOF", 3) != 0) {
    msg_error(" Can't read label file. ");
    return;
  }
  label_copy(&scratch, &current_label);
}
