/*
 * Supplies app and screen facts and manages the persistent device identifier. DeviceIdentifier
 * looks first in memory, then in the settings store, and generates a new value only when the
 * stored text fails IsIdentifier. Screen values are plain state that SetScreen overwrites without
 * checking them.
 */
#include "platform/device/Device.h"

#include <cstdint>
#include <fmt/format.h>
#include <random>

#include "platform/runtime/Log.h"
#include "platform/store/SettingsStore.h"
#include "platform/store/StoreService.h"

#ifndef KNOCKOFF_VERSION
#error "KNOCKOFF_VERSION must come from the build"
#endif

namespace Engine {

Device::Device(SettingsStore& store)
    : m_store(store), m_productName(PRODUCT_NAME), m_version(KNOCKOFF_VERSION) {}

Device::Device(Runtime& runtime) : Device(runtime.Static<StoreService>().Get()) {}

const std::string& Device::DeviceIdentifier() {
    if (!m_identifier.empty()) return m_identifier;
    std::string stored = m_store.GetString(DEVICE_IDENTIFIER_KEY);
    if (IsIdentifier(stored)) {
        m_identifier = std::move(stored);
        return m_identifier;
    }
    // A missing key is the normal first run and stays silent; only an entry that is present but
    // malformed is logged before being overwritten.
    if (m_store.HasKey(DEVICE_IDENTIFIER_KEY))
        Debug::LogWarning(fmt::format("Device: the stored identifier under \"{}\" is not an identifier; made a new one",
                                      DEVICE_IDENTIFIER_KEY));
    m_identifier = NewIdentifier();
    m_store.SetString(DEVICE_IDENTIFIER_KEY, m_identifier);
    // Flushed at once: a second identifier for the same user would split their analytics history.
    m_store.Flush();
    return m_identifier;
}

void Device::SetScreen(int width, int height, float dpi) {
    m_screenWidth = width;
    m_screenHeight = height;
    m_screenDpi = dpi;
}

std::string Device::NewIdentifier() {
    // The operating system's randomness, not the runtime's seedable generator: seeded runs
    // must not make two machines share an identifier.
    std::random_device source;
    std::uniform_int_distribution<uint32_t> word;
    uint64_t high = (uint64_t(word(source)) << 32) | word(source);
    uint64_t low = (uint64_t(word(source)) << 32) | word(source);
    // Clears bits 12 to 15 and sets them to 4, so the third printed group starts with 4: 0xABCD
    // becomes 0x4BCD.
    high = (high & ~0xF000ull) | 0x4000ull;                        // version 4
    // Fixes the top two bits to binary 10, so the fourth group starts with 8, 9, a or b: 0xFFFF
    // becomes 0xBFFF.
    low = (low & ~(0xC000ull << 48)) | (0x8000ull << 48);          // RFC 4122 variant
    return fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", uint32_t(high >> 32), uint32_t((high >> 16) & 0xFFFF),
                       uint32_t(high & 0xFFFF), uint32_t(low >> 48), low & 0xFFFFFFFFFFFFull);
}

// Checks only the shape, 36 characters with dashes at four fixed places and lowercase hex
// elsewhere. Uppercase digits fail, while the version and variant digits are not examined.
bool Device::IsIdentifier(std::string_view text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace Engine
