#pragma once
// Values nobody may guess (generated room names, rejoin tokens), from the operating system's
// random source rather than a seeded generator: knowing one must not tell the next.

#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include <fmt/format.h>

namespace Engine {

// Where a server draws those values. Only a server whose runs must repeat (one on simulated time)
// is given a seeded one.
using RandomSource = std::function<uint64_t()>;

inline uint64_t SecureRandom64() {
    std::random_device source;
    return uint64_t(source()) << 32 | source();
}

// 64 bits of the source that are not 0 (0 means "none" where these are kept).
inline uint64_t NonZeroRandom(const RandomSource& source) {
    uint64_t value = 0;
    while (value == 0) value = source();
    return value;
}

// `bits` (a multiple of 64) bits of the source as lowercase hexadecimal.
inline std::string RandomHex(const RandomSource& source, int bits) {
    std::string out;
    for (int i = 0; i < bits; i += 64) out += fmt::format("{:016x}", source());
    return out;
}

}  // namespace Engine
