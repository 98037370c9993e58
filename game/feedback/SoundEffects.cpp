#include "game/feedback/SoundEffects.h"

#include <algorithm>

#include "game/core/GameEvents.h"
#include "game/feedback/AudioVolumes.h"
#include "game/feedback/FeedbackSettings.h"
#include "game/feedback/HitFeedback.h"
#include "game/player/Limb.h"
#include "game/player/Player.h"
#include "modules/event_manager/EventManager.h"
#include "platform/audio/AudioBackend.h"
#include "platform/camera/CameraRig.h"
#include "platform/input/Input.h"
#include "platform/runtime/EventLog.h"
#include "platform/store/StoreService.h"
#include "platform/ui/UiSystem.h"

namespace Game::Feedback {

using QEventManager::EventManager;

const char* SoundEffects::CueName(Cue cue) {
    switch (cue) {
        case Cue::BallTouch: return "BallTouch";
        case Cue::CountdownStep: return "CountdownStep";
        case Cue::CountdownGo: return "CountdownGo";
        case Cue::Win: return "Win";
        case Cue::Lose: return "Lose";
        case Cue::Click: return "Click";
    }
    return "Click";
}

SoundEffects::SoundEffects(Engine::Runtime& runtime) : RuntimeSystem(Engine::SystemSlot::Render), m_runtime(runtime) {
    Engine::Runtime::Scope scope(runtime);
    EventManager& bus = runtime.Static<EventManager>();
    bus.AddListener(EventManager::Delegate<&SoundEffects::OnGameEnded>(this));
    bus.AddListener(EventManager::Delegate<&SoundEffects::OnPlayerSpawned>(this));
    runtime.Static<Engine::UiSystem>().ButtonClicked.Add<&SoundEffects::OnButtonClicked>(this);
    runtime.Static<AudioVolumes>().Apply();
}

SoundEffects::~SoundEffects() {
    // The bus may be gone already when the runtime ends; while it lives, it must not call here.
    if (auto* bus = m_runtime.FindStatic<EventManager>()) {
        bus->RemoveListener(EventManager::Delegate<&SoundEffects::OnGameEnded>(this));
        bus->RemoveListener(EventManager::Delegate<&SoundEffects::OnPlayerSpawned>(this));
    }
    if (auto* ui = m_runtime.FindStatic<Engine::UiSystem>()) ui->ButtonClicked.Remove<&SoundEffects::OnButtonClicked>(this);
}

float SoundEffects::ThudGain(float impulse) const {
    const SoundEffectSettings& s = SoundEffectSettings::Instance();
    if (impulse < s.ThudMinImpulse) return 0;
    float span = s.ThudFullImpulse - s.ThudMinImpulse;
    float k = span > 0 ? std::min(1.0f, (impulse - s.ThudMinImpulse) / span) : 1.0f;
    return s.ThudMinGain + (1 - s.ThudMinGain) * k;
}

void SoundEffects::Thud(float impulse, const void* colliderA, const void* colliderB) {
    auto a = reinterpret_cast<uintptr_t>(colliderA), b = reinterpret_cast<uintptr_t>(colliderB);
    if (a > b) std::swap(a, b);
    for (Contact& c : m_contacts) {
        if (c.a == a && c.b == b) {
            c.impulse = std::max(c.impulse, impulse);
            return;
        }
    }
    m_contacts.push_back({impulse, a, b});
}

void SoundEffects::Pop(const void* figure) {
    if (std::find(m_popped.begin(), m_popped.end(), figure) == m_popped.end()) m_popped.push_back(figure);
}

void SoundEffects::Play(Cue cue) {
    const SoundEffectSettings& s = SoundEffectSettings::Instance();
    float gain = 0;
    switch (cue) {
        case Cue::BallTouch: gain = s.BallTouchGain; break;
        case Cue::CountdownStep: gain = s.CountdownStepGain; break;
        case Cue::CountdownGo: gain = s.CountdownGoGain; break;
        case Cue::Win: gain = s.WinGain; break;
        case Cue::Lose: gain = s.LoseGain; break;
        case Cue::Click: gain = s.ClickGain; break;
    }
    // The same cue twice in a frame (two touch calls arriving together) sounds once.
    const char* name = CueName(cue);
    for (const Request& r : m_requests)
        if (r.name == name) return;
    m_requests.push_back({name, gain});
}

void SoundEffects::OnSceneLoaded(int, const std::string&) { m_ended = false; }

void SoundEffects::OnRender() {
    if (m_runtime.Static<Engine::Input>().GetKeyDown(Engine::Key::M)) m_runtime.Static<AudioVolumes>().ToggleMute();
    Flush();
}

void SoundEffects::Flush() {
    FlushThuds();
    if (!m_popped.empty()) {
        const SoundEffectSettings& s = SoundEffectSettings::Instance();
        for (size_t i = 0; i < m_popped.size(); ++i) Start(POP, s.PopGain);
        Shake();
        m_popped.clear();
    }
    for (const Request& r : m_requests) Start(r.name, r.gain);
    m_requests.clear();
}

// The hardest contacts first; a pile-up plays MaxThudsPerFrame of them at most, and their
// gains together stay under MaxThudGainPerFrame.
void SoundEffects::FlushThuds() {
    if (m_contacts.empty()) return;
    const SoundEffectSettings& s = SoundEffectSettings::Instance();
    std::sort(m_contacts.begin(), m_contacts.end(), [](const Contact& x, const Contact& y) { return x.impulse > y.impulse; });
    float budget = s.MaxThudGainPerFrame;
    int started = 0;
    for (const Contact& c : m_contacts) {
        float gain = std::min(ThudGain(c.impulse), budget);
        if (started >= s.MaxThudsPerFrame || gain <= 0) break;
        Start(THUD, gain);
        budget -= gain;
        ++started;
    }
    m_contacts.clear();
}

void SoundEffects::Shake() {
    const HitFeedbackSettings& s = HitFeedbackSettings::Instance();
    if (!s.CameraShake || m_runtime.Static<Engine::StoreService>().Get().GetInt(CAMERA_SHAKE_KEY, 1) == 0) return;
    if (Engine::CameraRig* rig = m_runtime.FindObjectOfType<Engine::CameraRig>())
        rig->Shake(s.ShakeAmplitude, s.ShakeSeconds, s.ShakeFrequency);
}

void SoundEffects::Start(const char* name, float gain) {
    Engine::AudioBackend& backend = m_runtime.Static<Engine::AudioService>().Backend();
    backend.PlayEffect(name, gain);
    ++m_played;
    // Where in the device's output the sound begins, for tools that read a recording of it.
    if (backend.HasDevice())
        if (Engine::EventLog* log = m_runtime.FindStatic<Engine::EventLog>(); log && log->IsOpen())
            log->Emit("sound_played", {{"effect", name}, {"gain", gain}, {"frame", backend.FramesPlayed()},
                                       {"rate", backend.SampleRate()}});
}

void SoundEffects::OnGameEnded(const GameEnded& e) {
    if (m_ended) return;    // a second word of the same end (a call that arrives twice)
    m_ended = true;
    Play(e.player && e.player->IsMine() ? Cue::Win : Cue::Lose);
}

void SoundEffects::OnPlayerSpawned(const PlayerSpawned& e) {
    if (!e.player) return;
    for (Limb* limb : e.player->GetGameObject().GetComponentsInChildren<Limb>(true))
        if (!limb->GetComponent<HitFeedback>()) limb->GetGameObject().AddComponent<HitFeedback>();
}

void SoundEffects::OnButtonClicked() { Play(Cue::Click); }

void PlayCue(Engine::Runtime& runtime, Cue cue) {
    if (SoundEffects* effects = runtime.FindStatic<SoundEffects>()) effects->Play(cue);
}

}  // namespace Game::Feedback
