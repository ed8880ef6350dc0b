// The server object, its topics, items and conversations.
#include "shell/dde/dde_server.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/host_codepage.h"

namespace zvk::dde {

namespace {

// How long a client's connect waits for the server's answer (real time).
constexpr int kConnectWaitMs = 2000;
// How long the source list waits for each service's topics.
constexpr int kListWaitMs = 500;

// A tab is written only once there is text before it, so "A" and "B" give "A", tab, "B", while an
// empty first part leaves no tab behind.
std::string join_tabs(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) out += '\t';
        out += p;
    }
    return out;
}

// A built-in item whose answer is one text made when it is asked for.
class TextItem : public MDdeItem {
  public:
    using Answer = std::string (*)(MDdeTopic& topic);
    // The function is kept, not its text, so each request sees the topics and items as they are at
    // that moment. An item without a topic refuses, since the function needs one to look at.
    TextItem(const char* name, Answer answer) : answer_(answer) { SetName(name); }
    int Request(MDdeConversation&, std::string* data, bool) override {
        if (Topic() == nullptr) return kRefused;
        *data = answer_(*Topic());
        return kDone;
    }

  private:
    Answer answer_;
};

std::string formats_of(MDdeTopic&) {
    // Every item of ours offers text alone.
    return "TEXT";
}

std::string item_list_of(MDdeTopic& topic) {
    std::vector<std::string> names;
    for (MDdeItem* item : topic.Items()) names.push_back(item->Name());
    return join_tabs(names);
}

std::string topics_of(MDdeTopic&) {
    std::vector<std::string> names;
    for (MDdeTopic* t : MDdeServer::Get().Topics()) names.push_back(t->Name());
    return join_tabs(names);
}

std::string sys_items_of(MDdeTopic&) { return "Formats\tSysItems\tTopicItemList\tTopics"; }

// The server while it lives: topics and conversations that outlive it (at
// the process's end) no longer reach it.
MDdeServer* g_alive = nullptr;

}  // namespace

// Runs of bars count as one and leading bars are skipped; what follows the second name is ignored.
// "|SVC||TOPIC|x" gives "SVC" and "TOPIC". "SVC|" has only one name, so the answer is false and
// both results stay untouched.
bool SplitSource(std::string_view source, std::string* service, std::string* topic) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < source.size() && tokens.size() < 2) {
        while (i < source.size() && source[i] == '|') ++i;
        const std::size_t start = i;
        while (i < source.size() && source[i] != '|') ++i;
        if (i > start) tokens.emplace_back(source.substr(start, i - start));
    }
    if (tokens.size() < 2) return false;
    *service = tokens[0];
    *topic = tokens[1];
    return true;
}

// ---- items -------------------------------------------------------------------------

MDdeItem::~MDdeItem() { Detach(); }

bool MDdeItem::Attach(MDdeTopic& topic) { return topic.AddItem(this); }

void MDdeItem::Detach() {
    if (topic_ != nullptr) topic_->RemoveItem(this);
}

// Goes through g_alive and not MDdeServer::Get(), which at the process's end would hand back an
// object already destroyed. An item attached to no topic has nobody to tell.
void MDdeItem::PostAdvise() {
    if (topic_ != nullptr && g_alive != nullptr) g_alive->PostAdvise(*topic_, *this);
}

// ---- topics ------------------------------------------------------------------------

MDdeTopic::MDdeTopic() = default;

MDdeTopic::~MDdeTopic() {
    // Done first, while the name is still there, because the server finds the conversations to end
    // by it. Afterwards the items lose their pointer to this topic, so that their own Detach does
    // not reach into a destroyed object.
    if (g_alive != nullptr) g_alive->RemoveTopic(this);
    // Items that outlive their topic are only unlisted.
    for (MDdeItem* item : items_) item->topic_ = nullptr;
    items_.clear();
}

