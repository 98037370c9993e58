#pragma once
// Something that plays the primary pointer instead of a person: a test script or a bot.

namespace Engine {

class Input;
class Runtime;

class PointerDriver {
public:
    virtual ~PointerDriver() = default;
    // Called at every input sample, before the queued pointer events apply; what it injects
    // through `input` is seen by this frame.
    virtual void Drive(Runtime& runtime, Input& input) = 0;
};

}  // namespace Engine
