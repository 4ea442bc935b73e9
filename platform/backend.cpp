#include "platform/backend.h"

#include <cstdlib>

namespace pc {

namespace {
backend* active = nullptr;
}

backend& current_backend() {
  if (!active) std::abort();  // a program run always installs one first
  return *active;
}

void set_backend(backend* b) { active = b; }

void dos_exit(int code) {
  current_backend().present();
  current_backend().end_program(code);
  std::abort();  // end_program never returns
}

}  // namespace pc
