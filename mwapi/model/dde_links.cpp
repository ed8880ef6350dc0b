// Topics, items, links and LINK events of the window model.
#include "mwapi/model/dde_links.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>

#include "mwapi/model/attr_table.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/event_spec.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "base/syslog.h"
#include "platform/dde/dde_socket.h"
#include "platform/wake.h"

namespace zvk::mw {

namespace {

// Between the steps of every other wait, and at the time slice's pass:
// a client that connects while M hangs, reads or runs a long callback is
// answered.  A few milliseconds apart at most, so M code runs on at speed.
void serve_while_waiting() {
    static std::chrono::steady_clock::time_point last;
    dde::MDdeServer& s = dde::MDdeServer::Get();
    if (!s.Active()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(5)) return;
    last = now;
    s.Poll(0);
}

// The exchange's sockets are served from the model's pump, and from every
// wait, once anything of the exchange has been used.
dde::MDdeServer& server() {
    static const bool hooked = [] {
        MModel::SetLinkPoll(MModel::LinkPoll{[](int wait_ms) { dde::MDdeServer::Get().Poll(wait_ms); },
                                             [] { return dde::MDdeServer::Get().Active(); }});
        wake_idle_hook = serve_while_waiting;
        return true;
    }();
    (void)hooked;
    return dde::MDdeServer::Get();
}

std::string join_source(const std::string& service, const std::string& topic) {
    std::string out = service;
    out += '|';
    out += topic;
    return out;
}

// A service or a link that failed because the exchange's folder is
// refused (another user's, a link, open to others): the log names the
// folder and says why, for the M error (<MWAPI>) carries neither.
void report_refused_folder() {
    std::string dir, why;
    if (dde::SocketDir(&dir, &why)) return;
    ntLog(LOG_LEVEL_ERROR, "The exchange with other programs cannot be used: %s\n", why.c_str());
}

std::uint32_t handle_of(const std::string& id) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(id.c_str(), &end, 16);
    return end != nullptr && *end == '\0' && !id.empty() ? std::uint32_t(v) : 0;
}

// Never destroyed: windows that outlive it at the process's end still
// leave it.
std::vector<MDdeWindowTopic*>& window_topics() {
    static auto* topics = new std::vector<MDdeWindowTopic*>;
    return *topics;
}

MEventList* events_of(MElementRef ref) {
    if (!ref.IsValid()) return nullptr;
    return ref.GetEntity()->EventListFor(kw::EVENT);
}

void record_error(MElementRef ref, int id, int code) {
    if (ref.IsValid()) ref.GetEntity()->SetAttrError(id, code);
}

}  // namespace

// ---- events ------------------------------------------------------------------------

MQEventLink::MQEventLink(int type_id, std::string cb, MElementRef ref, std::string src, std::string it,
                         std::string id, bool conv)
    : MQEvent(type_id, kClassLink, std::move(cb), ref),
      source(std::move(src)),
      item(std::move(it)),
      link_id(std::move(id)),
      conversation(conv) {
    if (type == kw::LINKEXECUTE || type == kw::LINKOPEN || type == kw::LINKPOKE || type == kw::LINKREQUEST) ok = 1;
}

int MQEventLink::HasAttr(int id) const {
    switch (id) {
    case kw::LINKID:
    case kw::LINKSOURCE: return 1;
    case kw::LINKCOMMAND: return type == kw::LINKEXECUTE ? 1 : 0;
    case kw::LINKITEM: return type != kw::LINKEXECUTE && !conversation ? 1 : 0;
    case kw::LINKSTATUS: return type == kw::LINKACTION ? 1 : 0;
    case kw::LINKREASON: return type == kw::LINKACTION && !reason.empty() ? 1 : 0;
    default: return MQEvent::HasAttr(id);
    }
}