void MDdeTopic::Init(std::string name) {
    name_ = std::move(name);
    // A second Init only changes the name; the two built-in items are made once.
    if (!formats_) {
        formats_ = std::make_unique<TextItem>("Formats", formats_of);
        item_list_ = std::make_unique<TextItem>("TopicItemList", item_list_of);
        // This already posts an advise from the item list, which has no topic yet, so nothing
        // comes of it. Attaching the list itself then posts one that can be delivered.
        formats_->Attach(*this);
        item_list_->Attach(*this);
    }
}

bool MDdeTopic::AddItem(MDdeItem* item) {
    // An item belongs to one topic at a time and must be detached before it joins another. Names
    // are not compared: of two items with the same name, FindItem answers the one attached first.
    if (item == nullptr || item->topic_ != nullptr) return false;
    items_.push_back(item);
    item->topic_ = this;
    if (item_list_) item_list_->PostAdvise();
    return true;
}

void MDdeTopic::RemoveItem(MDdeItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    // Cleared before the advise below, so a Detach that comes later, from the destructor for one,
    // finds nothing to do.
    item->topic_ = nullptr;
    if (item_list_ && item != item_list_.get()) item_list_->PostAdvise();
    // A transaction held for the item's answer is asked again: with the
    // item gone it is refused rather than held for ever.
    if (g_alive != nullptr)
        for (MDdeConversation* c : g_alive->Conversations())
            if (!c->client_ && c->held_ && host_equal_any_case(c->topic_, name_)) c->enabled_ = true;
}

MDdeItem* MDdeTopic::FindItem(std::string_view name) const {
    for (MDdeItem* item : items_)
        if (host_equal_any_case(item->Name(), name)) return item;
    return nullptr;
}

void MDdeTopic::EnableCallbacks(std::uint32_t conversation) {
    if (g_alive == nullptr) return;
    // Only the mark is set here; the held transaction is asked again when Poll next serves the
    // conversation. A handle whose conversation has ended is passed over.
    if (MDdeConversation* conv = g_alive->FindConversation(conversation)) conv->enabled_ = true;
}

// ---- conversations -----------------------------------------------------------------

MDdeConversation::MDdeConversation(bool client) : client_(client), handle_(MDdeServer::Get().NextHandle()) {}

// Closes without a goodbye frame, unlike Disconnect, and leaves the server's list so that no
// dangling pointer stays in it.
MDdeConversation::~MDdeConversation() {
    channel_.Close();
    if (g_alive != nullptr) g_alive->Unlist(this);
}

// Eight upper-case hexadecimal digits with leading zeros: handle 26 gives "0000001A". The fixed
// width makes the order of the texts the order of the numbers, and List sorts by it.
std::string MDdeConversation::IdText() const {
    char b[12];
    std::snprintf(b, sizeof b, "%8.8X", static_cast<unsigned>(handle_));
    return b;
}

bool MDdeConversation::Connect(const std::string& service, const std::string& topic) {
    if (channel_.Open()) Disconnect();
    MDdeServer& server = MDdeServer::Get();
    const int fd = ConnectService(service);
    if (fd < 0) return false;
    Channel channel(fd);
    Frame hello;
    hello.kind = kConnect;
    hello.a = topic;
    hello.b = server.Service();
    if (!channel.Send(hello)) return false;
    // A service of this same process answers from its own poll.
    const bool own = server.Registered() && dde::SameServiceName(service, server.Service());
    Frame answer;
    Channel::Read r = Channel::Read::kNone;
    // Another service gets one wait of the full 2000 ms. A service of this process can accept only
    // from Poll, so here polling alternates with waits of 10 ms, at most 200 rounds, which is the
    // same 2000 ms.
    for (int waited = 0; waited < kConnectWaitMs; waited += 10) {
        if (own) server.Poll(0);
        r = channel.WaitNext(&answer, own ? 10 : kConnectWaitMs);
        if (r != Channel::Read::kNone || !own) break;
    }
    // A service without the topic also answers, but with kOk missing, so the kind of frame alone
    // does not mean success.
    if (r != Channel::Read::kFrame || answer.kind != kConnectAck || (answer.flags & kOk) == 0) return false;
    // The channel moves into the conversation.
    channel_.Close();
    channel_.Swap(channel);
    service_ = service;
    topic_ = topic;
    server.List(this);
    return true;
}

