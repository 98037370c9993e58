#pragma once
// Practice rules: the match never ends by itself; it lasts until the participant leaves the room.

#include "game/match/GameManager.h"

class PracticeManager : public GameManager<PracticeManager> {
protected:
    bool EndCondition() override { return false; }
    Game::Scripts::Player* GetWinner() override { return nullptr; }
};
