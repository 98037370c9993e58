/*
 * Turns attribution data into event properties by way of two snapshots, whose property names
 * differ only in their suffix. The first attribution fills both m_adjustInit and m_adjustAct, a
 * later one only m_adjustAct, and the record is saved after each. Populate adds nothing until an
 * attribution has arrived; from then on it adds both snapshots plus conversion data, either real
 * or simulated from the first snapshot. The first attribution, Timeout and loading an already
 * received record complete the same completion source, the one behind waitUntilCanBeSent.
 */
#include "modules/analytics/InstallParameters.h"

#include <array>
#include <utility>

namespace QModules::Analytics {

using Simplifier = InstallParameters::FromAdjust::NetworkNameSimplifier;

namespace {

// Fifteen network names fold into four sources. The comparison is exact, so a name that differs in
// case or spacing counts as unlisted and passes through unchanged.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> NETWORK_MAP{{
    {"Google Ads ACI", Simplifier::GOOGLE_AD_WORDS},
    {"Google Ads ACE", Simplifier::GOOGLE_AD_WORDS},
    {"Google Ads Pre-registration", Simplifier::GOOGLE_AD_WORDS},
    {"Google Ads Shopping", Simplifier::GOOGLE_AD_WORDS},
    {"Google Ads Search", Simplifier::GOOGLE_AD_WORDS},
    {"Google Ads Display", Simplifier::GOOGLE_AD_WORDS},
    {"Google Ads Video", Simplifier::GOOGLE_AD_WORDS},
    {"Facebook Installs", Simplifier::FACEBOOK_ADS},
    {"Off-Facebook Installs", Simplifier::FACEBOOK_ADS},
    {"Instagram Installs", Simplifier::FACEBOOK_ADS},
    {"Facebook Messenger Installs", Simplifier::FACEBOOK_ADS},
    {"Snapchat Audience Network", Simplifier::SNAPCHAT},
    {"Snapchat Installs", Simplifier::SNAPCHAT},
    {"Twitter Installs", Simplifier::TWITTER},
    {"Twitter Audience Platform", Simplifier::TWITTER},
}};

// A text property that may be absent (null).
void AddText(Engine::ValueDictionary& d, std::string_view key, const std::optional<std::string>& value) {
    // The key is added either way, so an absent text shows up as an explicit null rather than as a
    // missing property.
    if (value) d.Add(key, *value);
    else d.Add(key, nullptr);
}

}  // namespace

std::string_view Simplifier::Simplify(std::string_view network) {
    for (const auto& [name, source] : NETWORK_MAP)
        if (network == name) return source;
    // This view points into the caller's text and lives only as long as that does; a match returns
    // a view of a constant instead.
    return network;
}

std::optional<std::string> Simplifier::Simplify(const std::optional<std::string>& network) {
    if (!network) return std::nullopt;
    // The explicit string_view selects the other overload: a plain std::string converts equally
    // well to both parameter types, which would make the call ambiguous. Copying the result frees
    // it from the lifetime of the argument.
    return std::string(Simplify(std::string_view(*network)));
}

// ---------------------------------------------------------------- FromAdjust

void InstallParameters::FromAdjust::UpdateWithAdjustAttribution(const Engine::Attribution& a) {
    // Every field is overwritten, so a value missing from the new attribution erases the one held
    // before.
    m_adid = a.adid;
    m_network = a.network;
    m_adgroup = a.adgroup;
    m_campaign = a.campaign;
    m_creative = a.creative;
    m_clickLabel = a.clickLabel;
    m_trackerName = a.trackerName;
    m_trackerToken = a.trackerToken;
    m_costType = a.costType;
    m_costCurrency = a.costCurrency;
    // Tells a cost of 0 from no cost at all, since m_costAmount is 0 in both cases.
    m_haveCost = a.costAmount.has_value();
    m_costAmount = a.costAmount.value_or(0);
}

// With the suffix "init", the parameter "adid" becomes "adjust_adid_init".
std::string InstallParameters::FromAdjust::GetName(std::string_view parameter) const {
    std::string name = "adjust_";
    name += parameter;
    name += '_';
    name += m_suffix;
    return name;
}

const std::string& InstallParameters::FromAdjust::PropertyName(Name name) const {
    if (!m_namesBuilt) {
        // Must stay in the order of the Name enum, whose values index m_names: COST_AMOUNT is 9
        // and has to find "costAmount" there.
        static constexpr std::array<std::string_view, NAME_COUNT> PARAMETERS{
            "adid",        "network",      "adgroup",  "campaign",   "creative",    "clickLabel",
            "trackerName", "trackerToken", "costType", "costAmount", "costCurrency"};
        for (size_t i = 0; i < PARAMETERS.size(); ++i) m_names[i] = GetName(PARAMETERS[i]);
        m_namesBuilt = true;
    }
    return m_names[name];
}

