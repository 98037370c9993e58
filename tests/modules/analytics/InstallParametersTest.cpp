// Install parameters: the two snapshots and their user properties, conversion data (stored or
// simulated), network names, the stored shape, and the send gate's states.

#include <gtest/gtest.h>

#include "modules/analytics/InstallParameters.h"
#include "modules/analytics/core/UserDataLoader.h"
#include "tests/modules/analytics/AnalyticsTestSupport.h"

namespace AnalyticsTesting {
namespace {

using Engine::Attribution;
using Engine::LogLevel;
using Simplifier = InstallParameters::FromAdjust::NetworkNameSimplifier;

// The fixture tests load the record from the runtime's store, feed it attributions built here, and
// read the outcome in two ways: the dictionary that Populate fills, and the JSON text saved under
// STORE_KEY. A second Load on the same store stands for the next program start, so what it shows
// is what was saved, not what was in memory. The tag given here goes into each text except the
// network and the cost texts, so an expected value such as adid-a tells which attribution a
// snapshot kept. Property counts are sums: 8 for a snapshot without cost, 11 with cost, and 5 for
// the simulated conversion keys.
Attribution MakeAttribution(std::string tag, std::optional<double> cost = std::nullopt,
                            std::optional<std::string> network = "Instagram Installs") {
    Attribution a;
    a.adid = "adid-" + tag;
    a.network = std::move(network);
    a.adgroup = "group-" + tag;
    a.campaign = "campaign-" + tag;
    a.creative = "creative-" + tag;
    a.clickLabel = "label-" + tag;
    a.trackerName = "tracker-" + tag;
    a.trackerToken = "token-" + tag;
    // The three cost fields are set together or stay absent together. That is the difference
    // between a snapshot of 8 properties and one of 11.
    if (cost) {
        a.costType = "CPI";
        a.costAmount = cost;
        a.costCurrency = "EUR";
    }
    return a;
}

struct InstallFixture : ::testing::Test {
    Testing::TestRuntime rt;
    // Members are built in declaration order and destroyed in reverse, so the scope needs the
    // runtime above it, and ends before that runtime does.
    Engine::Runtime::Scope scope{*rt};
    Engine::SettingsStore& store = rt->Static<Engine::StoreService>().Get();

    // Each call builds a separate object from the stored text. State that is kept in memory, such
    // as a timeout, is therefore gone in the next one.
    std::shared_ptr<InstallParameters> Load() { return UserDataLoader::Load<InstallParameters>(InstallParameters::STORE_KEY); }
    // Populate adds to the dictionary it is given. Starting from an empty one makes the counts
    // below those of this record alone.
    static ValueDictionary Properties(InstallParameters& p) {
        ValueDictionary d;
        p.Populate(d);
        return d;
    }
};

TEST_F(InstallFixture, WaitingRecordAddsNothingAndTimeoutOpensTheGateWithoutProperties) {
    auto p = Load();
    EXPECT_FALSE(p->haveBeenReceived());
    EXPECT_FALSE(p->canBeSent());
    EXPECT_FALSE(p->waitUntilCanBeSent().IsCompleted());
    EXPECT_TRUE(Properties(*p).Empty());
    // Taken after Load, so anything that loading itself writes is already in the text and the
    // comparison below concerns the timeout alone.
    std::string before = store.GetString(InstallParameters::STORE_KEY);
    p->Timeout();
    EXPECT_TRUE(p->canBeSent());
    EXPECT_TRUE(p->waitUntilCanBeSent().IsCompletedSuccessfully());
    EXPECT_FALSE(p->haveBeenReceived());
    EXPECT_TRUE(Properties(*p).Empty());
    EXPECT_EQ(store.GetString(InstallParameters::STORE_KEY), before);  // nothing saved
    p->Timeout();  // a second time changes nothing

    // Timed out does not persist: the next start waits again.
    auto next = Load();
    EXPECT_FALSE(next->canBeSent());
}

// One attribution gives 8 init keys, 8 act keys and 5 simulated ones, 21 in all.
TEST_F(InstallFixture, FirstAttributionFillsBothSnapshotsAndSimulatedConversionKeys) {
    auto p = Load();
    p->UpdateWithAdjustAttribution(MakeAttribution("a"));
    EXPECT_TRUE(p->haveBeenReceived());
    EXPECT_TRUE(p->canBeSent());
    ValueDictionary d = Properties(*p);
    std::vector<std::string> keys;
    // Keys are gathered in iteration order and compared as a list, so this also fixes the order:
    // init snapshot, act snapshot, conversion keys.
    for (const auto& e : d) keys.push_back(e.key);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "adjust_adid_init", "adjust_network_init", "adjust_adgroup_init", "adjust_campaign_init",
                        "adjust_creative_init", "adjust_clickLabel_init", "adjust_trackerName_init",
                        "adjust_trackerToken_init", "adjust_adid_act", "adjust_network_act", "adjust_adgroup_act",
                        "adjust_campaign_act", "adjust_creative_act", "adjust_clickLabel_act", "adjust_trackerName_act",
                        "adjust_trackerToken_act", "media_source", "campaign", "af_siteid", "adset", "af_ad"}));
    EXPECT_TRUE(HasEntry(d, "adjust_network_init", AnyValue("Instagram Installs")));
    // The simulated media source is the simplified network name, while adjust_network_init above
    // keeps the name as it was received.
    EXPECT_TRUE(HasEntry(d, "media_source", AnyValue("Facebook Ads")));
    EXPECT_TRUE(HasEntry(d, "campaign", AnyValue("campaign-a")));
    // The ad group serves two simulated keys, af_siteid here and adset below.
    EXPECT_TRUE(HasEntry(d, "af_siteid", AnyValue("group-a")));
    EXPECT_TRUE(HasEntry(d, "adset", AnyValue("group-a")));
    EXPECT_TRUE(HasEntry(d, "af_ad", AnyValue("creative-a")));
}

