#pragma once
// What lives in a physics world and holds parts of it (bodies, fixtures, joints). A world that
// goes before its members (a scene's statics torn down first) tells each of them, so that they
// let go of those parts instead of reaching into a world that is gone.

namespace Engine {

class PhysicsWorldMember {
public:
    // The world is going: forget every part of it; nothing of the world may be touched.
    virtual void OnWorldDestroyed() = 0;

protected:
    ~PhysicsWorldMember() = default;
};

}  // namespace Engine
