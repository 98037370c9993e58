#pragma once
// The player's nickname: checked as typed (trimmed of blanks at both ends; refused when empty,
// not UTF-8 or holding control characters; cut to the room protocol's name length at a
// character boundary), kept in the settings store ("Player_Nickname") and, on a first launch,
// a friendly default such as "Player 4821".

#include <random>
#include <string>
#include <string_view>

namespace Engine {
class Runtime;
}

struct NicknameCheck {
    std::string name;    // what is used; empty when refused
    std::string reason;  // why it was refused or changed, as one line for the player; empty: as typed
    bool Accepted() const { return !name.empty(); }
};

class Nickname {
public:
    static constexpr const char* STORE_KEY = "Player_Nickname";

    static NicknameCheck Check(std::string_view typed);
    // "Player 1000" .. "Player 9999".
    static std::string Default(std::mt19937& random);
    // The stored nickname; a first launch (or a stored one that no longer passes) stores a default.
    static std::string Load(Engine::Runtime& runtime);
    static void Store(Engine::Runtime& runtime, const std::string& name);
};
