#pragma once
// Seeded fuzzing of the content loader. A case is one broken content file: one of the
// project's scenes, templates or settings assets with a few mutations (numbers pushed to
// extremes, lists grown or emptied, values of the wrong kind, keys dropped or made up,
// references pointed elsewhere), or a scene generated from the registered component types
// and their default fields. The case replaces its file in a fresh offline runtime with the
// game's types, is loaded and played for a few frames. It fails when an exception escapes,
// a component hook throws, a refused file leaves objects behind or no line names it, or the
// process's memory passes its bound. Case N of seed S is always the same file.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Engine {
class ComponentRegistry;
}

namespace ContentFuzz {

using Json = nlohmann::ordered_json;

enum class Kind { Scene, Template, Settings, Generated };
const char* KindName(Kind kind);
std::optional<Kind> KindByName(const std::string& name);

struct Case {
    uint64_t seed = 0;
    uint64_t index = 0;
    Kind kind = Kind::Scene;
    std::string assetPath;  // the file the case replaces, e.g. "templates/Player"
    std::string text;       // its broken JSON
    std::string playScene;  // the scene loaded to use it (templates and settings assets)
};

struct Result {
    bool loaded = false;   // the file (or the scene using it) was accepted
    std::string failure;   // empty when the case held up
    size_t residentBytes = 0;
};

class ContentFuzzer {
public:
    // Memory the process may hold after a case; more means a file made something grow unbounded.
    // AddressSanitizer keeps freed memory in quarantine and its shadow on top: twice as much there.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr size_t MAX_RESIDENT_BYTES = size_t(3072) << 20;
#else
    static constexpr size_t MAX_RESIDENT_BYTES = size_t(1536) << 20;
#endif
    static constexpr int FRAMES = 12;  // played after loading, at 60 per second

    explicit ContentFuzzer(std::filesystem::path contentRoot);
    ~ContentFuzzer();

    Case Make(uint64_t seed, uint64_t index, std::optional<Kind> kind = std::nullopt) const;
    Result Run(const Case& c) const;

    // "seed 7 case 12: template templates/Player (scene Sandbox)".
    static std::string Describe(const Case& c);

    // Turns a runaway allocation into std::bad_alloc (caught and reported) instead of the
    // kernel's out-of-memory killer; not under AddressSanitizer, which reserves far more.
    static void LimitHeap();

private:
    using Rng = std::mt19937_64;

    void Mutate(Json& root, Rng& rng, int mutations) const;
    Json RandomValue(Rng& rng) const;
    const std::string& Pick(const std::vector<std::string>& from, Rng& rng) const;
    Json GenerateScene(Rng& rng) const;
    Json GenerateObject(Rng& rng, int depth, const std::string& name, const std::vector<std::string>& names) const;
    void CollectFieldSamples(const Json& node);

    std::filesystem::path m_root;
    std::shared_ptr<Engine::ComponentRegistry> m_registry;
    std::vector<std::string> m_scenes;     // names
    std::vector<std::string> m_templates;  // "templates/..."
    std::vector<std::string> m_settings;   // paths under settings/
    std::vector<std::string> m_layers;
    std::vector<std::string> m_words;      // names, paths and types a mutation may put in a text
    std::map<std::string, Json> m_componentFields;  // each type's fields as its constructor sets them
    std::map<std::string, std::map<std::string, std::vector<Json>>> m_fieldSamples;  // type -> field -> values
};

}  // namespace ContentFuzz
