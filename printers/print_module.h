// What the printing modules give the program, which opens each only when
// it is needed: zentrov-render.so (cairo, fontconfig) when a page is
// rendered, zentrov-cups.so (libcups) when a CUPS queue is asked; the
// functions of page/render.h and printers/cups_queue.h as two tables.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "page/card.h"
#include "page/render.h"
#include "platform/printer.h"
#include "printers/cups_queue.h"

namespace printers {

inline constexpr int print_module_version = 2;

struct render_module_table {
  int version;
  bool (*render)(const std::vector<page::printed_sheet>&, page::image_format,
                 const page::render_settings&, std::string&, std::string&);
  void* (*pdf_open)(const page::render_settings&);
  void (*pdf_add)(void* doc, page::printed_sheet&& sheet);
  bool (*pdf_finish)(void* doc, std::string& out, std::string& why);
  void (*pdf_close)(void* doc);
  std::shared_ptr<const page::cover_art> (*cover_decode)(const std::string& bytes, std::string& why);
  bool (*lay_out_card)(const page::typeset_card& card, page::card_layout& out, std::string& why);
};

struct cups_module_table {
  int version;
  void (*set_answer_limit)(double seconds);
  void (*set_cancel_probe)(bool (*probe)());
  pc::cups_queue_state (*query)(const std::string& queue, std::string* why);
  std::string (*default_queue)();
  std::string (*default_media)(const std::string& queue);
  bool (*submit)(const std::string& queue, const std::string& title, const std::string& data,
                 job_format format, const std::string& media, std::string& why, int* job_id);
};

}  // namespace printers

// Each module's one entry point.
extern "C" const printers::render_module_table* zentrov_render_module();
extern "C" const printers::cups_module_table* zentrov_cups_module();
