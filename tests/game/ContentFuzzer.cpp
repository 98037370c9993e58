/*
 * Builds broken content files from a seed and an index, then loads and plays each in a fresh
 * runtime to see whether the game survives it. The constructor reads the project's scenes and
 * templates once and gathers names, default fields and sample values. Make draws on that stock to
 * alter a project file or to generate a scene; Run hands the text to the loader, steps the game
 * and reports what went wrong. Neither changes the fuzzer, so a case's file does not depend on the
 * cases made before it.
 */
#include "tests/game/ContentFuzzer.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

#include <fmt/format.h>

#include "game/GameTypes.h"
#include "game/lobby/NetworkManager.h"
#include "platform/assets/Assets.h"
#include "platform/assets/TreeReader.h"
#include "platform/net/RoomClient.h"
#include "platform/render/RenderSystem.h"
#include "tests/support/Harness.h"

namespace ContentFuzz {

namespace {

using Engine::Runtime;

// In the order of Kind's values: KindName indexes this table with the enum and KindByName casts
// the index back, so a new kind needs its entry in the same place.
constexpr const char* KIND_NAMES[] = {"scene", "template", "settings", "generated"};

// Numbers that have broken something somewhere: limits of the number types, of a float, of
// an allocation, zero and its neighbours.
const Json EXTREMES[] = {255, 256, 65536, 2000000000, -2147483649LL, 4294967296LL, std::numeric_limits<uint64_t>::max(),
                         1e-9, -1e-30, 1e-45, 1e5, 1e7, -1e7, 3.4e38, -3.4e38, 1e39, -1e39, 1e308, -1e308};
// Numbers most fields take, at the edges of what their code has to handle.
const Json PLAUSIBLE[] = {0, -1, 1, 2, 3, 0.5, 0.01, -0.5, 10, 100, 1000};

// Even odds between the two tables, so an extreme comes up about every second time.
Json NumberFor(std::mt19937_64& rng) {
    if (rng() % 2 == 0) return PLAUSIBLE[rng() % std::size(PLAUSIBLE)];
    return EXTREMES[rng() % std::size(EXTREMES)];
}

// A file that cannot be opened gives an empty string, on which Json::parse throws.
std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Asset paths of the .json files under FOLDER, relative to BASE, without the extension.
std::vector<std::string> AssetsUnder(const std::filesystem::path& base, const std::filesystem::path& folder) {
    std::vector<std::string> paths;
    // With an error code a missing folder yields an empty list instead of an exception.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec); !ec && it != std::filesystem::end(it);
         it.increment(ec)) {
        if (it->path().extension() != ".json") continue;
        // For example BASE/scenes/Menu.json becomes "scenes/Menu".
        std::string path = std::filesystem::relative(it->path(), base).replace_extension().generic_string();
        paths.push_back(path);
    }
    // Directory order is unspecified, and cases pick from these lists by index; without the sort
    // one seed could choose different files on two machines.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Every node of a JSON tree, for a mutation to pick one.
void CollectNodes(Json& node, std::vector<Json*>& out) {
    // The node itself comes first, so the root can be picked too. The pointers hold only until the
    // tree is changed.
    out.push_back(&node);
    if (node.is_structured())
        for (Json& child : node) CollectNodes(child, out);
}

// Object names of a scene or template tree (by "name" keys), for references to point at.
void CollectNames(const Json& node, std::vector<std::string>& out) {
    if (node.is_object())
        if (auto it = node.find("name"); it != node.end() && it->is_string()) out.push_back(it->get<std::string>());
    if (node.is_structured())
        for (const Json& child : node) CollectNames(child, out);
}

// Any number of a generated component's fields may move to the edge of its range or past it.
void MoveNumbers(Json& node, std::mt19937_64& rng) {
    // One number in 16 changes. Three quarters of those take a plausible value and the rest go
    // through NumberFor, so about one number in 128 becomes an extreme and most components stay
    // near their defaults.
    if (node.is_number() && rng() % 16 == 0) node = rng() % 4 ? PLAUSIBLE[rng() % std::size(PLAUSIBLE)] : NumberFor(rng);
    if (node.is_structured())
        for (Json& child : node) MoveNumbers(child, rng);
}

// The second field of statm is the resident size in pages, hence the page size factor. If the file
// cannot be read the result is 0.
size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * size_t(sysconf(_SC_PAGESIZE));
}

// The analytics module's start-up fails by throwing when its settings asset is missing or lists
// no session tracker, and logs that exception: the designed answer to such a settings file.
bool DesignedFailure(const std::string& text) {
    return text.starts_with("The analytics settings asset ") ||
           text.starts_with("The analytics settings list no AnalyticsModuleTracker");
}

// Scenes that use the settings assets and the player templates the most.
constexpr const char* PLAY_SCENES[] = {"Sandbox", "Pvp", "BattleRoyale", "Fighting", "Practice", "Boot", "Menu"};

}  // namespace

