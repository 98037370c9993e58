#pragma once
// Facts about the app and the machine it runs on: product name, version text, a device
// identifier that stays the same across runs for one user, and the screen's size and density.

#include <string>
#include <string_view>

namespace Engine {

class Runtime;
class SettingsStore;

class Device {
public:
    static constexpr std::string_view PRODUCT_NAME = "Knockoff";
    // Settings-store text entry holding the generated identifier.
    static constexpr std::string_view DEVICE_IDENTIFIER_KEY = "Device_Identifier";
    // Screen facts until the window layer reports real ones (and for headless runs).
    static constexpr int DEFAULT_SCREEN_WIDTH = 1280;
    static constexpr int DEFAULT_SCREEN_HEIGHT = 720;
    static constexpr float DEFAULT_SCREEN_DPI = 96.0f;

    explicit Device(SettingsStore& store);
    // The runtime's device facts, over that runtime's settings store (runtime.Static<Device>()).
    explicit Device(Runtime& runtime);

    const std::string& ProductName() const { return m_productName; }
    const std::string& Version() const { return m_version; }

    // Read from the store; generated, stored and flushed on first use when none is stored.
    const std::string& DeviceIdentifier();

    int ScreenWidth() const { return m_screenWidth; }
    int ScreenHeight() const { return m_screenHeight; }
    float ScreenDpi() const { return m_screenDpi; }
    void SetScreen(int width, int height, float dpi);

    // A random 128-bit identifier written as a lowercase UUID (version 4 form).
    static std::string NewIdentifier();
    static bool IsIdentifier(std::string_view text);

private:
    SettingsStore& m_store;
    std::string m_productName;
    std::string m_version;
    std::string m_identifier;
    int m_screenWidth = DEFAULT_SCREEN_WIDTH;
    int m_screenHeight = DEFAULT_SCREEN_HEIGHT;
    float m_screenDpi = DEFAULT_SCREEN_DPI;
};

}  // namespace Engine