TEST_F(InstallFixture, LaterAttributionsReplaceOnlyTheLatestSnapshotAlsoAfterARestart) {
    auto p = Load();
    p->UpdateWithAdjustAttribution(MakeAttribution("a"));
    p->UpdateWithAdjustAttribution(MakeAttribution("b", 1.5));
    ValueDictionary d = Properties(*p);
    // The init snapshot has no cost (8), the act snapshot has one (11), and 5 keys are simulated:
    // 24.
    EXPECT_EQ(d.Count(), 8u + 11u + 5u);
    EXPECT_TRUE(HasEntry(d, "adjust_adid_init", AnyValue("adid-a")));
    EXPECT_TRUE(HasEntry(d, "adjust_adid_act", AnyValue("adid-b")));
    EXPECT_TRUE(HasEntry(d, "adjust_costAmount_act", AnyValue(1.5)));
    EXPECT_TRUE(HasEntry(d, "adjust_costType_act", AnyValue("CPI")));
    EXPECT_FALSE(d.Contains("adjust_costAmount_init"));  // the first had no cost
    EXPECT_TRUE(HasEntry(d, "campaign", AnyValue("campaign-a")));  // simulated from the first

    auto restarted = Load();
    EXPECT_TRUE(restarted->canBeSent());  // a returning user never waits
    EXPECT_TRUE(restarted->waitUntilCanBeSent().IsCompleted());
    // The restarted record has to remember that a first attribution came. If it forgot, this one
    // would fill both snapshots: adid-c would stand under init too, and the count would be 11 + 11
    // + 5 = 27.
    restarted->UpdateWithAdjustAttribution(MakeAttribution("c", 2.0));
    ValueDictionary after = Properties(*restarted);
    EXPECT_EQ(after.Count(), 8u + 11u + 5u);  // init without cost, act with cost, simulated
    EXPECT_TRUE(HasEntry(after, "adjust_adid_init", AnyValue("adid-a")));
    EXPECT_TRUE(HasEntry(after, "adjust_adid_act", AnyValue("adid-c")));
    EXPECT_TRUE(HasEntry(after, "adjust_costAmount_act", AnyValue(2.0)));
}

TEST_F(InstallFixture, BothSnapshotsWithCostGiveTwentyTwoProperties) {
    auto p = Load();
    p->UpdateWithAdjustAttribution(MakeAttribution("a", 0.5));
    p->UpdateWithAdjustAttribution(MakeAttribution("b", 0.7));
    // With cost in both snapshots each gives 11 properties. The suffixes keep their keys apart, so
    // none is lost: 22 + 5 = 27.
    EXPECT_EQ(Properties(*p).Count(), 22u + 5u);
}

