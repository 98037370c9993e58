// The scene loader and the music player.

#include "LobbyLockstep.h"

#include "platform/audio/AudioBackend.h"

namespace LobbyTest {
namespace {

class ScenesAndMusicTest : public LobbyLockstep {
protected:
    // Instance() finds the manager of whichever runtime is current, so the lookup needs p's scope.
    // That scope ends on return, and callers open their own before they call into the manager.
    SoundManager& Sound(Participant& p) {
        Engine::Runtime::Scope scope(p.Rt());
        return *SoundManager::Instance();
    }
};

TEST_F(ScenesAndMusicTest, TheFirstPairOfASceneWins) {
    Participant& a = Boot("a");
    SoundManager& sound = Sound(a);
    // One pair goes in front of the shipped list and the other behind it, so a search from either
    // end finds an Arena pair, but only the first may win.
    sound.BackgroundMusic.insert(sound.BackgroundMusic.begin(), {"Arena", Engine::AudioClip{"First"}});
    sound.BackgroundMusic.push_back({"Arena", Engine::AudioClip{"Second"}});
    Engine::Runtime::Scope scope(a.Rt());
    sound.OnSoundChangeForScene("Arena");
    EXPECT_EQ(a.Music().GetClip().name, "First");
    EXPECT_TRUE(a.Music().IsPlaying());
}

TEST_F(ScenesAndMusicTest, ABrokenOrMissingPairWarnsAndTheMusicGoesOn) {
    Participant& a = Boot("a");
    SoundManager& sound = Sound(a);
    // A pair with exactly this blank name exists, yet asking for it must still warn. The Silent
    // pair below has a usable name but an empty clip.
    sound.BackgroundMusic.insert(sound.BackgroundMusic.begin(), {"   ", Engine::AudioClip{"Blank"}});
    sound.BackgroundMusic.push_back({"Silent", Engine::AudioClip{}});
    struct Case {
        const char* scene;
    } cases[] = {{"   "}, {"Silent"}, {"NoSuchScene"}, {"menu"}};  // names match exactly, case included
    Engine::Runtime::Scope scope(a.Rt());
    for (auto& c : cases) {
        // Captured lines are cleared for each case, otherwise the warning of the first one would
        // satisfy all the others.
        a.Rt().Log().ClearCaptured();
        sound.OnSoundChangeForScene(c.scene);
        EXPECT_TRUE(a.Logged("Setup sound manager properly!")) << c.scene;
        EXPECT_EQ(a.Music().GetClip().name, "Menu") << c.scene;
        EXPECT_TRUE(a.Music().IsPlaying()) << c.scene;
    }
}

TEST_F(ScenesAndMusicTest, AStoppedPlayerStartsWithTheNewTrack) {
    Participant& a = Boot("a");
    Engine::Runtime::Scope scope(a.Rt());
    a.Music().Stop();
    ASSERT_FALSE(a.Music().IsPlaying());
    // Sound opens and closes a scope of its own inside the outer one, so a's runtime must be
    // current again when the inner scope ends.
    Sound(a).OnSoundChangeForScene("Pvp");
    EXPECT_TRUE(a.Music().IsPlaying());
    EXPECT_EQ(a.Music().GetClip().name, "Match");
}

TEST_F(ScenesAndMusicTest, EveryParticipantPlaysTheTrackOfTheSceneItLoaded) {
    // The host loads the match for the room; the others follow it there and must switch too.
    Participant& host = Boot("host");
    Participant& second = Boot("second");
    Participant& third = Boot("third");
    for (Participant* p : {&host, &second, &third}) {
        Choose(*p, NetworkManager::GameMode::BATTLEROYALE);
        Frames(6);
    }
    {
        Engine::Runtime::Scope scope(host.Rt());
        host.Network().StartGameWithCurrentMode();
    }
    Frames(8);
    for (Participant* p : {&host, &second, &third}) {
        ASSERT_EQ(p->Scene(), "BattleRoyale") << p->Rt().ParticipantName();
        EXPECT_EQ(p->Music().GetClip().name, "Match") << p->Rt().ParticipantName();
        EXPECT_TRUE(p->Music().IsPlaying()) << p->Rt().ParticipantName();
    }
    // One departure sends the whole room back, so the two who did not leave by themselves must
    // change their music as well.
    third.Client().LeaveRoom();
    Frames(12);
    for (Participant* p : {&host, &second, &third}) {
        ASSERT_EQ(p->Scene(), "Menu") << p->Rt().ParticipantName();
        EXPECT_EQ(p->Music().GetClip().name, "Menu") << p->Rt().ParticipantName();
    }
    // The boot scene has no track of its own: nothing to warn about on the way in.
    EXPECT_FALSE(host.Logged("Setup sound manager properly!"));
}

TEST_F(ScenesAndMusicTest, LoadSceneCallsBackOnceTheSceneIsThere) {
    Participant& a = Boot("a");
    int finished = 0;
    std::string sceneAtCallback;
    {
        Engine::Runtime::Scope scope(a.Rt());
        // The callback captures locals by reference and must have run before the test ends. The
        // count of 0 after the call shows that loading is deferred to a later frame.
        ScenesManager::Instance()->LoadScene("Loading", [&] {
            ++finished;
            sceneAtCallback = a.Scene();
        });
    }
    EXPECT_EQ(finished, 0);
    Frames(2);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(sceneAtCallback, "Loading");
    {
        Engine::Runtime::Scope scope(a.Rt());
        // A null callback is allowed. Had the manager kept the previous one, this second load
        // would raise the count to 2.
        ScenesManager::Instance()->LoadScene("Menu", nullptr);
    }
    Frames(2);
    EXPECT_EQ(finished, 1);  // once only
    EXPECT_EQ(a.Scene(), "Menu");
}

TEST_F(ScenesAndMusicTest, LoadSceneForRoomOutsideARoomLoadsForThisParticipantAlone) {
    Participant& a = Boot("a");
    Participant& b = Boot("b");
    {
        Engine::Runtime::Scope scope(a.Rt());
        // Both participants are connected to the same server, but a is in no room, so the load
        // must not spread to b.
        ScenesManager::Instance()->LoadSceneForRoom("Loading");
    }
    Frames(3);
    EXPECT_EQ(a.Scene(), "Loading");
    EXPECT_EQ(b.Scene(), "Menu");
}

}  // namespace
}  // namespace LobbyTest
