#include "game/lobby/Nickname.h"

#include <fmt/format.h>

#include "platform/net/Protocol.h"
#include "platform/net/RoomClient.h"
#include "platform/store/StoreService.h"

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

NicknameCheck Nickname::Check(std::string_view typed) {
    size_t begin = 0, end = typed.size();
    while (begin < end && IsBlank(typed[begin])) ++begin;
    while (end > begin && IsBlank(typed[end - 1])) --end;
    std::string_view name = typed.substr(begin, end - begin);
    if (name.empty()) return {{}, "A nickname needs at least one letter"};
    if (!Engine::IsUtf8(name)) return {{}, "That nickname is not readable text"};
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return {{}, "A nickname cannot hold control characters"};
    if (name.size() <= Engine::MAX_NAME_LENGTH) return {std::string(name), {}};
    std::string shortened = Engine::RoomClient::ClientNameOf(std::string(name));
    while (!shortened.empty() && IsBlank(shortened.back())) shortened.pop_back();
    return {shortened, fmt::format("Nickname cut to {} bytes", Engine::MAX_NAME_LENGTH)};
}

std::string Nickname::Default(std::mt19937& random) {
    return fmt::format("Player {}", std::uniform_int_distribution<int>(1000, 9999)(random));
}

std::string Nickname::Load(Engine::Runtime& runtime) {
    Engine::SettingsStore& store = runtime.Static<Engine::StoreService>().Get();
    NicknameCheck stored = Check(store.GetString(STORE_KEY));
    if (stored.Accepted() && stored.reason.empty()) return stored.name;
    std::mt19937 random{std::random_device{}()};
    std::string name = Default(random);
    store.SetString(STORE_KEY, name);
    return name;
}

void Nickname::Store(Engine::Runtime& runtime, const std::string& name) {
    runtime.Static<Engine::StoreService>().Get().SetString(STORE_KEY, name);
}