// Answers the transaction's number, or 0 when it could not be sent. The result comes later, when
// Poll reads it and hands OnComplete the same number.
std::uint32_t MDdeConversation::Send(std::uint8_t kind, std::uint8_t flags, const std::string& a,
                                     const std::string& data) {
    if (!channel_.Open()) return 0;
    Frame f;
    f.kind = kind;
    f.flags = flags;
    f.id = ++MDdeServer::Get().last_transaction_;
    // The counter is shared by all conversations. When it wraps round to 0 it is moved on to 1,
    // since 0 means failure to the caller.
    if (f.id == 0) f.id = ++MDdeServer::Get().last_transaction_;
    f.a = a;
    f.data = data;
    return channel_.Send(f) ? f.id : 0;
}

std::uint32_t MDdeConversation::Request(const std::string& item) { return Send(kRequest, 0, item, ""); }
std::uint32_t MDdeConversation::Poke(const std::string& item, const std::string& data) {
    return Send(kPoke, 0, item, data);
}
std::uint32_t MDdeConversation::Execute(const std::string& command) { return Send(kExecute, 0, "", command); }
std::uint32_t MDdeConversation::AdviseStart(const std::string& item, bool hot) {
    // A hot link gets the new data with every advise; without kHot only the notice is sent, and
    // the client has to request the data itself.
    return Send(kAdviseStart, hot ? kHot : 0, item, "");
}
// No number is handed back, because the server sends no result for this kind.
void MDdeConversation::AdviseStop(const std::string& item) { Send(kAdviseStop, 0, item, ""); }

void MDdeConversation::Disconnect() {
    if (channel_.Open()) {
        Frame bye;
        bye.kind = kDisconnect;
        channel_.Send(bye);
    }
    channel_.Close();
    if (g_alive == nullptr) return;
    // A client conversation is only taken off the list and its object lives on. One of the
    // server's is destroyed by the call at the end, so nothing may touch a member after it.
    if (client_) {
        g_alive->Unlist(this);
        return;
    }
    g_alive->DropServerConversation(this);
}

// ---- the server --------------------------------------------------------------------

MDdeServer& MDdeServer::Get() {
    static MDdeServer server;
    return server;
}

MDdeServer::MDdeServer() {
    // The advises posted while the system topic is filled already arrive here and find no
    // conversations. Calling Get() at this point would enter the initialisation of its static a
    // second time.
    g_alive = this;
    system_ = std::make_unique<MDdeTopic>();
    system_->Init("System");
    topics_.push_back(system_.get());
    // "Topics" has to stay the first entry: AddTopic and RemoveTopic post their advise through
    // system_items_[0].
    system_items_.push_back(std::make_unique<TextItem>("Topics", topics_of));
    system_items_.push_back(std::make_unique<TextItem>("SysItems", sys_items_of));
    for (auto& item : system_items_) item->Attach(*system_);
}

MDdeServer::~MDdeServer() {
    // The process ends: the name is given up; nobody is told.
    CloseService(listen_fd_, service_);
    listen_fd_ = -1;
    for (auto& p : pending_) p->Close();
    for (MDdeConversation* c : conversations_) c->channel_.Close();
    conversations_.clear();
    // The destructors run here call Unlist while g_alive is still set; with the list emptied just
    // before, they find nothing to remove.
    owned_.clear();
    // Cleared before the items and topics go, so that their destructors neither post advises nor
    // call RemoveTopic on a server half taken down.
    g_alive = nullptr;
    // Items and topics of the server go with it.
    system_items_.clear();
    topics_.clear();
    system_.reset();
}

