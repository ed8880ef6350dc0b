// The program's side of the data exchange between programs: one server
// object for the process, serving the System topic and the topics the
// windows add (each with its items), under the service name M registers
// (^$DISPLAY LINKSERVICE); and the client conversations that gadget links
// open to other programs' services.  Everything runs on the thread that
// runs M code, from the pump (Poll): the sockets are never read elsewhere,
// and no M code runs here: topics and items that need M's answer queue an
// event and defer the transaction (kDeferred) until EnableCallbacks.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dde/dde_socket.h"

namespace zvk::dde {

class MDdeConversation;
class MDdeServer;
class MDdeTopic;

// What an item or topic answers a transaction.
enum TransactionResult : int { kDone = 0, kRefused = 1, kDeferred = 2 };

class MDdeItem {
  public:
    MDdeItem() = default;
    virtual ~MDdeItem();
    MDdeItem(const MDdeItem&) = delete;
    MDdeItem& operator=(const MDdeItem&) = delete;

    // Whether an advise loop may be started on the item.
    virtual bool IsAdvisable() { return true; }
    virtual int Poke(MDdeConversation& conv, const std::string& data) {
        (void)conv;
        (void)data;
        return kRefused;
    }
    // Fills *data for kDone; `advise` is set for the data of a hot loop.
    virtual int Request(MDdeConversation& conv, std::string* data, bool advise) {
        (void)conv;
        (void)data;
        (void)advise;
        return kRefused;
    }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Name() const { return name_; }
    // Lists the item under a topic (false: listed already); Detach takes
    // it off again.
    bool Attach(MDdeTopic& topic);
    void Detach();
    MDdeTopic* Topic() const { return topic_; }
    // Sends the item's data (hot loops) or a notice (warm loops) to every
    // conversation that holds an advise loop on it.
    void PostAdvise();

  private:
    friend class MDdeTopic;
    std::string name_;
    MDdeTopic* topic_ = nullptr;
};

class MDdeTopic {
  public:
    MDdeTopic();
    virtual ~MDdeTopic();
    MDdeTopic(const MDdeTopic&) = delete;
    MDdeTopic& operator=(const MDdeTopic&) = delete;

    // Names the topic and attaches its items "Formats" and "TopicItemList".
    void Init(std::string name);
    const std::string& Name() const { return name_; }
    virtual void OnConnect(MDdeConversation& conv, const std::string& service, const std::string& topic) {
        (void)conv;
        (void)service;
        (void)topic;
    }
    virtual void OnDisconnect(MDdeConversation& conv) { (void)conv; }
    virtual int OnExecute(MDdeConversation& conv, const std::string& command) {
        (void)conv;
        (void)command;
        return kRefused;
    }
    bool AddItem(MDdeItem* item);
    void RemoveItem(MDdeItem* item);
    // First item whose name matches without regard to case; null if none.
    MDdeItem* FindItem(std::string_view name) const;
    const std::vector<MDdeItem*>& Items() const { return items_; }
    // Lets a conversation held by a deferred answer go on: the transaction
    // is asked again at the next poll.
    void EnableCallbacks(std::uint32_t conversation);

  private:
    friend class MDdeItem;
    std::string name_;
    std::vector<MDdeItem*> items_;
    std::unique_ptr<MDdeItem> formats_, item_list_;
};

// One conversation: a server conversation that another program opened to
// a topic of ours (made and owned by the server), or a client one that a
// link of ours opened (owned by the link, listed while connected).
class MDdeConversation {
  public:
    explicit MDdeConversation(bool client);
    virtual ~MDdeConversation();
    MDdeConversation(const MDdeConversation&) = delete;
    MDdeConversation& operator=(const MDdeConversation&) = delete;

    std::uint32_t Handle() const { return handle_; }
    // The handle as 8 upper-case hexadecimal digits.
    std::string IdText() const;
    bool Client() const { return client_; }
    const std::string& Service() const { return service_; }
    const std::string& TopicName() const { return topic_; }
    bool Connected() const { return channel_.Open(); }

