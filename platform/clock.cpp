/*
 * Passes on the current backend's clock, so set_backend() must come first.
 */
#include "platform/clock.h"

namespace pc {

local_time dos_now() { return current_backend().now(); }

long seconds_of_day() {
  local_time t = dos_now();
  return t.hour * 3600L + t.minute * 60L + t.second;
}

}  // namespace pc