void MQEventLink::GetAttr(int id, std::string& out) const {
    if (id != kw::OK && HasAttr(id) == 0) return;
    switch (id) {
    case kw::LINKID: out += link_id; break;
    case kw::LINKSOURCE: out += source; break;
    case kw::LINKCOMMAND:
    case kw::LINKITEM: out += item; break;
    case kw::LINKSTATUS: out += status; break;
    case kw::LINKREASON: out += reason; break;
    default: MQEvent::GetAttr(id, out); break;
    }
}

void MQEventLink::OnDelivered() {
    const std::size_t bar = source.find('|');
    const std::string topic_name = bar == std::string::npos ? source : source.substr(bar + 1);
    const std::uint32_t conv = handle_of(link_id);
    if (type == kw::LINKOPEN) {
        if (conversation && ok != 1)
            if (dde::MDdeConversation* c = server().FindConversation(link_id)) c->Disconnect();
        return;
    }
    auto* topic = dynamic_cast<MDdeWindowTopic*>(server().FindTopic(topic_name));
    if (topic == nullptr) return;
    if (type == kw::LINKEXECUTE) {
        topic->SetExecuteResult(conv, ok == 1);
        topic->EnableCallbacks(conv);
    } else if (type == kw::LINKPOKE || type == kw::LINKREQUEST) {
        if (auto* it = dynamic_cast<MDdeGadgetItem*>(topic->FindItem(item))) {
            it->SetResult(conv, ok == 1);
            topic->EnableCallbacks(conv);
        }
    }
}

bool FireLinkEvent(MEventList* events, MElementRef element, std::unique_ptr<MQEventLink> event) {
    if (events == nullptr || !element.IsValid()) return false;
    MESpec* spec = events->FindSpec(event->type);
    if (spec == nullptr || !spec->CanFire()) return false;
    event->callback = spec->Callback();
    return MModel::Get().Loop().Enqueue(std::move(event));
}

// ---- a window's topic --------------------------------------------------------------

MDdeWindowTopic::MDdeWindowTopic(MElementRef window, std::string name) : window_(window) {
    Init(std::move(name));
    window_topics().push_back(this);
    server().AddTopic(this);
}

