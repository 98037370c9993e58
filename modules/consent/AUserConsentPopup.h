#pragma once
// Base of the consent popups: a scene component whose controls close it with the user's answer.

#include "modules/consent/EConsent.h"
#include "platform/runtime/Component.h"
#include "platform/runtime/Task.h"

namespace QModules::UserConsent {

class AUserConsentPopup : public Engine::Behaviour {
public:
    EConsent consent() const { return m_consent; }
    void consent(EConsent value) { m_consent = value; }

    // Completes when the popup has been closed.
    Engine::Task<void> WaitUntilClosed();
    // Stores the answer and completes the close wait. Only the first answer counts: a popup
    // whose wait has completed keeps the answer it was closed with.
    void Close(EConsent answer);
    bool IsClosed() const { return m_taskCompletion.GetTask().IsCompleted(); }

    // A popup destroyed before it was answered (its scene was unloaded) counts as dismissed,
    // so whoever waits for it does not wait forever.
    void OnDestroy() override;

private:
    Engine::TaskCompletionSource<bool> m_taskCompletion;
    EConsent m_consent = EConsent::DENY;
};

}  // namespace QModules::UserConsent
