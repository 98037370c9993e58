/*
 * Turns the closing of a popup into a one-shot task, with the answer kept beside it.
 */
#include "modules/consent/AUserConsentPopup.h"

namespace QModules::UserConsent {

Engine::Task<void> AUserConsentPopup::WaitUntilClosed() {
    Engine::Task<bool> closed = m_taskCompletion.GetTask();
    co_await closed;
}

void AUserConsentPopup::Close(EConsent answer) {
    if (IsClosed()) return;
    // Set before the completion, so a resumed waiter reads the final answer.
    m_consent = answer;
    m_taskCompletion.TrySetResult(true);
}

void AUserConsentPopup::OnDestroy() { Close(EConsent::CANCEL); }

}  // namespace QModules::UserConsent
