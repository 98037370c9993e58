#pragma once
// Where the game keeps its per-user data (the settings store), following the XDG base
// directory rules: $XDG_DATA_HOME/knockoff, else ~/.local/share/knockoff.

#include <filesystem>
#include <string_view>

namespace Engine {

// From the environment (XDG_DATA_HOME, HOME, then the password database). Empty when no home
// directory can be found at all.
std::filesystem::path DefaultDataDirectory();

// The rule itself. XDG_DATA_HOME counts only when absolute; empty values count as unset.
std::filesystem::path DataDirectoryFrom(std::string_view xdgDataHome, std::string_view home);

}  // namespace Engine
