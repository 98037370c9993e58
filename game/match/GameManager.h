#pragma once
// Base of the per-mode match managers. Each is a scene singleton with a network view (a scene
// view, so it has the same view id everywhere) that sits idle until the start countdown calls
// StartGame. While it runs, the host asks it every frame whether the match has ended; on the
// end the host ends it locally and sends "OnGameEndRPC" with the winner's view id to everyone,
// itself included, so the host raises GameEnded twice and everyone else once, with the same
// winner. The call counts only from the room's host: the view drops anyone else's.
//
// Idle -> running (StartGame) -> ended (EndGame). EndGame may come before StartGame (the host's
// call arrived before this participant's countdown finished); StartGame then runs it again.

#include "game/core/RemoteCalls.h"
#include "game/core/SceneSingleton.h"
#include "game/match/IGameManager.h"
#include "platform/net/NetworkView.h"

namespace Game::Scripts {
class Player;
}

// The parts of GameManager<T> that do not depend on the mode.
namespace GameManagerSupport {

inline constexpr const char* END_CALL = RemoteCalls::GAME_END;

// Whether this participant decides the match (the room's host; always offline).
bool IsHost(const Engine::Component& manager);
// The network view on the manager's object (END_CALL is host-only through the game's table of
// remote calls); logs an error and returns none when the object has no view.
Engine::NetworkView* FindManagerView(Engine::Component& manager);
// The player on the object of the view with this id, or none (with a warning) when this
// participant has no such view or the view's object holds no player.
Game::Scripts::Player* FindWinner(const Engine::Component& manager, int viewId);
// The view id of the player's network view, 0 when it has none.
int ViewIdOf(const Game::Scripts::Player& player);
// Raises GameEnded with the winner. The first end in a scene also says who won on the console
// ("Yellow wins", "You win" on the winner's game) and writes the "game_ended" event line, so a
// participant writes one of each per match however often the end is raised.
void AnnounceEnd(Engine::Component& manager, Game::Scripts::Player* winner);
// The error line for a mode whose end condition held without naming a winner.
void ReportNoWinner(const Engine::Component& manager);

}  // namespace GameManagerSupport

template <class T>
class GameManager : public Patterns::SceneSingleton<T>, public IGameManager {
public:
    bool IsRunning() const { return isRunning; }

    void Awake() override {
        Patterns::SceneSingleton<T>::Awake();
        _view.Reset(GameManagerSupport::FindManagerView(*this));
        if (Engine::NetworkView* view = _view.Get())
            view->RegisterRpc(GameManagerSupport::END_CALL, this, &GameManager::OnGameEndRPC);
    }

    void StartGame() override { isRunning = true; }

    void EndGame(Game::Scripts::Player* winnerPlayer) override {
        isRunning = false;
        GameManagerSupport::AnnounceEnd(*this, winnerPlayer);
    }

protected:
    // Only the host evaluates the end, and only while the manager runs.
    void Update() override {
        if (!isRunning) return;
        if (!GameManagerSupport::IsHost(*this)) return;
        if (!EndCondition()) return;
        Game::Scripts::Player* winner = GetWinner();
        if (!winner) {
            if (!_reportedNoWinner) GameManagerSupport::ReportNoWinner(*this);
            _reportedNoWinner = true;
            return;
        }
        EndGame(winner);
        if (Engine::NetworkView* view = _view.Get())
            view->RPC(GameManagerSupport::END_CALL, Engine::RpcTarget::All, GameManagerSupport::ViewIdOf(*winner));
    }

    // True when the match is over.
    virtual bool EndCondition() = 0;
    // The winner; asked only right after EndCondition() returned true.
    virtual Game::Scripts::Player* GetWinner() = 0;

    // The host's end of the match, on every participant (the host included).
    void OnGameEndRPC(int winnerID) {
        if (Game::Scripts::Player* winner = GameManagerSupport::FindWinner(*this, winnerID)) EndGame(winner);
    }

    Engine::Ref<Engine::NetworkView> _view;
    bool isRunning = false;

private:
    bool _reportedNoWinner = false;
};
