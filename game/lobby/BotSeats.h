#pragma once
// The bots this participant asked into its room (a runtime static: Static<BotSeats>()). The
// program provides how a bot's runtime is made; the menu's "Play with bots" button and the
// command line ask through here. Each bot joins this participant's room by its name, on the
// server this participant's client uses. Bots are stepped with this runtime's frames, after
// its own updates and state sends, on this thread; they leave when this participant leaves its
// room or loses its connection, and shut down when it quits.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/BotSeat.h"
#include "game/lobby/BotSettings.h"
#include "platform/net/RoomCallbacks.h"
#include "platform/runtime/Runtime.h"

class BotSeats final : public Engine::RuntimeSystem, public Engine::RoomCallbacks {
public:
    // A bot's runtime with its content, store, renderer and pointer driver, and no scene
    // loaded; `number` tells the bots of this game apart (1, 2, ...); `skill` names the level
    // its driver plays at (BotSettings: easy, normal, hard).
    using RuntimeMaker = std::function<std::unique_ptr<Engine::Runtime>(int number, const std::string& skill)>;

    // How long a dismissed bot may take to leave its room before it is shut down regardless.
    static constexpr double LEAVE_SECONDS = 3.0;

    explicit BotSeats(Engine::Runtime& runtime);
    ~BotSeats() override;

    void Provide(RuntimeMaker maker, std::string firstScene);
    bool IsProvided() const { return bool(m_maker); }

    // The seats of this participant's room that bots may still take: none without a maker,
    // offline, outside a room, in a closed room or one without a limit; otherwise the free
    // seats less those bots already asked for are on their way to.
    int FreeSeats() const;
    // Asks up to `count` bots into this participant's room (no more than FreeSeats()); how
    // many were asked. Logged either way.
    int Ask(int count);
    // As many bots as there are free seats.
    int Fill() { return Ask(FreeSeats()); }
    // The level the bots asked from now on play at: one of BotSettings::SkillNames(); false
    // (logged, nothing changes) for another name.
    bool SetSkill(const std::string& name);
    const std::string& Skill() const { return m_skill; }
    // Bots that are running: on their way in, in the room, or leaving.
    size_t Count() const { return m_seats.size(); }
    const std::vector<std::unique_ptr<BotSeat>>& Seats() const { return m_seats; }
    // Whether the participant with that actor number in this participant's room is one of its bots.
    bool IsBot(int actor) const;
    // Every bot leaves the room; each is shut down once out (or after LEAVE_SECONDS).
    void DismissAll();

    void OnStateSend() override;
    void OnQuit() override;
    void OnLeftRoom() override;
    void OnDisconnected(Engine::DisconnectCause cause) override;

private:
    void StepSeats();
    void Retire(BotSeat& seat);
    // Bots asked for this room that have not arrived in it as this participant sees it.
    int OnTheirWay(const Engine::NetRoomInfo& room) const;

    Engine::Runtime& m_runtime;
    RuntimeMaker m_maker;
    std::string m_firstScene;
    std::vector<std::unique_ptr<BotSeat>> m_seats;
    std::vector<double> m_dismissedAt;  // by seat, real time; negative while not dismissed
    int m_nextNumber = 1;
    std::string m_skill = BotSettings::DEFAULT_SKILL;
};
