#pragma once
// The device facts of one runtime, over that runtime's settings store.

#include <memory>

#include "platform/device/Device.h"
#include "platform/store/StoreService.h"

namespace Engine {

inline Device& GetDevice(Runtime& runtime) {
    if (Device* device = runtime.FindStatic<Device>()) return *device;
    return runtime.InstallStatic(std::make_unique<Device>(GetStore(runtime)));
}

}  // namespace Engine
