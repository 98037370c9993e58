#pragma once
// Set by whoever holds a tracker to mark the following pause and resume as a controlled
// interruption (an ad, a purchase dialog), and cleared afterwards.

namespace QModules::Analytics {

struct SessionInterruptionToken {
    bool isActive = false;
};

}  // namespace QModules::Analytics
