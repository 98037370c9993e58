/*
 * Loads scenes by name, either through the room client or on this participant's own runtime with
 * an optional callback.
 */
#include "game/lobby/ScenesManager.h"

#include <memory>

#include "platform/net/RoomClient.h"

void ScenesManager::LoadSceneForRoom(const std::string& sceneName) {
    GetRuntime().Static<Engine::RoomClient>().LoadLevel(sceneName);
}

void ScenesManager::LoadScene(const std::string& sceneName, std::function<void()> onFinished) {
    Engine::Runtime& runtime = GetRuntime();
    // Registered before the load begins, so its completion cannot be missed. The id is shared
    // because it is known only after the listener has been built.
    if (onFinished) {
        // One-shot: the listener removes itself after the first load completes.
        auto id = std::make_shared<int>(0);
        *id = runtime.AddSceneLoadedListener([&runtime, id, done = std::move(onFinished)](const Engine::Scene&) {
            runtime.RemoveSceneLoadedListener(*id);
            done();
        });
    }
    runtime.LoadScene(sceneName);
}
