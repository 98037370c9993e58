#pragma once
// Turns SDL mouse (left button) and touch (first finger) events into the primary pointer, and
// the keys the game listens to into key presses.
// SDL reports mouse positions in window points from the top-left corner and touches in 0..1
// of the window; the pointer wants drawable pixels from the lower-left corner.

#include <cstdint>
#include <optional>

union SDL_Event;

namespace Engine {

class Input;

class SdlPointerSource {
public:
    explicit SdlPointerSource(Input& input) : m_input(input) {}

    // Window size in points and its drawable size in pixels (they differ on high-DPI screens).
    void SetWindowSize(int pointsWidth, int pointsHeight, int pixelWidth, int pixelHeight);

    // Feeds one event; true when it was a pointer or key event this source used.
    bool Feed(const SDL_Event& event);

private:
    Input& m_input;
    float m_scaleX = 1, m_scaleY = 1;
    int m_pixelWidth = 0, m_pixelHeight = 0;
    std::optional<int64_t> m_finger;  // the finger that is the pointer while it is down
};

}  // namespace Engine
