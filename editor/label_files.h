// File > Save and File > Load: the prompt, the checks, the label file
// written or read, and the messages of each.
#pragma once

void label_save(int item, int line);
void label_load(int item, int line);
// Whether the label in the editor may be replaced (by another loaded, or
// the form cleared): a changed one asks first, as Quit does. When it is
// replaced, label_replacing keeps it as a recovery entry.
bool label_may_replace();
void label_replacing();
// Load without the prompt: the name in file_name_field, checked, then
// loaded, each failure shown as Load shows it.
void label_load_named();