const char* KindName(Kind kind) { return KIND_NAMES[int(kind)]; }

std::optional<Kind> KindByName(const std::string& name) {
    for (int i = 0; i < 4; ++i)
        if (name == KIND_NAMES[i]) return Kind(i);
    return std::nullopt;
}

// Costly, since it attaches one component of each registered type and parses the scenes and
// templates; a malformed one among them makes Json::parse throw out of the constructor.
ContentFuzzer::ContentFuzzer(std::filesystem::path contentRoot)
    : m_root(std::move(contentRoot)), m_registry(Game::BuildGameRegistry()) {
    // Cuts the leading "scenes/" (7 characters), since scenes are loaded by bare name; settings
    // lose "settings/" (9) below. Template paths stay whole because Instantiate is given the full
    // path.
    for (const std::string& scene : AssetsUnder(m_root, m_root / "scenes")) m_scenes.push_back(scene.substr(7));
    m_templates = AssetsUnder(m_root, m_root / "templates");
    for (const std::string& settings : AssetsUnder(m_root, m_root / "settings")) m_settings.push_back(settings.substr(9));

    // Each component type's fields as its constructor sets them, written by its own visitor.
    Testing::TestRuntime rt("fuzz-probe");
    Runtime::Scope scope(*rt);
    Engine::Assets& assets = rt->Static<Engine::Assets>();
    assets.Configure(m_root, m_registry);
    for (const std::string& name : m_registry->ComponentNames()) {
        const auto* type = m_registry->FindComponent(name);
        // Every probe gets a batch of its own, abandoned once its fields are written; only the
        // JSON is kept.
        Runtime::CreationBatch batch(*rt);
        Engine::GameObject& probe = rt->CreateGameObject("Probe");
        Engine::Component& component = probe.AttachComponent(type->create(), type->hooks, type->name.c_str());
        Json fields = Json::object();
        Engine::TreeReader context(assets, "probe");
        Engine::FieldVisitor writer(fields, context, true);
        type->visit(component, writer);
        batch.Abandon();
        m_componentFields[name] = std::move(fields);
    }

    // The values the project's files give each component field.
    for (const std::string& scene : m_scenes) CollectFieldSamples(Json::parse(ReadFile(m_root / "scenes" / (scene + ".json"))));
    for (const std::string& path : m_templates) CollectFieldSamples(Json::parse(ReadFile(m_root / (path + ".json"))));

    // The stock of strings for values, keys and references. Words are picked by index, so adding,
    // removing or reordering entries changes the files that existing seeds make.
    m_words = m_registry->ComponentNames();
    for (const std::string& s : m_scenes) m_words.push_back(s);
    for (const std::string& t : m_templates) m_words.push_back(t);
    for (const std::string& s : m_settings) m_words.push_back(s);
    // Unnamed layers are skipped, so a generated object's layer is a name the project defines.
    for (const std::string& layer : assets.Project().layerNames)
        if (!layer.empty()) m_layers.push_back(layer);
    m_words.insert(m_words.end(), m_layers.begin(), m_layers.end());
    for (const char* word : {"", "Root", "Root/Child", "templates/None", "../project", "#FF0000", "#12", "Vertical",
                             "Static", "circle", "polygon", "Menu", "SetActive", "true"})
        m_words.push_back(word);
}

