/*
 * Saves a record by letting WriteRecord visit its fields into a JSON text, then handing that text
 * to the current runtime's settings store under the record's own key.
 */
#include "modules/analytics/core/AUserData.h"

#include "platform/runtime/Runtime.h"
#include "platform/store/StoreService.h"

namespace QModules::Analytics {

std::string AUserData::ToString() { return ToJson(); }

void AUserData::VisitFields(RecordFields& fields) { fields.Text("storeKey", storeKey); }

void AUserData::Save() {
    // WriteRecord appends, so text from the previous save must go first.
    m_saveBuffer.clear();
    WriteRecord(*this, m_saveBuffer);
    Engine::CurrentRuntime().Static<Engine::StoreService>().Get().SetString(storeKey, m_saveBuffer);
}

std::string AUserData::ToJson() { return RecordToJson(*this); }

}  // namespace QModules::Analytics
