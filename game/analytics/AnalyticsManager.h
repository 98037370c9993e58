#pragma once
// Starts the analytics module once per program run, without waiting for it. Sits in the boot
// scene and survives every later scene load.

#include "platform/runtime/Component.h"

class AnalyticsManager final : public Engine::Behaviour {
public:
    void Awake() override;
    void Start() override;
};
