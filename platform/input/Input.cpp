#include "platform/input/Input.h"

#include <algorithm>

namespace Engine {

int Input::AddSource(Source source) {
    // Ids only count up, so a removed source's id is not handed to a later one.
    int id = m_nextSourceId++;
    m_sources.emplace_back(id, std::move(source));
    return id;
}

void Input::RemoveSource(int id) {
    std::erase_if(m_sources, [id](const auto& entry) { return entry.first == id; });
}

void Input::OnInputSample() {
    // Copies: a source may add or remove sources while it runs.
    auto sources = m_sources;
    for (auto& [id, source] : sources) source();
    if (m_driver) m_driver->Drive(m_runtime, *this);

    m_state.pressed = false;
    m_state.released = false;
    m_applying.swap(m_queue);
    m_queue.clear();
    for (const Event& event : m_applying) {
        if (event.position) m_state.position = *event.position;
        switch (event.type) {
            case EventType::Move:
                break;
            case EventType::Press:
                if (!m_state.held) m_state.held = m_state.pressed = true;
                break;
            case EventType::Release:
                if (m_state.held) {
                    m_state.held = false;
                    m_state.released = true;
                }
                break;
        }
    }
    m_applying.clear();
    m_keysDown.fill(false);
    m_backspaces = int(std::count(m_keyQueue.begin(), m_keyQueue.end(), Key::Backspace));
    for (Key key : m_keyQueue)
        if (key < Key::Count && !(m_textEntry && key == Key::M)) m_keysDown[size_t(key)] = true;
    m_keyQueue.clear();
    m_typed.swap(m_textQueue);
    m_textQueue.clear();
}

}  // namespace Engine
