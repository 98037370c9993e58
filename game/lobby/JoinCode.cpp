#include "game/lobby/JoinCode.h"

#include <cctype>

std::string JoinCode::Generate() {
    std::random_device source;
    std::mt19937_64 random{uint64_t(source()) << 32 | source()};
    return Generate(random);
}

std::string JoinCode::Generate(std::mt19937_64& random) {
    static_assert(ALPHABET.size() == 32, "5 bits a character: 8 characters make 40 bits");
    std::uniform_int_distribution<size_t> pick(0, ALPHABET.size() - 1);
    std::string code;
    for (size_t i = 0; i < LENGTH; ++i) code += ALPHABET[pick(random)];
    return code;
}

std::optional<std::string> JoinCode::Normalise(std::string_view typed) {
    std::string code;
    for (char c : typed) {
        if (c == '-' || c == ' ' || c == '\t') continue;
        char upper = char(std::toupper(static_cast<unsigned char>(c)));
        if (ALPHABET.find(upper) == std::string_view::npos) return std::nullopt;
        code += upper;
        if (code.size() > LENGTH) return std::nullopt;
    }
    if (code.size() != LENGTH) return std::nullopt;
    return code;
}

std::string JoinCode::Format(std::string_view code) {
    if (code.size() != LENGTH) return std::string(code);
    return std::string(code.substr(0, LENGTH / 2)) + "-" + std::string(code.substr(LENGTH / 2));
}