    // Client: connects to a service's topic (waiting a bounded time for
    // the answer); false when no such service or topic answers.
    bool Connect(const std::string& service, const std::string& topic);
    // Client transactions, asynchronous: the transaction id, 0 when it
    // could not be sent.  The answer comes to OnComplete.
    std::uint32_t Request(const std::string& item);
    std::uint32_t Poke(const std::string& item, const std::string& data);
    std::uint32_t Execute(const std::string& command);
    std::uint32_t AdviseStart(const std::string& item, bool hot);
    void AdviseStop(const std::string& item);
    // Ends the conversation and unlists it; a server conversation is
    // destroyed (nothing may touch it after this).
    void Disconnect();

    // Client side: what arrives.
    virtual void OnComplete(std::uint32_t id, bool ok, bool busy, const std::string* data) {
        (void)id;
        (void)ok;
        (void)busy;
        (void)data;
    }
    virtual void OnAdviseData(const std::string& item, const std::string* data) {
        (void)item;
        (void)data;
    }
    // The partner ended the conversation, vanished or sent garbage; the
    // conversation is unlisted already.
    virtual void OnClosed() {}

  private:
    friend class MDdeServer;
    friend class MDdeItem;
    friend class MDdeTopic;
    std::uint32_t Send(std::uint8_t kind, std::uint8_t flags, const std::string& a, const std::string& data);

    bool client_;
    std::uint32_t handle_;
    std::string service_, topic_;
    Channel channel_;
    // Server side: the loops by item name (with their hot flag), and the
    // transaction held by a deferred answer with the enable mark.
    std::vector<std::pair<std::string, bool>> advise_;
    bool held_ = false;
    bool enabled_ = false;
    Frame held_frame_;
};

class MDdeServer {
  public:
    static MDdeServer& Get();
    ~MDdeServer();

    // Registers the service name (an earlier one is unregistered first);
    // false for an empty name or one another live program holds.
    bool SetService(const std::string& name);
    // Disconnects every conversation and unregisters the name.
    void ClearService();
    const std::string& Service() const { return service_; }
    bool Registered() const { return listen_fd_ >= 0; }

    bool AddTopic(MDdeTopic* topic);
    void RemoveTopic(MDdeTopic* topic);
    MDdeTopic* FindTopic(std::string_view name) const;
    const std::vector<MDdeTopic*>& Topics() const { return topics_; }
    MDdeTopic& System() { return *system_; }

    // The conversations in the order of their id texts.
    const std::vector<MDdeConversation*>& Conversations() const { return conversations_; }
    MDdeConversation* FindConversation(std::uint32_t handle) const;
    MDdeConversation* FindConversation(std::string_view id_text) const;
    void DisconnectAll();

    // Serves what has come on the sockets; waits up to wait_ms (real time)
    // for something to come first.  Answers whether anything was handled.
    bool Poll(int wait_ms);
    // Whether anything can come: a registered name or a conversation.
    bool Active() const;
    // The (service, topic) pairs other programs serve now, sorted, each
    // once, this program's own service left out.
    std::vector<std::string> ListSources();

    // Tests: drops every conversation and topic state of the process.
    void ResetForTest();

  private:
    friend class MDdeConversation;
    friend class MDdeTopic;
    friend class MDdeItem;
    MDdeServer();
    void List(MDdeConversation* conv);
    void Unlist(MDdeConversation* conv);
    void PostAdvise(MDdeTopic& topic, MDdeItem& item);
    void Accept();
    void ServePending();
    // Serves one frame of a server conversation; false when the
    // conversation was held by a deferred answer (the frame is kept).
    bool Serve(MDdeConversation& conv, const Frame& f);
    void ServeConversation(std::uint32_t handle);
    void ReadClient(std::uint32_t handle);
    void DropServerConversation(MDdeConversation* conv);
    std::uint32_t NextHandle() { return ++last_handle_; }

    std::string service_;
    int listen_fd_ = -1;
    std::vector<MDdeTopic*> topics_;
    std::unique_ptr<MDdeTopic> system_;
    std::vector<std::unique_ptr<MDdeItem>> system_items_;
    std::vector<MDdeConversation*> conversations_;
    std::vector<std::unique_ptr<MDdeConversation>> owned_;
    std::vector<std::unique_ptr<Channel>> pending_;
    std::uint32_t last_handle_ = 0;
    std::uint32_t last_transaction_ = 0;
    bool in_poll_ = false;
};

// Splits "service|topic" (separators at the start and runs of them are
// skipped): false when either is missing.
bool SplitSource(std::string_view source, std::string* service, std::string* topic);

}  // namespace zvk::dde
