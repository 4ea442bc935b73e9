#include "platform/critical_error.h"

#include "platform/backend.h"

namespace pc {

namespace {
critical_handler handler = nullptr;
}

void install_critical_handler(critical_handler h) { handler = h; }

void raise_critical_error(uint16_t ax) {
  int answer = handler ? handler(ax) : critical_abort;
  if (answer == critical_abort) {
    // DOS would leave the screen as it was; a Linux terminal must be put
    // back or the user's shell is unusable. end_program restores it.
    current_backend().end_program(2);
  }
}

}  // namespace pc
