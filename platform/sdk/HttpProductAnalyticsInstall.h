#pragma once
// Puts the product-analytics SDK that uploads over HTTP into a runtime, in place of the inert
// form, and makes the runtime's quit wait (a bounded time) for its last uploads.

#include <filesystem>
#include <string>

#include "platform/sdk/HttpUploadConfig.h"

namespace Engine {

class HttpProductAnalyticsSdk;
class Runtime;

// The outbox's file name in the data directory.
inline constexpr const char* ANALYTICS_OUTBOX_FILE = "analytics-outbox.db";

// CONFIG's device id and app version are filled from the runtime's device facts when empty,
// and its event clock from the runtime's UTC clock. An endpoint that is not an http(s) URL is
// logged as an error and the inert form stays: null then.
HttpProductAnalyticsSdk* InstallHttpProductAnalytics(Runtime& runtime, HttpUploadConfig config);

}  // namespace Engine
