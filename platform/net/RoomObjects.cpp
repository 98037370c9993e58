#include "platform/net/RoomObjects.h"

#include <vector>

#include <fmt/format.h>

#include "platform/assets/Assets.h"
#include "platform/net/NetworkView.h"
#include "platform/net/internal/RoomConnection.h"
#include "platform/net/proto/room.pb.h"

namespace Engine {

namespace pb = knockoff::net;

namespace {
constexpr size_t STATE_MESSAGE_FRAMING = 64;  // the update's own fields around the records

pb::RpcTarget ToProto(RpcTarget target) {
    switch (target) {
        case RpcTarget::All: return pb::RPC_TARGET_ALL;
        case RpcTarget::Others: return pb::RPC_TARGET_OTHERS;
        case RpcTarget::AllBuffered: return pb::RPC_TARGET_ALL_BUFFERED;
    }
    return pb::RPC_TARGET_OTHERS;
}

float RotationZ(Quat rotation) {
    float z = rotation.EulerAngles().z;
    return z > 180.0f ? z - 360.0f : z;
}
}  // namespace

RoomObjects::RoomObjects(Runtime& runtime) : m_runtime(runtime) {}

// ---- objects ----

std::string RoomObjects::TemplatePath(const std::string& templateName) const {
    if (templateName.rfind("templates/", 0) == 0) return templateName;
    return "templates/" + templateName;
}

int RoomObjects::AllocateViewId(int actor) {
    for (int tries = 0; tries < int(VIEW_ID_BLOCK); ++tries) {
        int number = m_nextViewNumber;
        m_nextViewNumber = m_nextViewNumber % int(VIEW_ID_BLOCK - 1) + 1;
        int id = actor * int(VIEW_ID_BLOCK) + number;
        if (!FindView(id)) return id;
    }
    return 0;
}

GameObject* RoomObjects::Instantiate(const RoomLink& link, const std::string& templateName, Vec3 position,
                                     Quat rotation, uint8_t group, NetList data) {
    Assets& assets = m_runtime.Static<Assets>();
    std::string path = TemplatePath(templateName);
    if (!IsSafeAssetPath(path) || !assets.TemplateExists(path)) {
        m_runtime.Log().Error(fmt::format("room client: no template '{}' to create over the network", templateName));
        return nullptr;
    }
    int actor = link.actor;
    pb::CreateObject request;
    request.set_template_name(templateName);
    request.mutable_position()->set_x(position.x);
    request.mutable_position()->set_y(position.y);
    request.set_rotation(RotationZ(rotation));
    request.set_group(group);
    for (auto& d : data) d.ToProto(*request.add_data());

    GameObject* root = nullptr;
    {
        Runtime::CreationBatch batch(m_runtime);
        root = assets.Instantiate(path, nullptr, position, rotation);
        if (!root) {
            batch.Abandon();
            return nullptr;
        }
        auto views = root->GetComponentsInChildren<NetworkView>(true);
        if (views.empty()) {
            m_runtime.Log().Error(fmt::format("room client: template '{}' has no network view", templateName));
            batch.Abandon();
            return nullptr;
        }
        for (NetworkView* view : views) {
            int id = AllocateViewId(actor);
            view->Assign(id, actor, data);
            m_views[id] = view;  // taken now, so the next allocation skips it
            request.add_view_ids(uint32_t(id));
        }
        // Nobody else would have it: it is not made here either (the refusal is logged).
        if (link.connection && !link.connection->CreateObject(request)) {
            for (uint32_t id : request.view_ids()) m_views.erase(int(id));
            batch.Abandon();
            return nullptr;
        }
        m_networkObjects[int(request.view_ids(0))] = root;
    }
    return root;
}

void RoomObjects::Destroy(const RoomLink& link, GameObject& object) {
    NetworkView* view = object.GetComponent<NetworkView>();
    if (!view || view->ViewID() == 0) {
        m_runtime.Destroy(object);
        return;
    }
    if (!view->IsMine()) {
        m_runtime.Log().Warning(
            fmt::format("room client: cannot destroy '{}' (view {}): it belongs to actor {}", object.Name(),
                        view->ViewID(), view->OwnerActorNr()));
        return;
    }
    if (link.connection) link.connection->DestroyObject(uint32_t(view->ViewID()));
    m_runtime.Destroy(object);
}

NetworkView* RoomObjects::FindView(int viewId) const {
    auto it = m_views.find(viewId);
    return it == m_views.end() ? nullptr : it->second.Get();
}

void RoomObjects::RegisterView(NetworkView& view) {
    auto& slot = m_views[view.ViewID()];
    if (slot && slot.Get() != &view) {
        m_runtime.Log().Error(fmt::format("room client: view id {} is taken by '{}'; '{}' is not networked", view.ViewID(),
                                          slot->GetGameObject().Name(), view.GetGameObject().Name()),
                              &view);
        return;
    }
    slot = &view;
}

void RoomObjects::UnregisterView(NetworkView& view) {
    auto it = m_views.find(view.ViewID());
    if (it != m_views.end() && (!it->second || it->second.Get() == &view)) m_views.erase(it);
}

// ---- remote calls ----

void RoomObjects::DeclareRemoteCalls(std::span<const RemoteCallRule> table) {
    for (const RemoteCallRule& rule : table) {
        auto [it, added] = m_remoteCalls.try_emplace(rule.method, CallRule{rule.sender, rule.target});
        if (!added && (it->second.sender != rule.sender || it->second.target != rule.target))
            m_runtime.Log().Error(fmt::format("room client: remote call '{}' declared again with other rules; the "
                                              "first declaration holds",
                                              rule.method));
    }
}

RpcSender RoomObjects::CallSender(const std::string& method) const {
    auto it = m_remoteCalls.find(method);
    return it == m_remoteCalls.end() ? RpcSender::Anyone : it->second.sender;
}

std::optional<RpcTarget> RoomObjects::CallTarget(const std::string& method) const {
    auto it = m_remoteCalls.find(method);
    if (it == m_remoteCalls.end()) return std::nullopt;
    return it->second.target;
}

bool RoomObjects::SendRpc(const RoomLink& link, NetworkView& view, const std::string& method,
                          std::optional<RpcTarget> asked, NetList args) {
    if (view.ViewID() == 0) {
        m_runtime.Log().Warning(fmt::format("room client: remote call '{}' on an object without a view id", method), &view);
        return false;
    }
    std::optional<RpcTarget> declared = CallTarget(method);
    if (!declared && !asked) {
        m_runtime.Log().Warning(
            fmt::format("room client: remote call '{}' is not in the table of remote calls and names no target: not sent",
                        method),
            &view);
        return false;
    }
    if (declared && asked && *asked != *declared)
        m_runtime.Log().Warning(fmt::format("room client: remote call '{}' goes to {} by the table of remote calls, not {}",
                                            method, RpcTargetName(*declared), RpcTargetName(*asked)),
                                &view);
    RpcTarget target = declared ? *declared : *asked;
    if (link.connection) {
        std::vector<pb::Value> values(args.size());
        for (size_t i = 0; i < args.size(); ++i) args[i].ToProto(values[i]);
        // A call the others never get does not run here either: the participants stay alike.
        if (!link.connection->RemoteCall(uint32_t(view.ViewID()), method, ToProto(target), values)) return false;
    } else if (!link.offline && target == RpcTarget::Others) {
        m_runtime.Log().Warning(fmt::format("room client: remote call '{}' to others outside a room", method), &view);
        return false;
    }
    if (target != RpcTarget::Others) InvokeLocalRpc(link, view, method, args);
    return true;
}

void RoomObjects::InvokeLocalRpc(const RoomLink& link, NetworkView& view, const std::string& method,
                                 const NetList& args) {
    NetMessageInfo info;
    info.Sender = link.actor;
    info.SentServerTime = link.now;
    info.ReceivedServerTime = link.now;
    info.View = &view;
    view.Invoke(method, args, info);
}

void RoomObjects::OnRemoteCall(const RoomLink& link, const pb::RpcRelay& call) {
    NetworkView* view = FindView(int(call.view_id()));
    if (!view) {
        if (AllowWarningAbout(int(call.sender())))
            m_runtime.Log().Warning(fmt::format("room client: remote call '{}' from actor {} for view {}, which is not here",
                                                call.method(), call.sender(), call.view_id()));
        return;
    }
    NetList args;
    for (auto& a : call.args()) args.push_back(NetValue::FromProto(a));
    NetMessageInfo info;
    info.Sender = int(call.sender());
    info.SentServerTime = call.server_time();
    info.ReceivedServerTime = link.now;
    info.View = view;
    view->Invoke(call.method(), args, info);
}

void RoomObjects::OnObjectCreated(const pb::ObjectCreated& created) {
    const pb::CreateObject& object = created.object();
    Assets& assets = m_runtime.Static<Assets>();
    std::string path = TemplatePath(object.template_name());
    if (!IsSafeAssetPath(path) || !assets.TemplateExists(path)) {
        m_runtime.Log().Warning(fmt::format("room client: actor {} created '{}', a template that is not here",
                                            created.sender(), object.template_name()));
        return;
    }
    NetList data;
    for (auto& d : object.data()) data.push_back(NetValue::FromProto(d));
    Vec3 position{object.position().x(), object.position().y(), 0};
    Runtime::CreationBatch batch(m_runtime);
    GameObject* root = assets.Instantiate(path, nullptr, position, Quat::Euler(0, 0, object.rotation()));
    if (!root) {
        batch.Abandon();
        return;
    }
    auto views = root->GetComponentsInChildren<NetworkView>(true);
    if (views.size() != size_t(object.view_ids_size())) {
        m_runtime.Log().Warning(fmt::format("room client: '{}' from actor {} came with {} view ids for {} views",
                                            object.template_name(), created.sender(), object.view_ids_size(),
                                            views.size()));
        batch.Abandon();
        return;
    }
    for (size_t i = 0; i < views.size(); ++i) views[i]->Assign(int(object.view_ids(int(i))), int(created.sender()), data);
    m_networkObjects[int(object.view_ids(0))] = root;
}

void RoomObjects::OnObjectDestroyed(const pb::ObjectDestroyed& destroyed) {
    int id = int(destroyed.view_id());
    auto it = m_networkObjects.find(id);
    GameObject* object = nullptr;
    if (it != m_networkObjects.end()) {
        object = it->second.Get();
        m_networkObjects.erase(it);
    } else if (NetworkView* view = FindView(id)) {
        object = &view->GetGameObject();
    }
    if (object) m_runtime.Destroy(*object);
}

// ---- streams ----

void RoomObjects::SendStates(const RoomLink& link) {
    if (!link.connection) return;
    size_t budget = link.connection->Limits().unreliableBytes - STATE_MESSAGE_FRAMING;
    m_writer.Clear();
    NetMessageInfo info;
    info.Sender = link.actor;
    info.SentServerTime = link.now;
    info.ReceivedServerTime = link.now;
    for (auto& [id, ref] : m_views) {
        NetworkView* view = ref.Get();
        if (!view || !view->HasObserved() || !view->IsMine() || !view->GetGameObject().IsActiveInHierarchy()) continue;
        m_writer.BeginView(uint32_t(id));
        NetStream stream(m_writer);
        info.View = view;
        view->Serialize(stream, info);
        if (stream.Written() == 0) m_writer.CancelView();
        else m_writer.EndView();
        if (m_writer.Records().size() > budget) {
            link.connection->SendState(m_writer.Records());
            m_writer.Clear();
        }
    }
    if (m_writer.ViewCount() > 0) link.connection->SendState(m_writer.Records());
}

void RoomObjects::OnState(const RoomLink& link, const pb::StateRelay& state) {
    StateRecordsReader records(state.records());
    uint32_t id;
    std::string_view payload;
    NetMessageInfo info;
    info.Sender = int(state.sender());
    info.SentServerTime = double(state.sent_time_ms()) / 1000.0;
    info.ReceivedServerTime = link.now;
    // Records come in view id order, mostly one figure's views one after another: the view after
    // the last one found is tried before a search.
    auto last = m_views.end();
    while (records.Next(id, payload)) {
        auto next = last == m_views.end() ? last : std::next(last);
        last = next != m_views.end() && next->first == int(id) ? next : m_views.find(int(id));
        NetworkView* view = last == m_views.end() ? nullptr : last->second.Get();
        if (!view || view->IsMine()) continue;  // not here (yet), or ours after all
        if (view->OwnerActorNr() != info.Sender) continue;
        NetStream stream(payload);
        info.View = view;
        view->Serialize(stream, info);
        if (stream.Failed() && m_streamWarnings++ < 5)
            m_runtime.Log().Warning(
                fmt::format("room client: the stream of view {} from actor {} did not read back", id, info.Sender), view);
    }
}

void RoomObjects::DestroyNetworkObjects() {
    for (auto& [id, object] : m_networkObjects)
        if (GameObject* o = object.Get()) m_runtime.Destroy(*o);
    m_networkObjects.clear();
}

// ---- warnings ----

bool RoomObjects::AllowWarningAbout(int sender) { return m_warnings.Allow(sender, m_runtime.RealNow()); }

void RoomObjects::FlushWarnings() {
    m_warnings.Flush(m_runtime.RealNow(), [&](int sender, uint64_t held) {
        m_runtime.Log().Warning(fmt::format("room client: {} more warnings about messages from actor {} not logged (at "
                                            "most {} per {:g} s)",
                                            held, sender, m_warnings.LinesPerInterval(), m_warnings.Interval()));
    });
}

}  // namespace Engine
