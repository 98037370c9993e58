#include <gtest/gtest.h>

#include <string>

#include "game/player/GameSetupSettings.h"
#include "game/player/PlayerFightingModeSetuper.h"
#include "game/player/Puncher.h"
#include "tests/game/player/FigureKit.h"

using namespace FigureKit;
using Game::Scripts::AdditionalPlayerSetup::PlayerFightingModeSetuper;
using Game::Scripts::AdditionalPlayerSetup::Puncher;

namespace {

// A fist flies along y = 0 into a struck torso; a bystander part of the struck figure floats
// half a unit above the torso, touching nothing, so only a puncher's push can move it.
// The fist's figure is set up by its fighting step, as the template's is.
class PuncherTest : public OfflineScene {
protected:
    struct Scene {
        Player* fistFigure = nullptr;
        Player* struckFigure = nullptr;
        Rigidbody2D* fist = nullptr;
        Rigidbody2D* bystander = nullptr;
        EnterCounter* torsoContacts = nullptr;
    };

    // The struck torso and bystander belong to the fist's own figure or to a second one.
    Scene Build(bool struckIsOwn, Vec2 at) {
        Scene s;
        FigureBuilder own(*rt, "Fighter", at);
        GameObject& fist = own.Part("Fist", {-3, 0}, {0.2f, 0.2f});
        fist.AddComponent<Puncher>();
        auto& fighting = own.root->AddComponent<PlayerFightingModeSetuper>();
        fighting._punchingRbs.emplace_back(fist.GetComponent<Rigidbody2D>());
        s.fist = fist.GetComponent<Rigidbody2D>();
        if (struckIsOwn) AddStruckParts(own, s);
        s.fistFigure = &own.Finish();
        if (struckIsOwn) {
            s.struckFigure = s.fistFigure;
        } else {
            FigureBuilder other(*rt, "Target", at);
            AddStruckParts(other, s);
            s.struckFigure = &other.Finish();
        }
        fighting.Setup();
        return s;
    }

    // Sends the fist at the torso and steps until their contact has begun; the push, if any,
    // is applied in that step's contact callbacks.
    void Punch(Scene& s) {
        s.fist->SetVelocity({6, 0});
        for (int i = 0; i < 200 && s.torsoContacts->count == 0; ++i) Steps(1);
        ASSERT_GT(s.torsoContacts->count, 0) << "the fist reached the torso";
    }

private:
    static void AddStruckParts(FigureBuilder& f, Scene& s) {
        s.torsoContacts = &f.Part("Torso", {0, 0}, {0.4f, 0.4f}).AddComponent<EnterCounter>();
        s.bystander = f.Part("Bystander", {0, 0.5f}, {0.2f, 0.2f}).GetComponent<Rigidbody2D>();
    }
};

}  // namespace

TEST_F(PuncherTest, PushesTheBodiesOfAnotherFigureAwayButNeverItsOwnNorAnInvulnerableOneNorOnANonHost) {
    struct Case {
        const char* name;
        bool struckIsOwn;
        bool struckInvulnerable;
        bool host;
        bool pushes;
    };
    const Case cases[] = {
        {"another figure", false, false, true, true},
        {"its own figure", true, false, true, false},
        {"a figure in its invulnerability window", false, true, true, false},
        {"another figure, on a participant that is not the host", false, false, false, false},
    };
    const auto* settings = rt->Static<Assets>().LoadSettings<GameSetupSettings>("GameSetupSettings");
    ASSERT_NE(settings, nullptr);
    float x = 0;
    for (const Case& c : cases) {  // side by side, far apart; the non-host case comes last
        SCOPED_TRACE(c.name);
        Scene s = Build(c.struckIsOwn, {x += 20, 0});
        if (c.struckInvulnerable) {
            s.struckFigure->Init(*settings);
            s.struckFigure->TakeDamage();
        }
        // Online and in no room: this participant is not the host.
        if (!c.host) rt->Static<RoomClient>().SetOfflineMode(false);
        ASSERT_EQ(rt->Static<RoomClient>().IsMasterClient(), c.host);

        Punch(s);
        Vec2 v = s.bystander->GetVelocity();
        if (c.pushes) {
            EXPECT_GT(v.y, 1) << "pushed up, away from the contact below it";
            EXPECT_GT(v.Length(), 1);
        } else {
            EXPECT_EQ(v, Vec2{}) << "the bystander stays still";
        }
    }
}
