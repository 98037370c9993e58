#pragma once
// Plays one track on an object, looping, through the runtime's audio backend: the track
// (`clip`), whether it plays, play and stop. Changing the track does not start it.

#include "platform/assets/FieldVisitor.h"
#include "platform/audio/AudioClip.h"
#include "platform/runtime/Component.h"

namespace Engine {

class AudioBackend;

class AudioPlayer final : public Behaviour {
public:
    const AudioClip& GetClip() const { return m_clip; }
    // A new track while playing replaces the sound at once.
    void SetClip(const AudioClip& clip);
    bool IsPlaying() const;
    void Play();
    void Stop();

    void VisitFields(FieldVisitor& v) {
        v.Field("clip", m_clip);
        v.Field("playOnAwake", m_playOnAwake);
    }
    void Awake() override;
    void OnDestroy() override;

private:
    AudioBackend& Backend() const;

    AudioClip m_clip;
    bool m_playOnAwake = false;
    int m_channel = -1;
};

// The audio component types for scenes and templates.
class ComponentRegistry;
void RegisterAudioTypes(ComponentRegistry& registry);

}  // namespace Engine
