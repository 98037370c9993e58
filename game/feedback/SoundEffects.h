#pragma once
// What the game plays as sound effects on this participant's screen: thuds of hard contacts
// between figures and with hazards, a pop when a limb comes off, the ball's touch, the
// countdown's steps and closing line, the win and lose stingers and UI clicks. Game code asks
// for a sound during the frame; at the frame's end (the render phase) the frame's sounds are
// played through the runtime's audio backend: the hardest thuds of a pile-up only, one pop per
// figure, and each figure that lost a limb shakes the camera once. It also runs the mute key
// (M) and gives every limb of every figure its HitFeedback.
//
// Presentation only: nothing here changes physics or sends anything. A runtime without this
// system (bots, servers) plays nothing; the game's window runtime has one (GameApp).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime/Object.h"
#include "platform/runtime/Runtime.h"

class GameEnded;
class PlayerSpawned;

namespace Game::Feedback {

enum class Cue : uint8_t { BallTouch, CountdownStep, CountdownGo, Win, Lose, Click };

class SoundEffects final : public Engine::RuntimeSystem {
public:
    // The effects' names: the synthesised files (platform/audio/tools/SynthTracks.cpp).
    static constexpr const char* THUD = "Thud";
    static constexpr const char* POP = "Pop";
    static const char* CueName(Cue cue);
    static constexpr const char* CAMERA_SHAKE_KEY = "Feedback_CameraShake";

    explicit SoundEffects(Engine::Runtime& runtime);
    ~SoundEffects() override;

    // A contact of `impulse` N·s between two colliders (either side may report it; the pair
    // sounds once a frame).
    void Thud(float impulse, const void* colliderA, const void* colliderB);
    // A limb of `figure` came off (a figure losing several limbs at once pops once).
    void Pop(const void* figure);
    void Play(Cue cue);
    // The gain of a thud of `impulse`, 0 below the threshold.
    float ThudGain(float impulse) const;

    // Sounds started so far, for tests and tools.
    int PlayedCount() const { return m_played; }

    void OnRender() override;
    void OnSceneLoaded(int sceneHandle, const std::string& name) override;

private:
    struct Contact {
        float impulse;
        uintptr_t a, b;
    };
    struct Request {
        const char* name;
        float gain;
    };

    void OnGameEnded(const GameEnded& e);
    void OnPlayerSpawned(const PlayerSpawned& e);
    void OnButtonClicked();
    void Flush();
    void FlushThuds();
    void Shake();
    void Start(const char* name, float gain);

    Engine::Runtime& m_runtime;
    std::vector<Contact> m_contacts;    // this frame's thud candidates
    std::vector<const void*> m_popped;  // figures that popped this frame
    std::vector<Request> m_requests;    // this frame's other sounds
    bool m_ended = false;  // the scene's match has had its stinger
    int m_played = 0;
};

// Plays `cue` on the runtime's effects, if it has them (a bot's runtime has not).
void PlayCue(Engine::Runtime& runtime, Cue cue);

}  // namespace Game::Feedback
