#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/MixerEffects.h"
#include "platform/audio/MixerMusic.h"
#include "tests/support/Harness.h"

using namespace Engine;

namespace {

// A WAV file's format and length, read from its header.
struct WavInfo {
    bool ok = false;
    int channels = 0, rate = 0, bits = 0;
    double seconds = 0;
};

// Expects the plain 44-byte layout, with the format fields first and the data size at offset 40. A
// missing or short file, or wrong tags, returns with ok still false, so callers check ok before
// using the numbers.
WavInfo ReadWav(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    char header[44] = {};
    WavInfo info;
    if (!in.read(header, 44) || std::string(header, 4) != "RIFF" || std::string(header + 8, 4) != "WAVE") return info;
    // WAV numbers are little-endian: bytes 0x22 0x56 give 0x5622 = 22050. Without the uint8_t
    // cast, a byte above 0x7f could be sign-extended and set all the upper bits.
    auto u16 = [&](int at) { return int(uint8_t(header[at])) | int(uint8_t(header[at + 1])) << 8; };
    auto u32 = [&](int at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    info.channels = u16(22);
    info.rate = int(u32(24));
    info.bits = u16(34);
    // Data bytes divided by bytes per second: 22050 * 1 * 16 / 8 = 44100, so 20 seconds take
    // 882000 bytes.
    info.seconds = info.rate > 0 ? double(u32(40)) / (info.rate * info.channels * info.bits / 8) : 0;
    info.ok = true;
    return info;
}

struct MusicFixture : ::testing::Test {
    // Runs after rt is constructed but before the test body first asks for MixerMusic.
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    Testing::TestRuntime rt;
};

}  // namespace

TEST(Tracks, BothLoopsAreBuiltAsWavFiles) {
    for (const char* name : {"Menu", "Match"}) {
        SCOPED_TRACE(name);
        WavInfo info = ReadWav(std::filesystem::path(KNOCKOFF_BINARY_DIR) / "audio" / (std::string(name) + ".wav"));
        ASSERT_TRUE(info.ok);
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(info.rate, 22050);
        EXPECT_EQ(info.bits, 16);
        EXPECT_GT(info.seconds, 20);
    }
}

// The effects are short and start at once: a thud heard late or a click that rings would
// blur the hits they mark.
TEST(Tracks, EveryEffectIsAShortWavFile) {
    struct Case {
        const char* name;
        double maxSeconds;
    } cases[] = {{"Thud", 0.3},          {"Pop", 0.2},         {"BallTouch", 0.2}, {"CountdownStep", 0.2},
                 {"CountdownGo", 0.8},   {"Win", 1.5},         {"Lose", 1.5},      {"Click", 0.05}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WavInfo info = ReadWav(std::filesystem::path(KNOCKOFF_BINARY_DIR) / "audio" / (std::string(c.name) + ".wav"));
        ASSERT_TRUE(info.ok);
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(info.rate, 22050);
        EXPECT_GT(info.seconds, 0.01);
        EXPECT_LE(info.seconds, c.maxSeconds);
    }
}

TEST_F(MusicFixture, EffectsPlayBesideTheMusicAndBadNamesAreRefusedOnce) {
    MixerEffects& effects = rt->Static<MixerEffects>();
    ASSERT_TRUE(effects.HasDevice());
    EXPECT_GT(effects.SampleRate(), 0);
    ASSERT_TRUE(rt->Static<MixerMusic>().Play("Menu"));
    for (const char* name : {"Thud", "Pop", "Click", "Thud"}) EXPECT_TRUE(effects.Play(name, 0.5f)) << name;
    EXPECT_TRUE(rt->Static<MixerMusic>().IsPlaying()) << "effects do not take the music's stream";
    // More at once than there are channels: the oldest give way, none is refused.
    for (int i = 0; i < MixerEffects::CHANNELS + 4; ++i) EXPECT_TRUE(effects.Play("Win", 1));

    EXPECT_FALSE(effects.Play("../Menu", 1));
    EXPECT_FALSE(effects.Play("../Menu", 1));
    EXPECT_FALSE(effects.Play("NoSuchEffect", 1));
    EXPECT_FALSE(effects.Play("NoSuchEffect", 1));
    int refusals = 0, unreadable = 0;
    for (const LogEntry& entry : rt.Log().Captured()) {
        refusals += entry.text.find("'../Menu' is not a track name") != std::string::npos;
        unreadable += entry.text.find("'NoSuchEffect' could not be read") != std::string::npos;
    }
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(unreadable, 1);
}

TEST_F(MusicFixture, TheMixerBackendSetsBothVolumesAndPlaysEffects) {
    MixerAudioBackend backend(rt->Static<MixerMusic>(), rt->Static<MixerEffects>());
    EXPECT_TRUE(backend.HasDevice());
    backend.SetEffectsVolume(0.25f);
    EXPECT_FLOAT_EQ(rt->Static<MixerEffects>().Volume(), 0.25f);
    backend.SetEffectsVolume(7);
    EXPECT_FLOAT_EQ(rt->Static<MixerEffects>().Volume(), 1) << "clamped";
    backend.SetMusicVolume(0);
    backend.PlayEffect("Pop", 1);
    EXPECT_FALSE(rt.LogContains("Sound effect"));
}

TEST_F(MusicFixture, PlaysSwitchesAndStopsTracks) {
    MixerMusic& music = rt->Static<MixerMusic>();
    ASSERT_TRUE(music.HasDevice()) << "the dummy audio driver gives a device";
    EXPECT_FALSE(music.IsPlaying());
    ASSERT_TRUE(music.Play("Menu"));
    EXPECT_TRUE(music.IsPlaying());
    EXPECT_EQ(music.CurrentTrack(), "Menu");
    ASSERT_TRUE(music.Play("Match"));
    EXPECT_EQ(music.CurrentTrack(), "Match");
    EXPECT_TRUE(music.IsPlaying());
    music.Stop();
    EXPECT_FALSE(music.IsPlaying());
    EXPECT_EQ(FindMixerMusic(*rt), &music);
}

TEST_F(MusicFixture, BadNamesAndMissingTracksKeepWhatPlays) {
    MixerMusic& music = rt->Static<MixerMusic>();
    ASSERT_TRUE(music.Play("Menu"));
    for (const char* bad : {"../../etc/passwd", "", "Menu.wav", "sub/Menu"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(music.Play(bad));
    }
    EXPECT_TRUE(rt.LogContains("is not a track name"));
    // A well-formed name with no track behind it fails with a different log text from the bad
    // names above, and "Menu" must still be playing afterwards.
    EXPECT_FALSE(music.Play("Silence"));
    EXPECT_TRUE(rt.LogContains("not found"));
    EXPECT_EQ(music.CurrentTrack(), "Menu");
    EXPECT_TRUE(music.IsPlaying());
}

TEST(MixerMusicWithoutDevice, StaysSilentButKeepsItsState) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Testing::TestRuntime rt;
    MixerMusic& music = rt->Static<MixerMusic>();
    EXPECT_FALSE(music.HasDevice());
    EXPECT_TRUE(rt.LogContains("music is silent"));
    EXPECT_TRUE(music.Play("Menu"));
    EXPECT_TRUE(music.IsPlaying());
    music.Stop();
    EXPECT_FALSE(music.IsPlaying());
    MixerEffects& effects = rt->Static<MixerEffects>();
    EXPECT_FALSE(effects.HasDevice());
    EXPECT_TRUE(effects.Play("Thud", 1)) << "silent, but a good name";
    EXPECT_FALSE(effects.Play("../Thud", 1));
    EXPECT_EQ(effects.FramesMixed(), 0);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// SDL's ALSA driver on a machine without a sound card: what the ALSA library says about the
// missing card reaches the log at debug instead of standard error.
TEST(MixerMusicWithoutDevice, AlsaComplaintsGoToTheLogAtDebug) {
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    Testing::TestRuntime rt;
    Runtime::Scope scope(*rt);
    testing::internal::CaptureStderr();
    bool device = rt->Static<MixerMusic>().HasDevice();
    // The capture ends and the driver is restored before the skip below, because GTEST_SKIP
    // returns from the test at once.
    std::string printed = testing::internal::GetCapturedStderr();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (device) GTEST_SKIP() << "this machine has a sound card";
    EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
    for (const LogEntry& entry : rt.Log().Captured()) {
        if (entry.text.starts_with("ALSA:")) {
            EXPECT_EQ(entry.level, LogLevel::Debug) << entry.text;
        }
    }
    EXPECT_TRUE(rt.LogContains("music is silent"));
}