TEST_F(InstallFixture, StoredShapeAndAbsentTexts) {
    auto p = Load();
    // The third argument replaces the default network with an absent one. Together with the reset
    // click label this gives two absent texts beside present ones.
    Attribution a = MakeAttribution("a", 3.0, std::nullopt);
    a.clickLabel.reset();
    p->UpdateWithAdjustAttribution(a);
    Json stored = Json::parse(store.GetString(InstallParameters::STORE_KEY));
    std::vector<std::string> top, snapshot;
    for (auto it = stored.begin(); it != stored.end(); ++it) top.push_back(it.key());
    for (auto it = stored["m_adjustInit"].begin(); it != stored["m_adjustInit"].end(); ++it) snapshot.push_back(it.key());
    // The member order is part of the stored shape: the list is compared in the order the JSON
    // object iterates, which is not alphabetical.
    EXPECT_EQ(top, (std::vector<std::string>{"storeKey", "m_adjustInit", "m_adjustAct", "m_appsFlyerConversionData",
                                             "m_haveBeenReceived"}));
    EXPECT_EQ(snapshot, (std::vector<std::string>{"adid", "network", "adgroup", "campaign", "creative", "clickLabel",
                                                  "trackerName", "trackerToken", "costType", "costAmount",
                                                  "costCurrency", "m_suffix", "m_haveCost"}));
    // One attribution filled both snapshots, so the suffix is what tells them apart. It is also
    // the ending of their property keys, as in adjust_adid_init.
    EXPECT_EQ(stored["m_adjustInit"]["m_suffix"], "init");
    EXPECT_EQ(stored["m_adjustAct"]["m_suffix"], "act");
    EXPECT_EQ(stored["m_adjustInit"]["costAmount"], 3.0);
    EXPECT_EQ(stored["m_adjustInit"]["m_haveCost"], true);
    // Every text member is a JSON string, an absent text the empty one.
    for (const char* snapshotName : {"m_adjustInit", "m_adjustAct"})
        for (const char* member : {"adid", "network", "adgroup", "campaign", "creative", "clickLabel", "trackerName",
                                   "trackerToken", "costType", "costCurrency", "m_suffix"})
            EXPECT_TRUE(stored[snapshotName][member].is_string()) << snapshotName << "." << member;
    EXPECT_EQ(stored["m_adjustInit"]["network"], "");
    EXPECT_EQ(stored["m_adjustInit"]["clickLabel"], "");
    // No conversion data was in the store. The simulated keys are left out of the saved record,
    // which keeps empty lists and exists as false.
    EXPECT_EQ(stored["m_appsFlyerConversionData"], Json::parse(R"({"m_keys":[],"m_values":[],"exists":false})"));
    EXPECT_EQ(stored["m_haveBeenReceived"], true);

    // A missing network gives a null media source in the run that received it; after a restart
    // the stored texts come back empty.
    ValueDictionary now = Properties(*p);
    EXPECT_TRUE(HasNullEntry(now, "media_source"));
    EXPECT_TRUE(HasNullEntry(now, "adjust_network_init"));
    ValueDictionary restarted = Properties(*Load());
    for (const char* key : {"media_source", "adjust_network_init", "adjust_clickLabel_init"})
        EXPECT_TRUE(HasEntry(restarted, key, AnyValue(""))) << key;
}

TEST_F(InstallFixture, OldStoredRecordWithNullTextsReadsThemAsEmpty) {
    // Written before absent texts were stored as "": every text of the snapshots is null.
    Json snapshot = {{"adid", nullptr},        {"network", nullptr},   {"adgroup", nullptr},
                     {"campaign", "camp-old"}, {"creative", nullptr},  {"clickLabel", nullptr},
                     {"trackerName", nullptr}, {"trackerToken", nullptr}, {"costType", nullptr},
                     {"costAmount", 0.0},      {"costCurrency", nullptr}, {"m_suffix", "init"},
                     {"m_haveCost", false}};
    // The two snapshots differ in the suffix alone.
    Json act = snapshot;
    act["m_suffix"] = "act";
    Json old = {{"storeKey", "Analytics_InstallParameters"},
                {"m_adjustInit", snapshot},
                {"m_adjustAct", act},
                {"m_appsFlyerConversionData", {{"m_keys", Json::array()}, {"m_values", Json::array()}, {"exists", false}}},
                {"m_haveBeenReceived", true}};
    store.SetString(InstallParameters::STORE_KEY, old.dump());

    auto p = Load();
    // A null text must not count as an unreadable record. That case logs an error and starts
    // afresh, as UnreadableStoredRecordIsReplaced shows, and the old user's attribution would be
    // lost.
    EXPECT_TRUE(Lines(rt, LogLevel::Error).empty());
    EXPECT_TRUE(p->haveBeenReceived());
    ValueDictionary d = Properties(*p);
    // The list takes keys of both snapshots and two simulated ones, media_source and af_ad, which
    // are derived from the init snapshot because the stored exists flag is false.
    for (const char* key : {"adjust_adid_init", "adjust_network_init", "adjust_trackerToken_act", "media_source", "af_ad"})
        EXPECT_TRUE(HasEntry(d, key, AnyValue(""))) << key;
    EXPECT_TRUE(HasEntry(d, "campaign", AnyValue("camp-old")));

    // The next save writes the kept snapshot's texts as strings.
    p->UpdateWithAdjustAttribution(MakeAttribution("new"));
    Json stored = Json::parse(store.GetString(InstallParameters::STORE_KEY));
    // The old record says it has been received, so the new attribution replaces the act snapshot
    // and the init one is kept, its null network now written as an empty string.
    EXPECT_EQ(stored["m_adjustInit"]["network"], "");
    EXPECT_EQ(stored["m_adjustInit"]["campaign"], "camp-old");
    EXPECT_EQ(stored["m_adjustAct"]["network"], "Instagram Installs");
}

