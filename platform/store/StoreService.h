#pragma once
// The settings store of one runtime: in memory until a data directory is opened, flushed when
// the program quits.

#include <filesystem>
#include <memory>

#include "platform/runtime/Runtime.h"
#include "platform/store/SettingsStore.h"

namespace Engine {

class StoreService final : public RuntimeSystem {
public:
    explicit StoreService(Runtime& runtime);
    ~StoreService() override;

    // Switches to the SQLite store in `directory` (entries written so far in memory are dropped).
    void OpenDirectory(const std::filesystem::path& directory);
    void UseStore(std::unique_ptr<SettingsStore> store);
    SettingsStore& Get() { return *m_store; }

    void OnQuit() override { m_store->Flush(); }

private:
    Runtime& m_runtime;
    std::unique_ptr<SettingsStore> m_store;
};


}  // namespace Engine
