// What the program does when memory runs out: the allocations that can
// fail are the nothrow ones of windows and fields, replaced here.
#include <gtest/gtest.h>

#include <new>

#include "form/form.h"
#include "screen/message.h"
#include "screen/window.h"
#include "test_support.h"

using namespace testing_support;

namespace {
bool out_of_memory = false;
}

// Forwarded to the ordinary operator new, so that the matching delete (and
// a sanitizer's bookkeeping) stays the library's own.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (out_of_memory) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (out_of_memory) return nullptr;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

TEST(OutOfMemory, BoxesShowNothingAndNeverWriteIntoAnotherWindow) {
  program p;  // no keys: a box that waited would stop the run
  window_record* w = win_create(40, 15, 8, 40);
  win_open(w);
  std::string before = live_text(40, 20, 40);
  out_of_memory = true;
  bool returned = p.run([] {
    msg_error(" File not found. ");
    msg_error_open(" Invalid id ");
    msg_status_open(" Saving file X... ");
  });
  out_of_memory = false;
  EXPECT_TRUE(returned);
  EXPECT_EQ(open_error_box, nullptr);
  EXPECT_EQ(open_status_box, nullptr);
  EXPECT_EQ(win_newest, w);
  EXPECT_EQ(live_text(40, 20, 40), before);
  EXPECT_EQ(w->cur_col, 0);  // nothing was written through the null handle
  msg_error_close();
  msg_status_close();
  EXPECT_EQ(win_newest, w);
}

TEST(OutOfMemory, WindowsAndFieldsReportIt) {
  program p;
  out_of_memory = true;
  EXPECT_EQ(win_create(0, 0, 5, 5), nullptr);
  out_of_memory = false;
  EXPECT_EQ(win_newest, nullptr);
  window_record* w = win_create(0, 0, 5, 20);
  char s[5] = "    ";
  out_of_memory = true;
  EXPECT_EQ(form_add_field(w, 1, 0, "____", s, 'a', 1, 0, 0), nullptr);
  out_of_memory = false;
  EXPECT_EQ(w->form_first, nullptr);
}

}  // namespace