bool MDdeServer::SetService(const std::string& name) {
    // Changing the name ends every conversation first. An empty name therefore serves to give up
    // the service, though the answer is false.
    if (listen_fd_ >= 0) ClearService();
    if (name.empty()) return false;
    const int fd = ListenService(name);
    if (fd < 0) return false;
    listen_fd_ = fd;
    service_ = name;
    return true;
}

void MDdeServer::ClearService() {
    if (listen_fd_ < 0) return;
    // This ends the client conversations of this process as well, not only those held under the
    // name.
    DisconnectAll();
    CloseService(listen_fd_, service_);
    listen_fd_ = -1;
    for (auto& p : pending_) p->Close();
    pending_.clear();
}

bool MDdeServer::AddTopic(MDdeTopic* topic) {
    // The topic is listed, not owned: the caller keeps it, and its destructor takes it off the
    // list. Adding it twice is refused.
    if (topic == nullptr || std::find(topics_.begin(), topics_.end(), topic) != topics_.end()) return false;
    topics_.push_back(topic);
    if (system_items_.size() > 0) system_items_[0]->PostAdvise();
    return true;
}

void MDdeServer::RemoveTopic(MDdeTopic* topic) {
    auto it = std::find(topics_.begin(), topics_.end(), topic);
    if (it == topics_.end()) return;
    // Taken off before its conversations end, so DropServerConversation no longer finds this topic
    // by name and does not call its OnDisconnect, even while it is being destroyed.
    topics_.erase(it);
    // The conversations on the topic end with it.
    std::vector<MDdeConversation*> on_it;
    // Collected first, because every Disconnect takes an entry out of conversations_ and would
    // upset a loop running over it.
    for (MDdeConversation* c : conversations_)
        if (!c->client_ && host_equal_any_case(c->topic_, topic->Name())) on_it.push_back(c);
    for (MDdeConversation* c : on_it) c->Disconnect();
    if (system_items_.size() > 0) system_items_[0]->PostAdvise();
}

MDdeTopic* MDdeServer::FindTopic(std::string_view name) const {
    for (MDdeTopic* t : topics_)
        if (host_equal_any_case(t->Name(), name)) return t;
    return nullptr;
}

void MDdeServer::List(MDdeConversation* conv) {
    const std::string id = conv->IdText();
    // The list is kept sorted by IdText, so a binary search gives the place to insert. A client
    // conversation that connects again while still listed is not entered twice.
    auto it = std::lower_bound(conversations_.begin(), conversations_.end(), id,
                               [](const MDdeConversation* c, const std::string& key) { return c->IdText() < key; });
    if (it != conversations_.end() && (*it)->IdText() == id) return;
    conversations_.insert(it, conv);
}

void MDdeServer::Unlist(MDdeConversation* conv) {
    auto it = std::find(conversations_.begin(), conversations_.end(), conv);
    if (it != conversations_.end()) conversations_.erase(it);
}

MDdeConversation* MDdeServer::FindConversation(std::uint32_t handle) const {
    for (MDdeConversation* c : conversations_)
        if (c->handle_ == handle) return c;
    return nullptr;
}

MDdeConversation* MDdeServer::FindConversation(std::string_view id_text) const {
    for (MDdeConversation* c : conversations_)
        if (c->IdText() == id_text) return c;
    return nullptr;
}

void MDdeServer::DisconnectAll() {
    while (!conversations_.empty()) {
        MDdeConversation* c = conversations_.back();
        // Read before Disconnect, which destroys a conversation of the server's. Each round takes
        // the last entry off the list, and that is what ends the loop.
        const bool client = c->client_;
        c->Disconnect();
        // A client conversation tells its link that it is gone.
        if (client) c->OnClosed();
    }
}

void MDdeServer::DropServerConversation(MDdeConversation* conv) {
    Unlist(conv);
    auto it = std::find_if(owned_.begin(), owned_.end(), [&](const auto& p) { return p.get() == conv; });
    if (it == owned_.end()) return;
    // Moved out of the list but kept until the function returns, so OnDisconnect still gets a live
    // object although its handle can no longer be found. A second call for the same conversation
    // stops above and tells nobody.
    std::unique_ptr<MDdeConversation> gone = std::move(*it);
    owned_.erase(it);
    if (MDdeTopic* topic = FindTopic(gone->topic_)) topic->OnDisconnect(*gone);
}

