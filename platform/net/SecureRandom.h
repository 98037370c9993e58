#pragma once
// Values nobody may guess (generated room names, rejoin tokens), from the operating system's
// random source rather than a seeded generator: knowing one must not tell the next.

#include <cstdint>
#include <random>
#include <string>

#include <fmt/format.h>

namespace Engine {

// 64 random bits, never 0 (0 means "none" where these are kept).
inline uint64_t SecureRandom64() {
    std::random_device source;
    uint64_t value = 0;
    while (value == 0) value = uint64_t(source()) << 32 | source();
    return value;
}

// `bits` (a multiple of 64) random bits as lowercase hexadecimal.
inline std::string SecureRandomHex(int bits) {
    std::string out;
    for (int i = 0; i < bits; i += 64) out += fmt::format("{:016x}", SecureRandom64());
    return out;
}

}  // namespace Engine
