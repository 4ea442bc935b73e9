// Three exports (two of them rendered) and a find at once, each in a
// thread of one process, as a library user of the commands would run
// them: built under ThreadSanitizer by tools/tsan, which fails on any
// report. The commands keep their own label records and settings; none
// touches the full-screen program's globals or sets up its PC.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "cli/commands_module.h"
#include "files/label_file.h"
#include "label/label.h"
#include "label/text.h"
#include "page/render_module.h"
#include "printers/cups_module.h"

namespace {

int run(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // No full-screen program here: none of the lines asks for it.
  static const program_table program = {
      [](const settings_file&, const std::string*, const layout_options&, std::string) { return 2; }};
  return cli_main(static_cast<int>(words.size()), argv.data(), program);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || ::chdir(argv[1]) != 0) {
    std::fprintf(stderr, "usage: commands_in_threads FOLDER\n");
    return 2;
  }
  page::link_in_renderer(zentrov_render_module());
  printers::link_in_cups(zentrov_cups_module());
  // A settings file of the user's, which every command reads.
  std::string config = std::string(argv[1]) + "/config";
  if (::mkdir(config.c_str(), 0700) != 0 || ::mkdir((config + "/zentrov").c_str(), 0700) != 0 ||
      ::setenv("XDG_CONFIG_HOME", config.c_str(), 1) != 0)
    return 2;
  if (std::FILE* f = std::fopen((config + "/zentrov/config.toml").c_str(), "w")) {
    std::fputs("paper = \"a4\"\nstyle = \"jcard\"\n", f);
    std::fclose(f);
  }
  std::vector<std::string> labels;
  for (int i = 0; i < 40; ++i) {
    label_record l;
    label_clear(&l, 1);
    std::string title = "Title number " + std::to_string(i) + (i % 3 ? " songbird" : "");
    text_copy_n(l.title_a, title.c_str(), title_width);
    std::string name = "T" + std::to_string(i) + ".LBL";
    std::FILE* f = std::fopen(name.c_str(), "wb");
    std::string bytes = label_file_bytes(l);
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
      return 2;
    labels.push_back(name);
  }
  int status[4] = {-1, -1, -1, -1};
  std::vector<std::string> pdf = {"zentrov", "export", "-o", "a.pdf"};
  std::vector<std::string> png = {"zentrov", "export", "-o", "c.png", labels[0]};
  std::vector<std::string> json = {"zentrov", "export", "--format", "json", "-o", "b.json"};
  std::vector<std::string> find = {"zentrov", "find", "--jobs", "4", "songbird"};
  for (auto* args : {&pdf, &json, &find}) args->insert(args->end(), labels.begin(), labels.end());
  // Two renders at once look for the same fonts.
  std::thread a([&] { status[0] = run(pdf); });
  std::thread d([&] { status[3] = run(png); });
  std::thread b([&] { status[1] = run(json); });
  std::thread c([&] { status[2] = run(find); });
  for (std::thread* t : {&a, &d, &b, &c}) t->join();
  if (status[0] != 0 || status[1] != 0 || status[2] != 0 || status[3] != 0) {
    std::fprintf(stderr, "commands_in_threads: exit %d %d %d %d\n", status[0], status[1], status[2],
                 status[3]);
    return 1;
  }
  return 0;
}