ContentFuzzer::~ContentFuzzer() = default;

// Recognises a component by its shape, a string "type" beside an object "fields", at whatever
// depth it stands, so scenes and templates need no separate walk.
void ContentFuzzer::CollectFieldSamples(const Json& node) {
    if (node.is_object() && node.contains("type") && node["type"].is_string() && node.contains("fields") &&
        node["fields"].is_object()) {
        auto& samples = m_fieldSamples[node["type"].get<std::string>()];
        // Repeats are kept on purpose of weight: a value that three components share is drawn
        // three times as often as one used once.
        for (auto& [key, value] : node["fields"].items()) samples[key].push_back(value);
    }
    if (node.is_structured())
        for (const Json& child : node) CollectFieldSamples(child);
}

// The list must not be empty, as size() - 1 would wrap around. The result refers into the list and
// lives no longer than it does.
const std::string& ContentFuzzer::Pick(const std::vector<std::string>& from, Rng& rng) const {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
}

// Takes no account of the field the value will land in, so a number may be replaced by an array or
// a reference. Draws 8 and 9 both give numbers; the other shapes have one draw in ten each.
Json ContentFuzzer::RandomValue(Rng& rng) const {
    switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
        case 0: return nullptr;
        case 1: return std::uniform_int_distribution<int>(0, 1)(rng) == 1;
        case 2: return Pick(m_words, rng);
        case 3: return Json::array();
        case 4: return Json::object();
        case 5: return Json::array({NumberFor(rng), NumberFor(rng)});
        case 6: return Json{{"ref", Pick(m_words, rng)}};
        case 7: return std::string(size_t(std::uniform_int_distribution<int>(0, 5000)(rng)), 'x');
        default: return NumberFor(rng);
    }
}

// Changes the tree in place; with a count of 0 it stays as it was. The names are gathered once up
// front, so a reference may be pointed at an object that an earlier mutation removed.
void ContentFuzzer::Mutate(Json& root, Rng& rng, int mutations) const {
    std::vector<std::string> names;
    CollectNames(root, names);
    // The reference branch takes a remainder by names.size(), which must not be zero.
    if (names.empty()) names.push_back("Root");
    for (int m = 0; m < mutations; ++m) {
        // Collected anew for each mutation, because the previous one may have freed or moved the
        // nodes pointed at.
        std::vector<Json*> nodes;
        CollectNodes(root, nodes);
        // Half the mutations go to numbers, where sizes, counts and places live.
        std::vector<Json*> numbers;
        for (Json* node : nodes)
            if (node->is_number()) numbers.push_back(node);
        // One draw chooses both the branch and the variant within it. Values below 5 reach the
        // branches after the numbers only when the tree holds no number.
        int what = std::uniform_int_distribution<int>(0, 9)(rng);
        if (!numbers.empty() && what < 5) {
            Json& number = *numbers[std::uniform_int_distribution<size_t>(0, numbers.size() - 1)(rng)];
            // Draws 0 to 3 replace the number; 4 scales it, turning 2 into 6 or -2000000.
            if (what < 4) number = NumberFor(rng);
            else number = number.get<double>() * (rng() % 2 ? -1e6 : 3.0);
            continue;
        }
        Json& node = *nodes[std::uniform_int_distribution<size_t>(0, nodes.size() - 1)(rng)];
        if (node.is_array() && !node.empty() && what < 8) {
            // Grown (a few, many, very many copies of one element), thinned or emptied. Growth
            // stops at some megabytes of text: past the loader's file size, short of the fuzzer's
            // own memory.
            static constexpr size_t GROWTH[] = {3, 50, 600, 12000};
            static constexpr size_t MAX_GROWN_BYTES = size_t(6) << 20;
            // A copy, not a reference: push_back may reallocate the array and leave a reference
            // dangling.
            Json element = node[std::uniform_int_distribution<size_t>(0, node.size() - 1)(rng)];
            // The 1 stands for the comma. An element of 1023 characters is added at most 6291456 /
            // 1024 = 6144 times, even when 12000 was drawn.
            size_t n = std::min(GROWTH[rng() % std::size(GROWTH)], MAX_GROWN_BYTES / (element.dump().size() + 1));
            if (what == 5) node.clear();
            else if (what == 6) node.erase(node.begin() + long(rng() % node.size()));
            else
                for (size_t i = 0; i < n; ++i) node.push_back(element);
        } else if (node.is_object() && node.contains("ref")) {
            // An odd draw gives a single name, an even one a path such as "Arena/Body", whether or
            // not such a child exists.
            node["ref"] = names[rng() % names.size()] + (what % 2 ? "" : "/" + Pick(names, rng));
        } else if (node.is_object() && !node.empty() && what < 9) {
            auto it = node.begin();
            std::advance(it, long(rng() % node.size()));
            // The key is copied because erasing the member would destroy the string the iterator
            // refers to.
            std::string key = it.key();
            // Draw 5 drops the member and 8 sets one named by a random word, usually a key the
            // object did not have; the draws between overwrite the value under its old key.
            if (what == 5) node.erase(key);
            else if (what < 8) node[key] = RandomValue(rng);
            else node[Pick(m_words, rng)] = RandomValue(rng);
        } else if (node.is_string() && what < 8) {
            node = Pick(m_words, rng);
        } else {
            // Takes what the branches above left: booleans, nulls, empty containers and the high
            // draws. When the node is the root, the whole file becomes this one value.
            node = RandomValue(rng);
        }
    }
}