bool MDdeServer::Active() const { return listen_fd_ >= 0 || !conversations_.empty() || !pending_.empty(); }

void MDdeServer::PostAdvise(MDdeTopic& topic, MDdeItem& item) {
    // Handles are kept instead of pointers, because an item's Request may end a conversation
    // further down the list; its handle is then not found and it is skipped.
    std::vector<std::uint32_t> handles;
    for (MDdeConversation* c : conversations_)
        if (!c->client_ && host_equal_any_case(c->topic_, topic.Name())) handles.push_back(c->handle_);
    for (std::uint32_t h : handles) {
        MDdeConversation* c = FindConversation(h);
        if (c == nullptr) continue;
        for (const auto& loop : c->advise_) {
            if (!host_equal_any_case(loop.first, item.Name())) continue;
            Frame f;
            f.kind = kAdviseData;
            f.a = loop.first;
            if (loop.second) {
                std::string data;
                // An item that refuses or defers here sends this client nothing at all; an advise
                // is not held for later as a request is.
                if (item.Request(*c, &data, true) != kDone) break;
                f.flags = kHasData;
                f.data = std::move(data);
            }
            c->channel_.Send(f);
            break;
        }
    }
}

void MDdeServer::Accept() {
    if (listen_fd_ < 0) return;
    for (;;) {
        const int fd = AcceptPeer(listen_fd_);
        if (fd < 0) return;
        // A peer has named no topic yet, so it waits here until its first frame says what it
        // wants.
        pending_.push_back(std::make_unique<Channel>(fd));
    }
}

// The first frame decides: a topic list is answered and the peer let go, a connect to a known
// topic becomes a conversation, and all else is dropped. The index moves on only past peers that
// have sent nothing; for the others the entry is erased and the next one slides into its place.
void MDdeServer::ServePending() {
    for (std::size_t i = 0; i < pending_.size();) {
        Channel& ch = *pending_[i];
        Frame f;
        const Channel::Read r = ch.Next(&f);
        if (r == Channel::Read::kNone) {
            ++i;
            continue;
        }
        std::unique_ptr<Channel> taken = std::move(pending_[i]);
        pending_.erase(pending_.begin() + std::ptrdiff_t(i));
        if (r != Channel::Read::kFrame) continue;
        if (f.kind == kListTopics) {
            Frame answer;
            answer.kind = kTopicList;
            answer.a = service_;
            answer.data = topics_of(*system_);
            taken->Send(answer);
            continue;
        }
        if (f.kind != kConnect) continue;
        MDdeTopic* topic = FindTopic(f.a);
        Frame answer;
        answer.kind = kConnectAck;
        answer.flags = topic != nullptr ? kOk : 0;
        // An unknown topic is still answered, without kOk, so the client need not wait until its
        // time runs out.
        if (!taken->Send(answer) || topic == nullptr) continue;
        auto conv = std::make_unique<MDdeConversation>(false);
        conv->channel_.Swap(*taken);
        conv->service_ = f.b;
        // The topic's own spelling is kept, since the client may have written the name in another
        // case.
        conv->topic_ = topic->Name();
        MDdeConversation* c = conv.get();
        owned_.push_back(std::move(conv));
        List(c);
        // Called last, when the conversation is owned and listed, so the topic can already find it
        // by its handle.
        topic->OnConnect(*c, service_, topic->Name());
    }
}

