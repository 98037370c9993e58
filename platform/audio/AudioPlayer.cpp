/*
 * Draws a channel number from the runtime's shared AudioService and forwards playing, stopping and
 * clip changes to whichever backend is installed at the time of the call. A channel of -1 means
 * none was drawn yet; stopping and status queries then skip the backend.
 */
#include "platform/audio/AudioPlayer.h"

#include "platform/assets/ComponentRegistry.h"
#include "platform/audio/AudioBackend.h"
#include "platform/runtime/Runtime.h"

namespace Engine {

AudioBackend& AudioPlayer::Backend() const { return GetRuntime().Static<AudioService>().Backend(); }

void AudioPlayer::Awake() {
    m_channel = GetRuntime().Static<AudioService>().NextChannel();
    if (m_playOnAwake && m_clip.IsSet()) Play();
}

void AudioPlayer::OnDestroy() {
    if (m_channel >= 0) Backend().Stop(m_channel);
}

void AudioPlayer::SetClip(const AudioClip& clip) {
    // Setting the same clip again must not restart a playing track.
    if (clip == m_clip) return;
    m_clip = clip;
    if (m_channel < 0 || !Backend().IsPlaying(m_channel)) return;
    // Clearing the clip during playback stops the sound.
    if (m_clip.IsSet()) Backend().Play(m_channel, m_clip);
    else Backend().Stop(m_channel);
}

bool AudioPlayer::IsPlaying() const { return m_channel >= 0 && Backend().IsPlaying(m_channel); }

void AudioPlayer::Play() {
    if (m_channel < 0) m_channel = GetRuntime().Static<AudioService>().NextChannel();
    if (m_clip.IsSet()) Backend().Play(m_channel, m_clip);
}

void AudioPlayer::Stop() {
    if (m_channel >= 0) Backend().Stop(m_channel);
}

void RegisterAudioTypes(ComponentRegistry& registry) { registry.Register<AudioPlayer>("AudioPlayer"); }

}  // namespace Engine
