// Printed sheets as pages of a PDF, or an SVG or PNG picture, at true size.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "page/paper.h"
#include "page/page.h"

namespace page {

enum class image_format { pdf, svg, png };

struct render_settings {
  paper_size paper;
  int per_page = 1;   // PDF: 2 puts two sheets' text side by side on a page
  double dpi = 150;   // PNG only
  std::string title;  // PDF title (UTF-8)
  bool crop_marks = true;
};

// PDF takes every sheet; SVG and PNG take exactly one. The same sheets and
// settings always give the same bytes.
bool render(const std::vector<printed_sheet>& sheets, image_format format,
            const render_settings& settings, std::string& out, std::string& why);

// A PDF made a sheet at a time: a collection need not be in memory at once.
class pdf_document {
 public:
  explicit pdf_document(const render_settings& settings);
  ~pdf_document();
  pdf_document(const pdf_document&) = delete;
  pdf_document& operator=(const pdf_document&) = delete;
  void add(printed_sheet sheet);
  // Ends the document; false with why set when it could not be made.
  bool finish(std::string& out, std::string& why);

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace page