// Answers false only for a deferred transaction. Nothing has been sent then, and the caller has to
// keep the frame to ask again.
bool MDdeServer::Serve(MDdeConversation& conv, const Frame& f) {
    MDdeTopic* topic = FindTopic(conv.topic_);
    Frame answer;
    answer.kind = kResult;
    answer.id = f.id;
    // Starts as refused, so a missing topic or item still gets an answer, one without kOk.
    int result = kRefused;
    switch (f.kind) {
    case kRequest: {
        MDdeItem* item = topic != nullptr ? topic->FindItem(f.a) : nullptr;
        std::string data;
        if (item != nullptr) result = item->Request(conv, &data, false);
        if (result == kDone) {
            answer.flags = kHasData;
            answer.data = std::move(data);
        }
        break;
    }
    case kPoke: {
        MDdeItem* item = topic != nullptr ? topic->FindItem(f.a) : nullptr;
        if (item != nullptr) result = item->Poke(conv, f.data);
        break;
    }
    case kExecute:
        if (topic != nullptr) result = topic->OnExecute(conv, f.data);
        break;
    case kAdviseStart: {
        MDdeItem* item = topic != nullptr ? topic->FindItem(f.a) : nullptr;
        if (item != nullptr && item->IsAdvisable()) {
            result = kDone;
            // A conversation has one link an item. Starting it again only switches between hot and
            // not hot, so PostAdvise can stop at the first match.
            auto it = std::find_if(conv.advise_.begin(), conv.advise_.end(),
                                   [&](const auto& loop) { return host_equal_any_case(loop.first, f.a); });
            if (it != conv.advise_.end())
                it->second = (f.flags & kHot) != 0;
            else
                conv.advise_.emplace_back(item->Name(), (f.flags & kHot) != 0);
        }
        break;
    }
    case kAdviseStop:
        conv.advise_.erase(
            std::remove_if(conv.advise_.begin(), conv.advise_.end(),
                           [&](const auto& loop) { return host_equal_any_case(loop.first, f.a); }),
            conv.advise_.end());
        return true;
    default:
        // Not a transaction a client sends on a conversation.
        result = kRefused;
        break;
    }
    if (result == kDeferred) return false;
    // Added to the flags, not assigned, because a request that is done has kHasData set already.
    if (result == kDone) answer.flags |= kOk;
    conv.channel_.Send(answer);
    return true;
}

void MDdeServer::ServeConversation(std::uint32_t handle) {
    for (;;) {
        // Looked up anew each round, because what Serve calls may have ended the conversation.
        MDdeConversation* c = FindConversation(handle);
        if (c == nullptr) return;
        // While a transaction is held no further frame is read, so the client gets its results in
        // the order it asked.
        if (c->held_) {
            if (!c->enabled_) return;
            // Cleared before asking, so that an EnableCallbacks made during the call stands and
            // the next poll asks once more.
            c->enabled_ = false;
            Frame f = c->held_frame_;
            c->held_ = false;
            if (!Serve(*c, f)) {
                // Deferred once more: held again.
                c->held_ = true;
                c->held_frame_ = std::move(f);
                return;
            }
            continue;
        }
        Frame f;
        const Channel::Read r = c->channel_.Next(&f);
        if (r == Channel::Read::kNone) return;
        if (r != Channel::Read::kFrame || f.kind == kDisconnect) {
            // Gone, said goodbye or sent garbage: the conversation ends.
            c->channel_.Close();
            DropServerConversation(c);
            return;
        }
        if (!Serve(*c, f)) {
            c->held_ = true;
            c->enabled_ = false;
            c->held_frame_ = std::move(f);
            return;
        }
    }
}

void MDdeServer::ReadClient(std::uint32_t handle) {
    for (;;) {
        MDdeConversation* c = FindConversation(handle);
        if (c == nullptr) return;
        Frame f;
        const Channel::Read r = c->channel_.Next(&f);
        if (r == Channel::Read::kNone) return;
        if (r != Channel::Read::kFrame || f.kind == kDisconnect) {
            c->channel_.Close();
            // Unlisted before OnClosed, which thus finds the conversation gone from the server.
            // The object is not destroyed here.
            Unlist(c);
            c->OnClosed();
            return;
        }
        if (f.kind == kResult) {
            // A null pointer means that no data came, which is different from data that is an
            // empty text.
            c->OnComplete(f.id, (f.flags & kOk) != 0, (f.flags & kBusy) != 0,
                          (f.flags & kHasData) != 0 ? &f.data : nullptr);
        } else if (f.kind == kAdviseData) {
            c->OnAdviseData(f.a, (f.flags & kHasData) != 0 ? &f.data : nullptr);
        }
        // Anything else a server sends on a conversation is ignored.
    }
}

