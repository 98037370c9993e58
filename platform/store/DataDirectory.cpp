/*
 * Works out a path from the environment and touches no file: the default path gathers the two
 * inputs, and a separate function applies the rule to them, so the rule gives the same answer for
 * the same arguments.
 */
#include "platform/store/DataDirectory.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace Engine {

namespace {
constexpr std::string_view APP_FOLDER = "knockoff";

// An unset variable and an empty one both come back as an empty view. The view points into the
// environment, so it holds only until that variable changes.
std::string_view Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

std::string HomeFromPasswordDatabase() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result || !result->pw_dir)
        return {};
    // pw_dir points into the local buffer; building the returned string copies it out in time.
    return result->pw_dir;
}
}  // namespace

std::filesystem::path DataDirectoryFrom(std::string_view xdgDataHome, std::string_view home) {
    // A relative XDG_DATA_HOME is invalid by the XDG rules and would depend on the working directory.
    if (!xdgDataHome.empty() && xdgDataHome.front() == '/')
        return std::filesystem::path(xdgDataHome) / APP_FOLDER;
    if (home.empty()) return {};
    return std::filesystem::path(home) / ".local" / "share" / APP_FOLDER;
}

std::filesystem::path DefaultDataDirectory() {
    std::string home(Env("HOME"));
    if (home.empty()) home = HomeFromPasswordDatabase();
    return DataDirectoryFrom(Env("XDG_DATA_HOME"), home);
}

}  // namespace Engine