// NAMES holds the scene's root names and is handed down unchanged, so references at every depth
// aim at roots, never at the "Child0" style names made here.
Json ContentFuzzer::GenerateObject(Rng& rng, int depth, const std::string& name, const std::vector<std::string>& names) const {
    Json object = {{"name", name}};
    if (rng() % 3 == 0) object["layer"] = Pick(m_layers, rng);
    if (rng() % 2 == 0)
        object["position"] = Json::array({std::uniform_real_distribution<double>(-20, 20)(rng),
                                          std::uniform_real_distribution<double>(-20, 20)(rng)});
    if (rng() % 4 == 0) object["rotation"] = std::uniform_real_distribution<double>(-360, 360)(rng);
    Json components = Json::array();
    std::vector<std::string> types = m_registry->ComponentNames();
    for (int i = 0, n = std::uniform_int_distribution<int>(0, 4)(rng); i < n; ++i) {
        const std::string& type = Pick(types, rng);
        // A copy of the defaults, to be altered freely. The constructor probed every registered
        // name, so at() finds the type.
        Json fields = m_componentFields.at(type);
        // References of a generated scene point at its own objects.
        // Now and then a field takes a value the project's own files give it (a reference
        // then points at one of the generated scene's objects).
        auto samples = m_fieldSamples.find(type);
        for (auto& [key, value] : fields.items()) {
            if (samples == m_fieldSamples.end() || rng() % 3 != 0) continue;
            auto sample = samples->second.find(key);
            if (sample == samples->second.end()) continue;
            value = sample->second[rng() % sample->second.size()];
            // The sampled reference names an object of the file it came from, which this scene
            // need not contain.
            if (value.is_object() && value.contains("ref")) value = Json{{"ref", Pick(names, rng)}};
        }
        // After the samples, so that numbers taken from the project's files can be moved as well.
        MoveNumbers(fields, rng);
        components.push_back({{"type", type}, {"fields", fields}});
    }
    if (!components.empty()) object["components"] = components;
    // Roots have depth 0, so nesting ends at depth 3. With up to three children each, one root
    // grows to at most 1 + 3 + 9 + 27 = 40 objects.
    if (depth < 3 && rng() % 3 == 0) {
        Json children = Json::array();
        for (int i = 0, n = std::uniform_int_distribution<int>(1, 3)(rng); i < n; ++i)
            children.push_back(GenerateObject(rng, depth + 1, "Child" + std::to_string(i), names));
        object["children"] = children;
    }
    return object;
}

