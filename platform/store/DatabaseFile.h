#pragma once
// Files of an SQLite database on disk, for the stores that keep one: whether one is there, and
// moving an unreadable one aside so that a fresh one can start without losing the old bytes.

#include <filesystem>
#include <string>

namespace Engine::DatabaseFile {

// Whether anything (a file, a directory, a dangling link) has that path.
bool Exists(const std::filesystem::path& path);

// Renames FILE and its write-ahead companions to "FILE.corrupt-<UTC time>" (with "-2", "-3"... when
// that name is taken, never overwriting an earlier copy). A stale log must go with its database,
// or SQLite would replay it into the fresh file. False, with the reason in FAILURE, when a rename
// failed; ASIDE is the new name of the database.
bool MoveAside(const std::filesystem::path& file, std::filesystem::path& aside, std::string& failure);

}  // namespace Engine::DatabaseFile
