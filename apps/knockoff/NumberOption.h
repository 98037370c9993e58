#pragma once
// Checks of the command line's number options, made on the text before CLI11 converts it, so
// each says in the program's words what is wrong: "'abc' is not a number", "'1.5' is not a
// whole number", "'0' is not in range (seconds above 0)".

#include <cstdint>

#include <CLI/CLI.hpp>

namespace NumberOption {

// A whole number from MIN to MAX.
CLI::Validator Whole(int64_t min, int64_t max);
// A number of seconds above 0 (or from 0 on, when zero is allowed).
CLI::Validator Seconds(bool zeroAllowed);

}  // namespace NumberOption