void InstallParameters::FromAdjust::Populate(Engine::ValueDictionary& d) const {
    AddText(d, PropertyName(ADID), m_adid);
    AddText(d, PropertyName(NETWORK), m_network);
    AddText(d, PropertyName(ADGROUP), m_adgroup);
    AddText(d, PropertyName(CAMPAIGN), m_campaign);
    AddText(d, PropertyName(CREATIVE), m_creative);
    AddText(d, PropertyName(CLICK_LABEL), m_clickLabel);
    AddText(d, PropertyName(TRACKER_NAME), m_trackerName);
    AddText(d, PropertyName(TRACKER_TOKEN), m_trackerToken);
    // Without an amount all three cost properties are left out, not sent as null, even if a cost
    // type is known.
    if (m_haveCost) {
        AddText(d, PropertyName(COST_TYPE), m_costType);
        d.Add(PropertyName(COST_AMOUNT), m_costAmount);
        AddText(d, PropertyName(COST_CURRENCY), m_costCurrency);
    }
}

// These keys carry no suffix, so two snapshots would write to the same ones; Populate therefore
// calls this for m_adjustInit alone. A network "Google Ads ACI" gives the media_source
// "googleadwords_int", and the adgroup fills both af_siteid and adset.
void InstallParameters::FromAdjust::PopulateSimulatedAppsFlyerConversionData(Engine::ValueDictionary& d) const {
    if (m_network) d.Add("media_source", NetworkNameSimplifier::Simplify(std::string_view(*m_network)));
    else d.Add("media_source", nullptr);
    AddText(d, "campaign", m_campaign);
    AddText(d, "af_siteid", m_adgroup);
    AddText(d, "adset", m_adgroup);
    AddText(d, "af_ad", m_creative);
}

void InstallParameters::FromAdjust::VisitFields(RecordFields& f) {
    f.OptionalText("adid", m_adid);
    f.OptionalText("network", m_network);
    f.OptionalText("adgroup", m_adgroup);
    f.OptionalText("campaign", m_campaign);
    f.OptionalText("creative", m_creative);
    f.OptionalText("clickLabel", m_clickLabel);
    f.OptionalText("trackerName", m_trackerName);
    f.OptionalText("trackerToken", m_trackerToken);
    f.OptionalText("costType", m_costType);
    f.Double("costAmount", m_costAmount);
    f.OptionalText("costCurrency", m_costCurrency);
    f.Text("m_suffix", m_suffix);
    f.Bool("m_haveCost", m_haveCost);
    m_namesBuilt = false;  // a read may change the suffix
}

// ---------------------------------------------------------------- InstallParameters

void InstallParameters::InitializeUserData() {
    m_adjustInit = FromAdjust("init");
    m_adjustAct = FromAdjust("act");
    m_appsFlyerConversionData = AppsFlyerConversionData::Load();
}

void InstallParameters::OnAfterLoad() {
    // The completion source is not among the visited fields, so a loaded record has to complete it
    // from the flag. An attribution arriving later would not do it, because the flag already marks
    // the first one as taken.
    if (m_haveBeenReceived) m_canBeSentCompletion.TrySetCompleted();
}

void InstallParameters::VisitFields(RecordFields& f) {
    AUserData::VisitFields(f);
    f.Object("m_adjustInit", m_adjustInit);
    f.Object("m_adjustAct", m_adjustAct);
    f.Object("m_appsFlyerConversionData", m_appsFlyerConversionData);
    f.Bool("m_haveBeenReceived", m_haveBeenReceived);
}

void InstallParameters::Populate(Engine::ValueDictionary& d) {
    if (!m_haveBeenReceived) return;
    m_adjustInit.Populate(d);
    m_adjustAct.Populate(d);
    if (m_appsFlyerConversionData.exists) m_appsFlyerConversionData.Populate(d);
    else m_adjustInit.PopulateSimulatedAppsFlyerConversionData(d);
}

void InstallParameters::Timeout() {
    // m_haveBeenReceived stays false, so events sent after a timeout carry none of these
    // properties, and an attribution that arrives late still becomes the "init" snapshot.
    if (!m_canBeSentCompletion.task().IsCompleted()) m_canBeSentCompletion.SetCompleted();
}

void InstallParameters::UpdateWithAdjustAttribution(const Engine::Attribution& attribution) {
    // With attributions A and then B, "init" keeps A while "act" goes from A to B.
    if (!m_haveBeenReceived) {
        m_adjustInit.UpdateWithAdjustAttribution(attribution);
        m_haveBeenReceived = true;
        // A timeout may have completed the wait already, hence the check.
        if (!m_canBeSentCompletion.task().IsCompleted()) m_canBeSentCompletion.SetCompleted();
    }
    m_adjustAct.UpdateWithAdjustAttribution(attribution);
    Save();
}

}  // namespace QModules::Analytics
