// What the commands share: how they speak, walk a collection, write what
// they made, and the options of a printout; each in a file of its own, and
// here the few words about a label they all say.
#pragma once
#include <string>

#include "cli/front.h"
#include "cli/layout_options.h"
#include "label/label.h"
#include "printers/destination.h"

// The base name of a path without its extension ("tapes/RUMOURS.LBL" is
// "RUMOURS").
std::string base_name(const std::string& path);

// Songs the printed block has no room for, in the words of the command.
void warn_fit(const std::string& file, const label_record& l);
