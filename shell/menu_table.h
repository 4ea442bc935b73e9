// The program's menu bar: items, pull-down lines and the command of each.
#pragma once
#include "menu/menu.h"

extern menu_item menu_table[];

inline constexpr const char* menu_title = " VORQUELIMBANDROSTEZANUPHYL ";

// Every pull-down back on its first line, as at start-up.
void menu_table_reset();
