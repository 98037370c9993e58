#pragma once
// Small helpers shared by the consent tests.

#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/Log.h"
#include "platform/runtime/Task.h"
#include "tests/platform/sdk/DictionaryAssertions.h"
#include "tests/support/Harness.h"
#include "tests/support/Require.h"

namespace ConsentTesting {

using Testing::HasEntry;
using Testing::HasNullEntry;
using Testing::Require;

// Steps frames until `done` holds (at most `maxFrames`); returns whether it did.
inline bool StepUntil(Testing::TestRuntime& rt, const std::function<bool()>& done, int maxFrames = 600) {
    for (int i = 0; i < maxFrames && !done(); ++i) rt.Step();
    return done();
}

// The captured entries of one level, in order.
inline std::vector<std::string> Lines(Testing::TestRuntime& rt, Engine::LogLevel level) {
    std::vector<std::string> out;
    for (const auto& entry : rt.Log().Captured())
        if (entry.level == level) out.push_back(entry.text);
    return out;
}

inline const std::string TAG = "<color=#DB8C83>[User Consent] </color>";

}  // namespace ConsentTesting
