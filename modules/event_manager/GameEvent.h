#pragma once
// Base of every event of the bus. Raisers create one event object per raise.

namespace QEventManager {

class GameEvent {
public:
    GameEvent() = default;
    virtual ~GameEvent() = default;
};

}  // namespace QEventManager