bool MDdeServer::Poll(int wait_ms) {
    // A callback that polls again gets false at once; otherwise it would serve the same lists from
    // inside the pass that is walking them.
    if (in_poll_) return false;
    in_poll_ = true;
    bool handled = false;
    if (wait_ms > 0) {
        std::vector<pollfd> fds;
        if (listen_fd_ >= 0) fds.push_back({listen_fd_, POLLIN, 0});
        for (auto& p : pending_) fds.push_back({p->Fd(), POLLIN, 0});
        bool ready = false;
        for (MDdeConversation* c : conversations_) {
            // A held transaction that may be asked again is work at hand, so the pass does not
            // sleep.
            if (c->held_ && c->enabled_) ready = true;
            // Its unread frames would end every wait at once, although nothing may be read from it
            // yet.
            if (c->held_) continue;
            // Room to write is asked for only with output waiting; an idle socket is nearly always
            // writable and the wait would never sleep.
            fds.push_back({c->channel_.Fd(), short(POLLIN | (c->channel_.HasOutput() ? POLLOUT : 0)), 0});
        }
        if (!ready && !fds.empty()) ::poll(fds.data(), fds.size(), wait_ms);
    }
    const std::size_t before = conversations_.size() + pending_.size();
    Accept();
    if (pending_.size() + conversations_.size() != before) handled = true;
    const std::size_t waiting = pending_.size();
    ServePending();
    if (pending_.size() != waiting) handled = true;
    std::vector<std::pair<std::uint32_t, bool>> handles;
    // Gathered after ServePending, so a conversation that has just connected is served in this
    // same pass, and as handles, because the callbacks may change the list.
    for (MDdeConversation* c : conversations_) handles.emplace_back(c->handle_, c->client_);
    for (const auto& h : handles) {
        if (h.second)
            ReadClient(h.first);
        else
            ServeConversation(h.first);
    }
    in_poll_ = false;
    return handled;
}

std::vector<std::string> MDdeServer::ListSources() {
    std::vector<std::string> out;
    for (const std::string& service : dde::ListServices()) {
        // This process would answer only from its own Poll, which does not run here, so asking
        // itself would just use up the 500 ms.
        if (Registered() && dde::SameServiceName(service, service_)) continue;
        const int fd = ConnectService(service);
        if (fd < 0) continue;
        Channel ch(fd);
        Frame ask;
        ask.kind = kListTopics;
        Frame answer;
        if (!ch.Send(ask) || ch.WaitNext(&answer, kListWaitMs) != Channel::Read::kFrame ||
            answer.kind != kTopicList)
            continue;
        std::size_t at = 0;
        // For service "SVC" the data "A", tab, "B" gives "SVC|A" and "SVC|B", the form SplitSource
        // takes apart. Empty data gives one empty name, which is skipped.
        while (at <= answer.data.size()) {
            std::size_t tab = answer.data.find('\t', at);
            if (tab == std::string::npos) tab = answer.data.size();
            const std::string topic = answer.data.substr(at, tab - at);
            at = tab + 1;
            if (topic.empty()) continue;
            std::string text = service;
            text += '|';
            text += topic;
            // Kept sorted as it grows, with a source that is already there left out.
            auto it = std::lower_bound(out.begin(), out.end(), text);
            if (it == out.end() || *it != text) out.insert(it, text);
        }
    }
    return out;
}

void MDdeServer::ResetForTest() {
    ClearService();
    // Needed besides ClearService, which returns at once when no service is registered, though
    // client conversations may still be open. Topics stay listed.
    DisconnectAll();
    owned_.clear();
    conversations_.clear();
    pending_.clear();
}

}  // namespace zvk::dde
