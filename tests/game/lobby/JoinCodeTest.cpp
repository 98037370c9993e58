// Join codes and nicknames as text: what reads back as the same code, what is refused.

#include <gtest/gtest.h>

#include <set>

#include "game/lobby/JoinCode.h"
#include "game/lobby/Nickname.h"

namespace {

TEST(JoinCode, EveryWayOfTypingACodeReadsBackAsTheSameRoom) {
    struct Case {
        const char* typed;
        std::optional<std::string> room;
    } cases[] = {
        {"K7PQ-2MXD", "K7PQ2MXD"},   {"K7PQ2MXD", "K7PQ2MXD"},    {"k7pq-2mxd", "K7PQ2MXD"},
        {" k7Pq 2mXd ", "K7PQ2MXD"}, {"K-7-P-Q-2-M-X-D", "K7PQ2MXD"},
        {"", std::nullopt},          {"K7PQ-2MX", std::nullopt},  {"K7PQ-2MXDA", std::nullopt},
        {"K7PQ-2MX0", std::nullopt}, {"K7PQ-2MXO", std::nullopt}, {"K7PQ-2MX1", std::nullopt},
        {"K7PQ-2MXI", std::nullopt}, {"K7PQ_2MXD", std::nullopt}, {"K7PQ-2MX\xC3\x89", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(JoinCode::Normalise(c.typed), c.room) << '"' << c.typed << '"';
    EXPECT_EQ(JoinCode::Format("K7PQ2MXD"), "K7PQ-2MXD");
}

// 32 symbols of 5 bits each; every generated code is a code, shown and typed back to itself.
TEST(JoinCode, GeneratedCodesUseTheWholeAlphabetAndRoundTrip) {
    std::mt19937_64 random(7);
    std::set<char> seen;
    std::set<std::string> codes;
    for (int i = 0; i < 2000; ++i) {
        std::string code = JoinCode::Generate(random);
        ASSERT_EQ(code.size(), JoinCode::LENGTH);
        ASSERT_EQ(JoinCode::Normalise(JoinCode::Format(code)), code);
        seen.insert(code.begin(), code.end());
        codes.insert(code);
    }
    EXPECT_EQ(seen.size(), JoinCode::ALPHABET.size());
    EXPECT_EQ(codes.size(), 2000u);
    EXPECT_NE(JoinCode::Generate(), JoinCode::Generate());
}

TEST(Nickname, TypedNamesAreTrimmedRefusedOrCut) {
    std::string long64 = std::string(63, 'a') + "\xC3\xA9";  // 65 bytes: the last character does not fit
    struct Case {
        const char* name;
        std::string typed;
        std::string used;
        bool withReason;
    } cases[] = {
        {"plain", "Mika", "Mika", false},
        {"blanks around", "  Mika \t", "Mika", false},
        {"inner blank kept", "Mika Jo", "Mika Jo", false},
        {"non-ASCII", "J\xC3\xBCrgen", "J\xC3\xBCrgen", false},
        {"empty", "", "", true},
        {"only blanks", " \t ", "", true},
        {"control character", "Mi\x07ka", "", true},
        {"delete character", "Mi\x7Fka", "", true},
        {"broken sequence", "Mi\xC3ka", "", true},
        {"overlong form", "\xC0\xAF", "", true},
        {"surrogate", "\xED\xA0\x80", "", true},
        {"64 bytes", std::string(64, 'b'), std::string(64, 'b'), false},
        {"65 bytes", std::string(65, 'b'), std::string(64, 'b'), true},
        {"cut before a character", long64, std::string(63, 'a'), true},
    };
    for (const Case& c : cases) {
        NicknameCheck check = Nickname::Check(c.typed);
        EXPECT_EQ(check.name, c.used) << c.name;
        EXPECT_EQ(!check.reason.empty(), c.withReason) << c.name << ": " << check.reason;
    }
    std::mt19937 random(3);
    for (int i = 0; i < 50; ++i) {
        std::string name = Nickname::Default(random);
        EXPECT_TRUE(Nickname::Check(name).Accepted() && Nickname::Check(name).reason.empty()) << name;
        EXPECT_EQ(name.size(), 11u) << name;
    }
}

}  // namespace
