/*
 * Keeps a source installed from construction onward, turning null into the unsupported one, so
 * requests can dereference it unchecked.
 */
#include "platform/device/AdvertisingId.h"

#include "platform/runtime/Runtime.h"

namespace Engine {

AdvertisingId::AdvertisingId() : m_source(std::make_unique<UnsupportedAdvertisingIdSource>()) {}

void AdvertisingId::SetSource(std::unique_ptr<AdvertisingIdSource> source) {
    m_source = source ? std::move(source) : std::make_unique<UnsupportedAdvertisingIdSource>();
}


}  // namespace Engine
