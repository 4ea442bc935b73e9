// The commands on label files. Each returns the exit status: 0 when all
// went well, 1 when some file failed (the others still done), 2 when the
// command cannot start.
#pragma once
#include <string>
#include <vector>

#include "printers/destination.h"

// The paper of --paper (empty: the locale's, else Letter); false, after
// saying so, when it is neither letter nor a4.
bool paper_option(const std::string& text, printers::paper_size& out);

struct print_command {
  std::vector<std::string> labels;
  std::string to;      // destination of the port, "" for the configured one
  int port = 0;        // 1 or 2; 0: the options file's
  std::string paper;   // "" for the locale's
  std::string lpt[2];  // the configured destinations (--lpt1/--lpt2, else environment)
};
int run_print(const print_command& c);

struct export_command {
  std::vector<std::string> labels;
  std::string out, format, paper;
  int per_page = 1;
  double dpi = 150;
};
int run_export(const export_command& c);

struct import_command {
  std::string side_a, side_b, from_json, out;
  bool times_as_counter = false, force = false;
};
int run_import(const import_command& c);

struct list_command {
  std::vector<std::string> paths;
  bool recursive = false, json = false, csv = false;
  std::string sort;
};
int run_list(const list_command& c);

struct find_command {
  std::string text;
  std::vector<std::string> paths;
  bool recursive = false, json = false;
};
int run_find(const find_command& c);
