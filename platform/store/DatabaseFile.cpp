/*
 * Gives a database file and its companions a new shared name built from the current time. The free
 * name is found first, then the database is renamed, then each companion that exists.
 */
#include "platform/store/DatabaseFile.h"

#include <chrono>
#include <ctime>
#include <system_error>

#include <fmt/format.h>

namespace Engine::DatabaseFile {

namespace fs = std::filesystem;

namespace {

constexpr const char* COMPANION_SUFFIXES[] = {"-wal", "-shm"};

std::string UtcStamp() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &utc);
    return text;
}

// The companion names are checked too, because a rename silently replaces an existing target.
bool Taken(const fs::path& aside) {
    if (Exists(aside)) return true;
    for (const char* suffix : COMPANION_SUFFIXES)
        if (Exists(aside.string() + suffix)) return true;
    return false;
}

}  // namespace

bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

bool MoveAside(const fs::path& file, fs::path& aside, std::string& failure) {
    std::string base = file.string() + ".corrupt-" + UtcStamp();
    aside = base;
    // The stamp has whole seconds, so two moves within one second share a base; the second gets
    // "-2".
    for (int n = 2; Taken(aside); ++n) aside = fmt::format("{}-{}", base, n);

    std::error_code ec;
    // The database goes first: if this fails, nothing has moved. A later companion failure leaves
    // the database under its new name.
    fs::rename(file, aside, ec);
    if (ec) {
        failure = ec.message();
        return false;
    }
    for (const char* suffix : COMPANION_SUFFIXES) {
        fs::path companion = file.string() + suffix;
        if (!Exists(companion)) continue;
        fs::rename(companion, aside.string() + suffix, ec);
        if (ec) {
            failure = fmt::format("moved the file to {}, but not its {} file: {}", aside.string(), suffix, ec.message());
            return false;
        }
    }
    return true;
}

}  // namespace Engine::DatabaseFile
