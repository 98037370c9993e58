#include "platform/store/StoreService.h"

#include "platform/store/MemoryStore.h"
#include "platform/store/SqliteStore.h"

namespace Engine {

StoreService::StoreService(Runtime& runtime) : RuntimeSystem(SystemSlot::Quit), m_runtime(runtime), m_store(std::make_unique<MemoryStore>()) {}

StoreService::~StoreService() = default;

void StoreService::OpenDirectory(const std::filesystem::path& directory) {
    m_store = std::make_unique<SqliteStore>(directory, m_runtime.Log());
}

void StoreService::UseStore(std::unique_ptr<SettingsStore> store) { m_store = std::move(store); }

}  // namespace Engine
