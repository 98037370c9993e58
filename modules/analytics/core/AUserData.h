#pragma once
// Base of the persisted user-data records of the analytics trackers. A record is saved as one
// JSON object under its store key, with `storeKey` as the first member and the subclass's fields
// after it, in declaration order.

#include <string>

#include "modules/analytics/core/RecordFields.h"
#include "platform/sdk/ValueDictionary.h"

namespace QModules::Analytics {

class AUserData : public JsonRecord {
public:
    std::string storeKey;

    // Fills a brand-new record.
    virtual void InitializeUserData() = 0;
    // Whether a loaded record is usable.
    virtual bool IsValid() = 0;
    // Adds this record's user properties to `dictionary`.
    virtual void Populate(Engine::ValueDictionary& dictionary) = 0;

    // The record's text form for log lines; the JSON text unless a record says more.
    virtual std::string ToString();
    // Runs after the record has been rebuilt from stored text.
    virtual void OnAfterLoad() {}

    // Lists `storeKey`; subclasses list it first (call this), then their own fields.
    void VisitFields(RecordFields& fields) override;

    // Writes the JSON text into the settings store's entry under `storeKey` (no flush).
    void Save();
    std::string ToJson();

private:
    std::string m_saveBuffer;  // reused by every Save
};

// The record of a tracker that has no user data: only `storeKey`.
class EmptyUserData final : public AUserData {
public:
    void InitializeUserData() override {}
    bool IsValid() override { return true; }
    void Populate(Engine::ValueDictionary&) override {}
};

}  // namespace QModules::Analytics
