#include "game/lobby/BotSeats.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/net/RoomClient.h"

BotSeats::BotSeats(Engine::Runtime& runtime)
    : Engine::RuntimeSystem(Engine::SystemSlot::Participants), m_runtime(runtime) {
    runtime.Static<Engine::RoomClient>().AddCallbackTarget(*this);
}

BotSeats::~BotSeats() {
    for (auto& seat : m_seats) seat->Shutdown();
    m_seats.clear();
    if (auto* client = m_runtime.FindStatic<Engine::RoomClient>()) client->RemoveCallbackTarget(*this);
}

void BotSeats::Provide(RuntimeMaker maker, std::string firstScene) {
    m_maker = std::move(maker);
    m_firstScene = std::move(firstScene);
}

int BotSeats::OnTheirWay(const Engine::NetRoomInfo& room) const {
    int coming = 0;
    for (auto& seat : m_seats) {
        if (!seat->HoldsOrSeeksSeat() || seat->Room() != room.Name) continue;
        // A bot's actor number stays 0 until it has joined, so 0 must not be matched against the
        // room's players.
        bool arrived = std::any_of(room.Players.begin(), room.Players.end(), [&](const Engine::NetPlayer& p) {
            return seat->Actor() != 0 && p.ActorNumber == seat->Actor() && !p.IsInactive;
        });
        coming += !arrived;
    }
    return coming;
}

bool BotSeats::IsBot(int actor) const {
    for (const auto& seat : m_seats)
        if (seat->GetState() == BotSeat::State::InRoom && seat->Actor() == actor) return true;
    return false;
}

int BotSeats::FreeSeats() const {
    const auto& client = m_runtime.Static<Engine::RoomClient>();
    const Engine::NetRoomInfo* room = client.CurrentRoom();
    if (!m_maker || client.IsOfflineMode() || client.GetState() != Engine::RoomClient::State::InRoom || !room ||
        !room->IsOpen || room->MaxPlayers <= 0)
        return 0;
    // With 6 places, 2 players present and 2 bots still coming, 6 - 2 - 2 leaves 2 seats. If
    // others take places meanwhile the difference can drop below zero, which counts as none.
    return std::max(0, room->MaxPlayers - room->PlayerCount - OnTheirWay(*room));
}

int BotSeats::Ask(int count) {
    Engine::Logger& log = m_runtime.Log();
    const auto& client = m_runtime.Static<Engine::RoomClient>();
    const Engine::NetRoomInfo* current = client.CurrentRoom();
    std::string room = current ? current->Name : std::string();
    int free = FreeSeats();
    if (count <= 0) return 0;
    if (!m_maker) {
        log.Warning("bots were asked for, but this game cannot make them");
        return 0;
    }
    if (free == 0) {
        log.Warning(current ? fmt::format("no seat in room '{}' is free for a bot", room)
                            : std::string("bots join only a room this game is in"));
        return 0;
    }
    if (count > free)
        log.Info(fmt::format("{} seat(s) of room '{}' are free: asking {} bot(s), not {}", free, room, free, count));
    int asked = 0;
    for (int i = 0; i < std::min(count, free); ++i) {
        int number = m_nextNumber++;
        std::unique_ptr<Engine::Runtime> runtime = m_maker(number, m_skill);
        if (!runtime) {
            log.Error(fmt::format("bot {} could not be made", number));
            break;
        }
        // One clock for the game and its bots: their pings and timers run with this runtime's.
        Engine::Runtime* host = &m_runtime;
        runtime->SetRealClock([host] { return host->RealNow(); });
        auto seat = std::make_unique<BotSeat>(number, std::move(runtime), room);
        if (!seat->Start(client.Settings(), m_firstScene)) {
            log.Error(fmt::format("bot {} {}", number, seat->Outcome()));
            break;
        }
        m_seats.push_back(std::move(seat));
        m_dismissedAt.push_back(-1);
        ++asked;
    }
    log.Info(fmt::format("asked {} bot(s) into room '{}'", asked, room));
    log.Info(fmt::format("the bots play {}", m_skill));
    return asked;
}

bool BotSeats::SetSkill(const std::string& name) {
    std::vector<std::string> names = BotSettings::SkillNames();
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        m_runtime.Log().Warning(
            fmt::format("no bot skill '{}' (known: {}); the bots stay {}", name, fmt::join(names, ", "), m_skill));
        return false;
    }
    m_skill = name;
    return true;
}

void BotSeats::DismissAll() {
    for (size_t i = 0; i < m_seats.size(); ++i) {
        // Only the first dismissal sets the time. A bot dismissed at 10.0 and again at 12.0 is
        // still shut down from 13.0 on.
        if (m_dismissedAt[i] < 0) m_dismissedAt[i] = m_runtime.RealNow();
        m_seats[i]->Leave();
    }
}

void BotSeats::OnStateSend() { StepSeats(); }

void BotSeats::StepSeats() {
    float delta = m_runtime.Time().unscaledDeltaTime;
    double now = m_runtime.RealNow();
    for (size_t i = 0; i < m_seats.size(); ++i) {
        BotSeat& seat = *m_seats[i];
        seat.Step(delta);
        if (!seat.IsDone() && m_dismissedAt[i] >= 0 && now - m_dismissedAt[i] >= LEAVE_SECONDS) seat.Shutdown();
    }
    // Erasing moves the next seat into index i, so i advances only past seats that stay. The first
    // loop has already stepped them all.
    for (size_t i = 0; i < m_seats.size();) {
        if (!m_seats[i]->IsDone()) {
            ++i;
            continue;
        }
        Retire(*m_seats[i]);
        m_seats.erase(m_seats.begin() + long(i));
        m_dismissedAt.erase(m_dismissedAt.begin() + long(i));
    }
}

void BotSeats::Retire(BotSeat& seat) {
    std::string line = fmt::format("bot {} {}", seat.Number(), seat.Outcome());
    if (seat.EndedWell()) m_runtime.Log().Info(line);
    else m_runtime.Log().Warning(line + "; it quits");
    seat.Shutdown();
}

void BotSeats::OnQuit() {
    for (auto& seat : m_seats) {
        // No further frame will step the bots, so the shutdown follows the leave at once instead
        // of waiting LEAVE_SECONDS.
        seat->Leave();
        seat->Shutdown();
        Retire(*seat);
    }
    m_seats.clear();
    m_dismissedAt.clear();
}

void BotSeats::OnLeftRoom() { DismissAll(); }

void BotSeats::OnDisconnected(Engine::DisconnectCause) { DismissAll(); }