Json ContentFuzzer::GenerateScene(Rng& rng) const {
    // Roots of distinct names, which the generated references point at.
    std::vector<std::string> names = {"Root", "Arena", "Body", "Ui", "Figure", "Main Camera"};
    // Shuffling before the cut makes the remaining one to six names a random choice in random
    // order.
    std::shuffle(names.begin(), names.end(), rng);
    names.resize(std::uniform_int_distribution<size_t>(1, names.size())(rng));
    Json objects = Json::array();
    for (const std::string& name : names) objects.push_back(GenerateObject(rng, 0, name, names));
    return {{"objects", objects}};
}

// All randomness comes from the local generator, so seed, index, kind and the project's files
// settle the result. The standard fixes the engine's numbers but not those of the distributions,
// so another standard library may make other files.
Case ContentFuzzer::Make(uint64_t seed, uint64_t index, std::optional<Kind> kind) const {
    // The multiplication, wrapping at 64 bits, sets neighbouring seeds far apart; with a plain
    // sum, seed 1 case 1 would equal seed 2 case 0.
    Rng rng(seed * 0x9E3779B97F4A7C15ull + index);
    Case c;
    c.seed = seed;
    c.index = index;
    c.kind = kind ? *kind : Kind(rng() % 4);
    Json json;
    switch (c.kind) {
        case Kind::Scene:
            c.playScene = Pick(m_scenes, rng);
            c.assetPath = "scenes/" + c.playScene;
            break;
        case Kind::Template:
            c.assetPath = Pick(m_templates, rng);
            // A template is not a scene, so an unaltered one is loaded for it to be placed in;
            // settings need one too.
            c.playScene = PLAY_SCENES[rng() % std::size(PLAY_SCENES)];
            break;
        case Kind::Settings:
            c.assetPath = "settings/" + Pick(m_settings, rng);
            c.playScene = PLAY_SCENES[rng() % std::size(PLAY_SCENES)];
            break;
        case Kind::Generated:
            c.playScene = "Generated";
            c.assetPath = "scenes/Generated";
            json = GenerateScene(rng);
            break;
    }
    if (c.kind != Kind::Generated) json = Json::parse(ReadFile(m_root / (c.assetPath + ".json")));
    // Mostly one mutation, so that many files still load and their values get played.
    static constexpr int MUTATIONS[] = {1, 1, 1, 1, 2, 2, 3, 4};
    // Of eight equal entries four give one mutation, two give two, and three and four get one
    // each.
    int mutations = MUTATIONS[rng() % std::size(MUTATIONS)];
    // A generated scene is random already, so it gets one fewer and half the time none.
    Mutate(json, rng, c.kind == Kind::Generated ? mutations - 1 : mutations);
    // JSON has no infinity: dump writes null for a number that scaling pushed past the range of a
    // double.
    c.text = json.dump();
    return c;
}

std::string ContentFuzzer::Describe(const Case& c) {
    std::string text = fmt::format("seed {} case {}: {} {}", c.seed, c.index, KindName(c.kind), c.assetPath);
    if (c.kind == Kind::Template || c.kind == Kind::Settings) text += " (scene " + c.playScene + ")";
    return text;
}

