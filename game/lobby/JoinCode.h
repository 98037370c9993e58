#pragma once
// The join code of a private room: 8 characters from 32 letters and digits that cannot be taken
// for one another (no 0, 1, I or O), 40 bits, shown as two groups of four ("K7PQ-2MXD"). The
// room's name on the server is the code without the dash. Typed in any case, with or without
// the dash or blanks, it reads back as the same code.

#include <optional>
#include <random>
#include <string>
#include <string_view>

class JoinCode {
public:
    static constexpr std::string_view ALPHABET = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    static constexpr size_t LENGTH = 8;

    // A fresh code from an unpredictable source (the room's only lock).
    static std::string Generate();
    static std::string Generate(std::mt19937_64& random);
    // The room name a typed code stands for; none for anything that is not a code.
    static std::optional<std::string> Normalise(std::string_view typed);
    // "K7PQ-2MXD" for the room name "K7PQ2MXD".
    static std::string Format(std::string_view code);
    // What the player is told for text that is not a code.
    static constexpr const char* NOT_A_CODE = "A code has 8 letters and digits, such as K7PQ-2MXD";
};
