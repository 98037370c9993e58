// content_fuzz: the content loader's fuzz target run by hand, as long as wanted.
//   content_fuzz --seed 7 --cases 20000            every kind, cases 0..19999 of seed 7
//   content_fuzz --seed 7 --from 1234 --cases 1 --print   one case again, with its file
// Prints each failing case (and how to run it again); exits 1 when any failed.

#include <chrono>
#include <cstdio>

#include <CLI/CLI.hpp>

#include "tests/game/ContentFuzzer.h"

// Each case is made, run and counted by itself, so a failing one does not end the loop. The
// indices run from --from up to but not including --from plus --cases: --from 1234 --cases 3 runs
// 1234, 1235 and 1236.
int main(int argc, char** argv) {
    uint64_t seed = 1, from = 0, cases = 1000;
    std::string kindName;
    std::string content = KNOCKOFF_CONTENT_DIR;
    bool print = false, verbose = false;
    CLI::App app{"Fuzzes the content loader with broken scenes, templates and settings assets"};
    app.add_option("--seed", seed, "Seed of the cases")->capture_default_str();
    app.add_option("--from", from, "First case index")->capture_default_str();
    app.add_option("--cases", cases, "How many cases")->capture_default_str();
    app.add_option("--kind", kindName, "Only cases of this kind: scene, template, settings, generated")
        ->check(CLI::IsMember({"scene", "template", "settings", "generated"}));
    app.add_option("--content", content, "Content directory")->capture_default_str();
    app.add_flag("--print", print, "Print each case's file");
    app.add_flag("--verbose", verbose, "Name each case before it runs (a crash then names its case)");
    CLI11_PARSE(app, argc, argv);

    // The limit applies to the whole process, so it is set before the fuzzer reads the project's
    // files and probes the components.
    ContentFuzz::ContentFuzzer::LimitHeap();
    ContentFuzz::ContentFuzzer fuzzer(content);
    // An empty name matches no kind and gives nullopt, on which Make draws the kind of each case
    // itself.
    std::optional<ContentFuzz::Kind> kind = ContentFuzz::KindByName(kindName);
    auto start = std::chrono::steady_clock::now();
    uint64_t failed = 0, loaded = 0;
    size_t peak = 0;
    for (uint64_t i = from; i < from + cases; ++i) {
        ContentFuzz::Case c = fuzzer.Make(seed, i, kind);
        if (verbose || print) std::printf("%s\n", ContentFuzz::ContentFuzzer::Describe(c).c_str());
        if (print) std::printf("%s\n", c.text.c_str());
        // Flushed before the case runs, because text still in the buffer would be lost if the run
        // crashed.
        std::fflush(stdout);
        ContentFuzz::Result r = fuzzer.Run(c);
        if (verbose) std::printf("  %s, %zu MB resident\n", r.loaded ? "loaded" : "refused", r.residentBytes >> 20);
        loaded += r.loaded;
        // Resident memory is read once at the end of a case, so this is the highest of those
        // readings, not a peak reached while a case ran.
        peak = std::max(peak, r.residentBytes);
        if (r.failure.empty()) continue;
        ++failed;
        // The kind is repeated only when it was given: with a fixed kind Make takes one number
        // fewer from its generator, so adding or dropping --kind would make another file.
        std::printf("FAILED %s: %s\n  again: content_fuzz --seed %llu --from %llu --cases 1%s%s --print\n",
                    ContentFuzz::ContentFuzzer::Describe(c).c_str(), r.failure.c_str(), (unsigned long long)seed,
                    (unsigned long long)i, kind ? " --kind " : "", kind ? kindName.c_str() : "");
        std::fflush(stdout);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%llu cases (%llu loaded, %llu refused) in %.1f s, %llu failed; at most %zu MB resident\n",
                (unsigned long long)cases, (unsigned long long)loaded, (unsigned long long)(cases - loaded), seconds,
                (unsigned long long)failed, peak >> 20);
    return failed ? 1 : 0;
}