// A refusal is a proper outcome and leaves failure empty. The runtime lives inside the try block,
// so it is gone before memory is measured.
Result ContentFuzzer::Run(const Case& c) const {
    Result result;
    std::string file = c.assetPath + ".json";
    try {
        Testing::TestRuntime rt("fuzz");
        Runtime::Scope scope(*rt);
        Engine::CreateSoftwareRenderer(*rt, 192, 108);
        Engine::Assets& assets = rt->Static<Engine::Assets>();
        if (!assets.Configure(m_root, m_registry)) return result.failure = "the project file did not load", result;
        Engine::RoomClient& client = rt->Static<Engine::RoomClient>();
        NetworkManager::DeclareRemoteCalls(client);
        client.SetOfflineMode(true);
        // Registered under the asset's own path before anything loads, so the calls below ask for
        // it by its usual name and the project's file stays untouched.
        assets.AddTextAsset(c.assetPath, c.text);

        // A file that is refused leaves nothing of itself and says so, naming itself.
        auto refusedCleanly = [&](size_t objectsBefore) {
            if (rt->ObjectCount() != objectsBefore)
                result.failure = fmt::format("refused, yet {} objects were left of it", rt->ObjectCount() - objectsBefore);
            else if (!rt.LogContains(file))
                result.failure = "refused without a line naming " + file + "\n" + rt.CapturedLog();
        };
        // A scene that fails to build leaves the runtime in an empty scene of its name.
        auto loadScene = [&](const std::string& name) {
            // The return value alone does not settle it, so the log is searched for the build
            // failure as well.
            return rt->LoadSceneNow(name) && !rt.LogContains("Scene '" + name + "' failed to load");
        };
        switch (c.kind) {
            case Kind::Scene:
            case Kind::Generated:
                result.loaded = loadScene(c.playScene);
                if (!result.loaded) refusedCleanly(0);
                break;
            case Kind::Template: {
                result.loaded = loadScene(c.playScene);
                // Counted after the scene has loaded, so its own objects are not taken for
                // leftovers of a refused template.
                size_t before = rt->ObjectCount();
                Engine::GameObject* root = assets.Instantiate(c.assetPath, nullptr, Engine::Vec3{1, 1, 0});
                result.loaded = result.loaded && root;
                if (!root) refusedCleanly(before);
                break;
            }
            case Kind::Settings:
                // Checked while no scene is loaded, hence the expected count of 0. The scene is
                // played even when the settings were refused, and loaded then tells of the scene.
                if (!assets.LoadSettings(c.assetPath.substr(9))) refusedCleanly(0);
                result.loaded = loadScene(c.playScene);
                break;
        }
        if (result.failure.empty()) rt.Step(FRAMES);
        // Scanned after the steps, to cover both loading and play. These exceptions were caught
        // and logged, so the handlers below do not see them; the first failure found is the one
        // kept.
        for (const Engine::LogEntry& entry : rt->Log().Captured()) {
            bool thrown = entry.level == Engine::LogLevel::Exception || entry.text.find("unknown exception") != std::string::npos;
            if (thrown && !DesignedFailure(entry.text) && result.failure.empty()) result.failure = "a hook threw: " + entry.text;
        }
    } catch (const std::exception& e) {
        result.failure = std::string("an exception escaped: ") + e.what();
    } catch (...) {
        result.failure = "an exception of unknown type escaped";
    }
    result.residentBytes = ResidentBytes();
    // An earlier failure is kept, as it says more than the size of the process.
    if (result.failure.empty() && result.residentBytes > MAX_RESIDENT_BYTES)
        result.failure = fmt::format("the process holds {} MB after the case", result.residentBytes >> 20);
    return result;
}

// Lowers only the soft limit, and only when it is above 4 GiB, so a stricter one stays and
// repeated calls change nothing. Past the limit an allocation fails, and a huge count in a file
// shows up as an exception instead of exhausting the machine. Under AddressSanitizer, which maps
// far more memory for itself, nothing is set.
void ContentFuzzer::LimitHeap() {
#if !defined(__SANITIZE_ADDRESS__)
    rlimit limit{};
    getrlimit(RLIMIT_DATA, &limit);
    rlim_t cap = rlim_t(4) << 30;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > cap) {
        limit.rlim_cur = cap;
        setrlimit(RLIMIT_DATA, &limit);
    }
#endif
}

}  // namespace ContentFuzz
