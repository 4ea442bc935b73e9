// The checks of the commands' number options, said in words ("--jobs:
// abc: a whole number from 1 to 256"), never CLI11's raw range of a
// double.
#pragma once
#include <string>

#include <CLI/CLI.hpp>

// A whole number from lo to hi.
CLI::Validator whole_number(long lo, long hi);
// Any number from lo to hi ("a number from 0.1 to 3600").
CLI::Validator number_between(double lo, double hi);
// A whole number from 1 to most, refused with words of its own ("N is the
// number \"zentrov recover\" lists").
CLI::Validator counting_number(const std::string& words, long most);
