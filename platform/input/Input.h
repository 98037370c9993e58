#pragma once
// The primary pointer of one runtime, and the few keys the game listens to (left mouse button or first touch): position in screen
// pixels with the origin at the lower-left corner, and whether it went down, is held or went
// up in this frame. Sampled once per frame (step 3); between samples the state stands still.
//
// Everything reaches the pointer as queued events (platform sources, tests, bots) that the
// next sample applies in order, so a press and a release injected between two frames are
// both seen by that one frame.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/input/PointerDriver.h"
#include "platform/runtime/Runtime.h"

namespace Engine {

// The keys the game listens to. A desktop's keyboard, where it has one; a phone has none.
// Backspace and Return edit and end typed text (a text field).
enum class Key : uint8_t { Escape, M, Backspace, Return, Count };

struct PointerState {
    Vec2 position;          // screen pixels, origin lower-left
    bool pressed = false;   // went down in this frame
    bool held = false;      // down at the end of this frame's sample
    bool released = false;  // went up in this frame
};

class Input : public RuntimeSystem {
public:
    explicit Input(Runtime& runtime) : RuntimeSystem(SystemSlot::InputSample), m_runtime(runtime) {}

    const PointerState& Pointer() const { return m_state; }
    Vec2 PointerPosition() const { return m_state.position; }
    bool PointerDown() const { return m_state.pressed; }
    bool PointerHeld() const { return m_state.held; }
    bool PointerUp() const { return m_state.released; }

    // While text is typed (a focused text field), a letter key is a letter of the text, not a
    // key of the game: M does not count as going down.
    void SetTextEntry(bool typing) { m_textEntry = typing; }
    bool IsTextEntry() const { return m_textEntry; }

    // Whether `key` went down in this frame (auto-repeat of a held key does not count).
    bool GetKeyDown(Key key) const { return key < Key::Count && m_keysDown[size_t(key)]; }

    // The text typed in this frame (UTF-8, as the platform composed it), in order.
    const std::string& TypedText() const { return m_typed; }
    // How often Backspace went down in this frame (fast typing presses it several times a frame).
    int Backspaces() const { return m_backspaces; }

    // Queued for the next sample. A press while held and a release while up change nothing.
    void InjectPosition(Vec2 position) { m_queue.push_back({EventType::Move, position}); }
    void InjectPress() { m_queue.push_back({EventType::Press, std::nullopt}); }
    void InjectPress(Vec2 at) { m_queue.push_back({EventType::Press, at}); }
    void InjectRelease() { m_queue.push_back({EventType::Release, std::nullopt}); }
    void InjectRelease(Vec2 at) { m_queue.push_back({EventType::Release, at}); }
    void InjectKeyDown(Key key) { m_keyQueue.push_back(key); }
    void InjectText(const std::string& utf8) { m_textQueue += utf8; }

    // One driver at a time; null removes it.
    void SetDriver(std::unique_ptr<PointerDriver> driver) { m_driver = std::move(driver); }
    PointerDriver* Driver() const { return m_driver.get(); }

    // Sources are polled first at every sample (the window's event pump is one).
    using Source = std::function<void()>;
    int AddSource(Source source);
    void RemoveSource(int id);

    void OnInputSample() override;

private:
    enum class EventType { Move, Press, Release };
    struct Event {
        EventType type;
        std::optional<Vec2> position;
    };

    Runtime& m_runtime;
    PointerState m_state;
    std::vector<Event> m_queue;
    std::vector<Event> m_applying;
    std::vector<Key> m_keyQueue;
    std::array<bool, size_t(Key::Count)> m_keysDown{};
    bool m_textEntry = false;
    std::string m_textQueue;
    std::string m_typed;
    int m_backspaces = 0;
    std::unique_ptr<PointerDriver> m_driver;
    std::vector<std::pair<int, Source>> m_sources;
    int m_nextSourceId = 1;
};

// The pointer of a runtime.

}  // namespace Engine
