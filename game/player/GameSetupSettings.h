#pragma once
// The settings of a match that its players are set up with: the surface of every body part,
// how far around the local figure the camera keeps in view, and the hit-invulnerability time.
//   {"type": "GameSetupSettings", "fields": {"PlayersMaterial": "Physics/Players",
//    "CameraViewRadius": 2, "DamageInvulnerabilityTime": 3}}

#include "platform/assets/FieldVisitor.h"
#include "platform/assets/SettingsAsset.h"
#include "platform/physics/PhysicsMaterial2D.h"

class GameSetupSettings : public Engine::SettingsAsset {
public:
    Engine::PhysicsMaterial2D* PlayersMaterial = nullptr;  // put on every body and collider of a player
    float CameraViewRadius = 2;                            // world units
    float DamageInvulnerabilityTime = 3;                   // seconds

    void VisitFields(Engine::FieldVisitor& v) {
        v.Field("PlayersMaterial", PlayersMaterial);
        v.Field("CameraViewRadius", CameraViewRadius, {.min = 0, .max = 1e5});
        v.Field("DamageInvulnerabilityTime", DamageInvulnerabilityTime, {.min = 0, .max = 600});
    }
};
