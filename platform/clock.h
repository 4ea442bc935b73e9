// DOS date and time of day.
#pragma once
#include "platform/backend.h"

namespace pc {

// Function 2Ah / 2Ch.
local_time dos_now();
// Seconds since midnight, whole seconds as the program reads them.
long seconds_of_day();

}  // namespace pc
