#include "platform/input/SdlPointerSource.h"

#include <SDL.h>

#include "platform/input/Input.h"

namespace Engine {

void SdlPointerSource::SetWindowSize(int pointsWidth, int pointsHeight, int pixelWidth, int pixelHeight) {
    m_pixelWidth = pixelWidth;
    m_pixelHeight = pixelHeight;
    // 800 points shown on 1600 pixels give 2; a zero width keeps 1 and avoids the division.
    m_scaleX = pointsWidth > 0 ? float(pixelWidth) / float(pointsWidth) : 1.0f;
    m_scaleY = pointsHeight > 0 ? float(pixelHeight) / float(pointsHeight) : 1.0f;
}

bool SdlPointerSource::Feed(const SDL_Event& event) {
    auto mousePoint = [this](int x, int y) {
        return Vec2{(float(x) + 0.5f) * m_scaleX, float(m_pixelHeight) - (float(y) + 0.5f) * m_scaleY};
    };
    auto touchPoint = [this](float x, float y) {
        return Vec2{x * float(m_pixelWidth), (1.0f - y) * float(m_pixelHeight)};
    };
    switch (event.type) {
        // Touches also arrive as synthesised mouse events; the touch events are the ones used.
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) return false;
            m_input.InjectPosition(mousePoint(event.motion.x, event.motion.y));
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) return false;
            if (event.type == SDL_MOUSEBUTTONDOWN) m_input.InjectPress(mousePoint(event.button.x, event.button.y));
            else m_input.InjectRelease(mousePoint(event.button.x, event.button.y));
            return true;
        case SDL_FINGERDOWN:
            if (m_finger) return false;
            m_finger = event.tfinger.fingerId;
            m_input.InjectPress(touchPoint(event.tfinger.x, event.tfinger.y));
            return true;
        case SDL_FINGERMOTION:
            if (m_finger != event.tfinger.fingerId) return false;
            m_input.InjectPosition(touchPoint(event.tfinger.x, event.tfinger.y));
            return true;
        case SDL_FINGERUP:
            if (m_finger != event.tfinger.fingerId) return false;
            m_finger.reset();
            m_input.InjectRelease(touchPoint(event.tfinger.x, event.tfinger.y));
            return true;
        case SDL_KEYDOWN:
            // A held Backspace goes on deleting, as in any text field; other keys count once.
            if (event.key.repeat && event.key.keysym.sym != SDLK_BACKSPACE) return true;
            if (event.key.keysym.sym == SDLK_ESCAPE) m_input.InjectKeyDown(Key::Escape);
            else if (event.key.keysym.sym == SDLK_m) m_input.InjectKeyDown(Key::M);
            else if (event.key.keysym.sym == SDLK_BACKSPACE) m_input.InjectKeyDown(Key::Backspace);
            else if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER)
                m_input.InjectKeyDown(Key::Return);
            else return false;
            return true;
        case SDL_TEXTINPUT:
            m_input.InjectText(event.text.text);
            return true;
        default:
            return false;
    }
}

}  // namespace Engine