TEST_F(InstallFixture, StoredConversionDataIsTakenOnceInsteadOfTheSimulatedKeys) {
    // These member names differ from the m_keys and m_values used further down; both spellings are
    // read. The marker text in the second value comes back as a null value under b.
    store.SetString("Analytics_Conversion_Data",
                    R"({"m_cachedConversionDataKeys":["a","b"],"cachedConversionDataValues":["x","__ANALYTICS_MODULE_NULL_VALUE"]})");
    auto p = Load();
    EXPECT_TRUE(p->appsFlyerConversionData().exists);
    store.SetString("Analytics_Conversion_Data", R"({"m_keys":["changed"],"m_values":["later"]})");  // not read again
    p->UpdateWithAdjustAttribution(MakeAttribution("a"));
    ValueDictionary d = Properties(*p);
    // Two snapshots without cost give 16, and the stored pairs a and b give 2. Because exists is
    // true, the five simulated keys stay out.
    EXPECT_EQ(d.Count(), 16u + 2u);
    EXPECT_TRUE(HasEntry(d, "a", AnyValue("x")));
    EXPECT_TRUE(HasNullEntry(d, "b"));
    EXPECT_FALSE(d.Contains("media_source"));
    // The pairs were saved as part of the install record, so a restart takes them from there and
    // not from the changed text.
    EXPECT_EQ(Load()->appsFlyerConversionData().m_keys, (std::vector<std::string>{"a", "b"}));
}

TEST_F(InstallFixture, ConversionDataThatCannotBePairedAddsNothing) {
    // One stored text, the exists flag expected after loading, and the number of properties
    // expected from conversion data.
    struct Case {
        const char* stored;
        bool exists;
        size_t properties;  // beside the 16 of the two snapshots
    };
    const Case cases[] = {
        {R"({"m_keys":["a","b"],"m_values":["x"]})", true, 0},  // lengths differ: no simulated keys either
        {R"({"m_keys":[],"m_values":[]})", true, 0},
        {"   ", false, 5},
        {"\u00A0\u3000\n", false, 5},  // Unicode white space only: no record either
        {R"({"m_keys":["a"],"m_values":["x"],"exists":false})", false, 5},  // the stored flag wins
    };
    for (const Case& c : cases) {
        // Each case saves an install record of its own. Without this the next Load would find that
        // record and the conversion data kept in it, and not read the new text.
        store.DeleteAll();
        store.SetString("Analytics_Conversion_Data", c.stored);
        auto p = Load();
        EXPECT_EQ(p->appsFlyerConversionData().exists, c.exists) << c.stored;
        p->UpdateWithAdjustAttribution(MakeAttribution("a"));
        // Existing but unpairable data gives 16 + 0. Where no data exists, the simulated keys step
        // in: 16 + 5 = 21.
        EXPECT_EQ(Properties(*p).Count(), 16u + c.properties) << c.stored;
    }
}

// Matching is exact and case-sensitive: the lower-case Instagram name passes through unchanged, as
// does an unlisted name, and an absent name stays absent.
TEST(NetworkNameSimplifier, MapsKnownNetworksExactly) {
    struct Case {
        std::optional<std::string> network, source;
    };
    const Case cases[] = {
        {"Google Ads Video", "googleadwords_int"},   {"Google Ads ACI", "googleadwords_int"},
        {"Instagram Installs", "Facebook Ads"},      {"Off-Facebook Installs", "Facebook Ads"},
        {"Snapchat Installs", "snapchat_int"},       {"Twitter Audience Platform", "Twitter"},
        {"instagram installs", "instagram installs"}, {"Organic", "Organic"},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Simplifier::Simplify(c.network), c.source) << c.network.value_or("null");
}

TEST_F(InstallFixture, UnreadableStoredRecordIsReplaced) {
    // The flag is a text where a boolean belongs, so reading the record fails as a whole.
    store.SetString(InstallParameters::STORE_KEY, R"({"m_haveBeenReceived":"yes"})");
    auto p = Load();
    EXPECT_FALSE(p->haveBeenReceived());
    // The whole list is compared, so exactly one error line is allowed.
    EXPECT_EQ(Lines(rt, LogLevel::Error), std::vector<std::string>{Tagged("Old user, but serialization failed!")});
}

}  // namespace
}  // namespace AnalyticsTesting