MDdeWindowTopic::~MDdeWindowTopic() {
    auto& list = window_topics();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void MakeLinkTopic(MAttrTbl& table, MElementRef window, std::unique_ptr<MDdeWindowTopic>& topic) {
    if (topic || !table.Present(kw::LINKTOPIC)) return;
    try {
        topic = std::make_unique<MDdeWindowTopic>(window, table.Text(kw::LINKTOPIC));
    } catch (const std::bad_alloc&) {
        topic.reset();
    }
}

void DeferredAnswers::Answered(std::uint32_t conv, bool ok) {
    auto at = held_.find(conv);
    if (at == held_.end()) return;
    at->second.answered = true;
    at->second.ok = ok;
}

int DeferredAnswers::Take(std::uint32_t conv) {
    auto at = held_.find(conv);
    if (at == held_.end()) return -1;
    if (!at->second.answered) return dde::kDeferred;
    const bool ok = at->second.ok;
    held_.erase(at);
    return ok ? dde::kDone : dde::kRefused;
}

MDdeWindowTopic* WindowTopicOf(MElementRef window) {
    for (MDdeWindowTopic* t : window_topics())
        if (t->Window() == window) return t;
    return nullptr;
}

void MDdeWindowTopic::OnConnect(dde::MDdeConversation& conv, const std::string& service, const std::string& topic) {
    last_conv_ = conv.Handle();
    FireLinkEvent(events_of(window_), window_,
                  std::make_unique<MQEventLink>(kw::LINKOPEN, "", window_, join_source(service, topic), "",
                                                conv.IdText(), true));
}

void MDdeWindowTopic::OnDisconnect(dde::MDdeConversation& conv) {
    answers_.Forget(conv.Handle());
    FireLinkEvent(events_of(window_), window_,
                  std::make_unique<MQEventLink>(kw::LINKCLOSE, "", window_, join_source(server().Service(), Name()),
                                                "", conv.IdText(), true));
}

int MDdeWindowTopic::OnExecute(dde::MDdeConversation& conv, const std::string& command) {
    last_conv_ = conv.Handle();
    // Asked again after the callback: its answer.
    const int held = answers_.Take(conv.Handle());
    if (held >= 0) return held;
    if (FireLinkEvent(events_of(window_), window_,
                      std::make_unique<MQEventLink>(kw::LINKEXECUTE, "", window_,
                                                    join_source(server().Service(), Name()), command, conv.IdText(),
                                                    false))) {
        answers_.Hold(conv.Handle());
        return dde::kDeferred;
    }
    // Nobody in M takes commands.
    return dde::kRefused;
}

// ---- a gadget's item ---------------------------------------------------------------

MDdeGadgetItem::MDdeGadgetItem(MLinkHost& host) : host_(host) {}

int MDdeGadgetItem::Request(dde::MDdeConversation& conv, std::string* data, bool advise) {
    // A masked field's text is never given away.
    if (host_.LinkMasked()) {
        answers_.Forget(conv.Handle());
        return dde::kRefused;
    }
    if (advise) {
        *data = host_.LinkText();
        return dde::kDone;
    }
    const int held = answers_.Take(conv.Handle());
    if (held == dde::kDone) *data = host_.LinkText();
    if (held >= 0) return held;
    const std::string topic = Topic() != nullptr ? Topic()->Name() : std::string();
    if (FireLinkEvent(host_.LinkEvents(), host_.LinkElement(),
                      std::make_unique<MQEventLink>(kw::LINKREQUEST, "", host_.LinkElement(),
                                                    join_source(server().Service(), topic), Name(), conv.IdText(),
                                                    false))) {
        answers_.Hold(conv.Handle());
        return dde::kDeferred;
    }
    *data = host_.LinkText();
    return dde::kDone;
}

int MDdeGadgetItem::Poke(dde::MDdeConversation& conv, const std::string& data) {
    const int held = answers_.Take(conv.Handle());
    if (held == dde::kDone) host_.LinkData(data);
    if (held >= 0) return held;
    const std::string topic = Topic() != nullptr ? Topic()->Name() : std::string();
    if (FireLinkEvent(host_.LinkEvents(), host_.LinkElement(),
                      std::make_unique<MQEventLink>(kw::LINKPOKE, "", host_.LinkElement(),
                                                    join_source(server().Service(), topic), Name(), conv.IdText(),
                                                    false))) {
        answers_.Hold(conv.Handle());
        return dde::kDeferred;
    }
    host_.LinkData(data);
    return dde::kDone;
}

// ---- a gadget's client link --------------------------------------------------------

class MDdeLink::Conversation : public dde::MDdeConversation {
  public:
    explicit Conversation(MDdeLink& link) : dde::MDdeConversation(true), link_(link) {}
    void OnComplete(std::uint32_t id, bool ok, bool busy, const std::string* data) override {
        link_.OnComplete(id, ok, busy, data);
    }
    void OnAdviseData(const std::string& item, const std::string* data) override { link_.OnAdviseData(item, data); }
    void OnClosed() override { link_.OnClosed(); }

  private:
    MDdeLink& link_;
};

// The time-out of the pending transaction: one-shot, on the model's timer
// list, which the window layer's clock drives.
class MDdeLink::Timeout : public MTimer {
  public:
    explicit Timeout(MDdeLink& link) : MTimer(1000, false, false), link_(link) {}
    bool Fire(std::uint32_t) override {
        link_.OnTimeout(id);
        return true;
    }
    std::uint32_t id = 0;

  private:
    MDdeLink& link_;
};

MDdeLink::MDdeLink(MLinkHost& host) : host_(host), timer_(std::make_unique<Timeout>(*this)) {
    // A link's conversation answers come on the exchange's sockets.
    (void)server();
}

MDdeLink::~MDdeLink() {
    Disconnect();
    StopTimer();
    conv_.reset();
}

std::string MDdeLink::Source() const { return join_source(service_, topic_); }

void MDdeLink::StopTimer() {
    if (!MModel::Running()) return;
    MTimerList& timers = MModel::Get().Timers();
    if (timers.Listed(timer_.get())) timers.Remove(timer_.get());
}

void MDdeLink::Abandon() {
    // A late answer to it is ignored.
    pending_ = 0;
}

bool MDdeLink::Connect(const std::string& source, const std::string& item, int mode) {
    if (mode == kLinkNone) return true;
    const MElementRef self = host_.LinkElement();
    if (!conv_) {
        try {
            conv_ = std::make_unique<Conversation>(*this);
        } catch (const std::bad_alloc&) {
            record_error(self, kw::LINKMODE, -1);
            return false;
        }
    }
    std::string service, topic;
    if (!dde::SplitSource(source, &service, &topic)) {
        record_error(self, kw::LINKSOURCE, 47);
        return false;
    }
    service_ = service;
    topic_ = topic;
    connected_ = conv_->Connect(service, topic);
    if (!connected_) {
        report_refused_folder();
        record_error(self, kw::LINKMODE, 47);
        return false;
    }
    conv_id_ = conv_->IdText();
    close_event_ = true;
    advise_item_ = item;
    item_ = item;
    hot_ = mode == kLinkAutomatic;
    if (mode == kLinkAutomatic || mode == kLinkNotify) advise_pending_ = conv_->AdviseStart(item, hot_);
    return true;
}

bool MDdeLink::Transact(float seconds, const std::string& item, int action) {
    if (!connected_) {
        record_error(host_.LinkElement(), kw::LINKACTION, 47);
        return false;
    }
    StopTimer();
    Abandon();
    item_ = item;
    switch (action) {
    case kLinkPoke: pending_ = conv_->Poke(item, host_.LinkText()); break;
    case kLinkRequest: pending_ = conv_->Request(item); break;
    case kLinkExecute: pending_ = conv_->Execute(host_.LinkText()); break;
    default: return false;
    }
    if (pending_ == 0) {
        // The conversation is gone already.
        FireAction("FAILED", "SERVER DIED");
        return true;
    }
    const double ms = double(seconds) * 1000.0;
    timer_->interval = ms >= double(INT32_MAX) ? std::uint32_t(INT32_MAX) : ms < 1 ? 1u : std::uint32_t(ms);
    timer_->id = pending_;
    MModel::Get().Timers().Add(timer_.get());
    return true;
}

int MDdeLink::Disconnect() {
    if (!connected_) return 0;
    StopTimer();
    Abandon();
    close_event_ = false;
    advise_pending_ = 0;
    conv_->Disconnect();
    connected_ = false;
    return 1;
}

void MDdeLink::FireAction(const char* status, const char* reason) {
    auto e = std::make_unique<MQEventLink>(kw::LINKACTION, "", host_.LinkElement(), Source(), item_, conv_id_, false);
    e->status = status;
    e->reason = reason;
    FireLinkEvent(host_.LinkEvents(), host_.LinkElement(), std::move(e));
}

void MDdeLink::OnComplete(std::uint32_t id, bool ok, bool busy, const std::string* data) {
    if (id != 0 && id == advise_pending_) {
        advise_pending_ = 0;
        return;
    }
    if (id == 0 || id != pending_) return;
    StopTimer();
    pending_ = 0;
    if (ok && data != nullptr) host_.LinkData(*data);
    FireAction(ok ? "SUCCESS" : "FAILED", ok ? "" : busy ? "BUSY" : "NOTPROCESSED");
}

void MDdeLink::OnAdviseData(const std::string& item, const std::string* data) {
    int type = kw::LINKNOTIFY;
    if (hot_ && data != nullptr) {
        host_.LinkData(*data);
        type = kw::LINKUPDATE;
    }
    FireLinkEvent(host_.LinkEvents(), host_.LinkElement(),
                  std::make_unique<MQEventLink>(type, "", host_.LinkElement(), Source(), item, conv_id_, false));
}

void MDdeLink::OnClosed() {
    connected_ = false;
    advise_pending_ = 0;
    if (pending_ != 0) {
        StopTimer();
        pending_ = 0;
        FireAction("FAILED", "SERVER DIED");
    }
    if (close_event_) {
        close_event_ = false;
        FireLinkEvent(host_.LinkEvents(), host_.LinkElement(),
                      std::make_unique<MQEventLink>(kw::LINKCLOSE, "", host_.LinkElement(), Source(), advise_item_,
                                                    conv_id_, false));
    }
}

void MDdeLink::OnTimeout(std::uint32_t id) {
    if (id == 0 || id != pending_) return;
    Abandon();
    FireAction("TIMEOUT", "");
}

// ---- the service and the poll ------------------------------------------------------

bool SetLinkService(const std::string& name) {
    if (server().SetService(name)) return true;
    if (!name.empty()) report_refused_folder();
    return false;
}
void ClearLinkService() { server().ClearService(); }

void PollLinks(int wait_ms) { server().Poll(wait_ms); }
bool LinksActive() { return server().Active(); }

std::vector<std::string> LinkSourceList() { return server().ListSources(); }

std::vector<std::string> LinkIdList() {
    std::vector<std::string> out;
    for (dde::MDdeConversation* c : server().Conversations()) out.push_back(c->IdText());
    return out;
}

std::string LinkIdValue(const std::string& id) {
    dde::MDdeConversation* c = server().FindConversation(id);
    if (c == nullptr) return "";
    return c->Client() ? "CLIENT" : "SERVER";
}

void KillLinkId(const std::string& id) {
    dde::MDdeConversation* c = server().FindConversation(id);
    if (c == nullptr) return;
    const bool client = c->Client();
    c->Disconnect();
    if (client) c->OnClosed();
}

void KillAllLinkIds() { server().DisconnectAll(); }

namespace {

// A sorted list of texts taken when the node is made, walked by key.
class MSsvnLinkListNode : public MSsvnNode {
  public:
    explicit MSsvnLinkListNode(bool ids) : ids_(ids), list_(ids ? LinkIdList() : LinkSourceList()) {}
    bool SetKey(std::string_view key) override {
        key_.assign(key.data(), key.size());
        auto it = std::find(list_.begin(), list_.end(), key_);
        found_ = !key_.empty() && it != list_.end();
        index_ = found_ ? std::size_t(it - list_.begin()) : 0;
        return found_;
    }
    bool NextKey() override {
        std::size_t i = 0;
        if (!key_.empty()) {
            i = std::size_t(std::upper_bound(list_.begin(), list_.end(), key_) - list_.begin());
        }
        return Stand(i);
    }
    bool PrevKey() override {
        std::size_t i = list_.size();
        if (!key_.empty()) i = std::size_t(std::lower_bound(list_.begin(), list_.end(), key_) - list_.begin());
        if (i == 0) return Stand(list_.size());
        return Stand(i - 1);
    }
    int Data() override { return found_ ? 1 : 0; }
    void GetValue(std::string& out) override {
        if (found_ && ids_) out += LinkIdValue(key_);
    }
    void Kill() override {
        if (found_ && ids_) KillLinkId(key_);
    }

  private:
    bool Stand(std::size_t i) {
        if (i >= list_.size()) {
            ClearKey();
            return false;
        }
        index_ = i;
        key_ = list_[i];
        found_ = true;
        return true;
    }
    bool ids_;
    std::vector<std::string> list_;
    std::size_t index_ = 0;
};

}  // namespace

std::unique_ptr<MSsvnNode> MakeLinkListNode(bool ids) { return std::make_unique<MSsvnLinkListNode>(ids); }

}  // namespace zvk::mw
