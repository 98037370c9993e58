/*
 * Carries out calls that are stored as data, a target object, a method name and a text argument,
 * and reads and writes them as JSON. Invoking tries the built-in SetActive first, then offers the
 * call to the target's components in order until one accepts it. Failures are logged with the
 * context object and not returned to the caller.
 */
#include "platform/ui/UiEvent.h"

#include "platform/runtime/GameObject.h"

namespace Engine {

void InvokeUiCall(const UiCall& call, const Object* context) {
    GameObject* target = call.target.Get();
    if (!target) {
        Debug::LogWarning("UI call '" + call.method + "' skipped: its target no longer exists", context);
        return;
    }
    // Any other argument falls through to the components, which may accept a SetActive of their
    // own.
    if (call.method == "SetActive" && (call.argument == "true" || call.argument == "false")) {
        target->SetActive(call.argument == "true");
        return;
    }
    // Index loop: the operation may add components to its own object.
    for (size_t i = 0; i < target->Components().size(); ++i) {
        auto* receiver = dynamic_cast<UiCallTarget*>(target->Components()[i].get());
        if (receiver && receiver->InvokeUiCall(call.method, call.argument)) return;
    }
    Debug::LogError("UI call '" + call.method + "' has no receiver on '" + target->Name() + "'", context);
}

// On failure v may already hold the new target or method, so use it only when this returns true.
// Unknown keys are errors, so a misspelled "argument" is reported instead of dropped.
bool FieldCodec<UiCall>::Read(const Json& j, UiCall& v, AssetContext& context, std::string& error) {
    if (!j.is_object() || !j.contains("target") || !j.contains("method") || !j["method"].is_string())
        return error = "expected {\"target\": {\"ref\": ...}, \"method\": \"Name\"[, \"argument\": \"text\"]}", false;
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "target" && it.key() != "method" && it.key() != "argument")
            return error = "unknown key '" + it.key() + "' in a UI call", false;
    if (j["target"].is_null()) return error = "a UI call needs a target", false;
    if (!FieldCodec<Ref<GameObject>>::Read(j["target"], v.target, context, error)) return false;
    v.method = j["method"].get<std::string>();
    if (v.method.empty()) return error = "a UI call needs a method name", false;
    if (auto it = j.find("argument"); it != j.end()) {
        if (!it->is_string()) return error = "a UI call's argument must be a text", false;
        v.argument = it->get<std::string>();
    }
    return true;
}

Json FieldCodec<UiCall>::Write(const UiCall& v, AssetContext& context) {
    Json out{{"target", FieldCodec<Ref<GameObject>>::Write(v.target, context)}, {"method", v.method}};
    // An empty argument is left out; Read accepts a call without that key.
    if (!v.argument.empty()) out["argument"] = v.argument;
    return out;
}

}  // namespace Engine
