// The window model's side of the data exchange between programs: a
// window's topic (LINKTOPIC) and the items of its TEXT gadgets, which
// serve other programs of this user and turn their transactions into
// LINK events of the window or gadget; the client link of a gadget
// (LINKSOURCE, LINKITEM, LINKMODE, LINKACTION, LINKTIMEOUT); the LINK
// events themselves; and the poll of the sockets from the model's pump.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mwapi/model/element.h"
#include "mwapi/model/queued_event.h"
#include "mwapi/model/ssvn_node.h"
#include "mwapi/model/timers.h"
#include "shell/dde/dde_server.h"

namespace zvk::mw {

class MAttrTbl;
class MEventList;
class MEntity;

// LINKMODE and LINKACTION codes.
enum LinkMode : int { kLinkAutomatic = 0, kLinkManual = 1, kLinkNone = 2, kLinkNotify = 3 };
enum LinkAction : int { kLinkPoke = 0, kLinkRequest = 1, kLinkExecute = 2 };

// A LINK event.  The conversation flag marks events of a whole
// conversation (LINKOPEN, LINKCLOSE of a window), which have no LINKITEM.
class MQEventLink : public MQEvent {
  public:
    MQEventLink(int type, std::string callback, MElementRef element, std::string source, std::string item,
                std::string id, bool conversation);
    bool IsSameAs(const MQEvent&) const override { return false; }
    int HasAttr(int id) const override;
    void GetAttr(int id, std::string& out) const override;
    // The server side gets the callback's answer (OK).
    void OnDelivered() override;

    std::string source, item, link_id, status, reason;
    bool conversation;
};

// Fires a LINK event of an element when its list has an enabled
// specification for it and an ESTART serves events: true when queued.
bool FireLinkEvent(MEventList* events, MElementRef element, std::unique_ptr<MQEventLink> event);

// What a gadget with a link offers it: its events, its text and the data
// that comes to it.
class MLinkHost {
  public:
    virtual ~MLinkHost() = default;
    virtual MElementRef LinkElement() const = 0;
    virtual MEventList* LinkEvents() = 0;
    // The text the field shows now.
    virtual std::string LinkText() = 0;
    // Whether the field hides its text behind a mask character: such a
    // field's text is never served.
    virtual bool LinkMasked() const = 0;
    // Data that came for the field (a poke, a hot loop, a request's answer).
    virtual void LinkData(const std::string& data) = 0;
};

// The answers of transactions that wait for their M callback, kept per
// conversation: two clients asking at once each wait for their own
// callback and get their own answer, and each callback runs once.
class DeferredAnswers {
  public:
    // A transaction of `conv` starts waiting for its callback.
    void Hold(std::uint32_t conv) { held_[conv] = Answer{}; }
    // The callback's answer for `conv` (ignored when none waits).
    void Answered(std::uint32_t conv, bool ok);
    // The transaction asked again: kDeferred while its callback has not
    // answered, else kDone or kRefused (forgotten then); -1 when none of
    // `conv` waits.
    int Take(std::uint32_t conv);
    void Forget(std::uint32_t conv) { held_.erase(conv); }

  private:
    struct Answer {
        bool answered = false;
        bool ok = false;
    };
    std::map<std::uint32_t, Answer> held_;
};

// A window's topic, named by LINKTOPIC.
class MDdeWindowTopic : public dde::MDdeTopic {
  public:
    MDdeWindowTopic(MElementRef window, std::string name);
    ~MDdeWindowTopic() override;
    void OnConnect(dde::MDdeConversation& conv, const std::string& service, const std::string& topic) override;
    void OnDisconnect(dde::MDdeConversation& conv) override;
    int OnExecute(dde::MDdeConversation& conv, const std::string& command) override;
    void SetExecuteResult(std::uint32_t conv, bool ok) { answers_.Answered(conv, ok); }
    std::uint32_t LastConversation() const { return last_conv_; }
    MElementRef Window() const { return window_; }

  private:
    MElementRef window_;
    std::uint32_t last_conv_ = 0;
    DeferredAnswers answers_;
};

// The topic of a window, or null.
MDdeWindowTopic* WindowTopicOf(MElementRef window);
// Makes a window's topic when LINKTOPIC is present (a window without
// memory for it goes on without one).
void MakeLinkTopic(MAttrTbl& table, MElementRef window, std::unique_ptr<MDdeWindowTopic>& topic);

// The item that serves a gadget under its window's topic, named like it.
class MDdeGadgetItem : public dde::MDdeItem {
  public:
    explicit MDdeGadgetItem(MLinkHost& host);
    int Poke(dde::MDdeConversation& conv, const std::string& data) override;
    int Request(dde::MDdeConversation& conv, std::string* data, bool advise) override;
    void SetResult(std::uint32_t conv, bool ok) { answers_.Answered(conv, ok); }

  private:
    MLinkHost& host_;
    DeferredAnswers answers_;
    std::string held_data_;
};

// A gadget's client link to another program's item.
class MDdeLink {
  public:
    explicit MDdeLink(MLinkHost& host);
    ~MDdeLink();
    MDdeLink(const MDdeLink&) = delete;
    MDdeLink& operator=(const MDdeLink&) = delete;

    // Connects to LINKSOURCE ("service|topic") and starts the advise loop
    // on the item that the mode asks for; records the MWAPI error (47 on
    // LINKSOURCE or LINKMODE, -1 on LINKMODE) and answers false on failure.
    bool Connect(const std::string& source, const std::string& item, int mode);
    // Starts a transaction that times out after `seconds`; false (MWAPI
    // error 47 on LINKACTION) when not connected.
    bool Transact(float seconds, const std::string& item, int action);
    int Disconnect();
    bool Connected() const { return connected_; }
    const std::string& ConversationId() const { return conv_id_; }

  private:
    class Conversation;
    class Timeout;
    friend class Conversation;
    friend class Timeout;
    std::string Source() const;
    void Abandon();
    void StopTimer();
    void OnComplete(std::uint32_t id, bool ok, bool busy, const std::string* data);
    void OnAdviseData(const std::string& item, const std::string* data);
    void OnClosed();
    void OnTimeout(std::uint32_t id);
    void FireAction(const char* status, const char* reason);

    MLinkHost& host_;
    std::unique_ptr<Conversation> conv_;
    std::unique_ptr<Timeout> timer_;
    bool connected_ = false;
    bool close_event_ = true;
    std::string service_, topic_, item_, advise_item_, conv_id_;
    bool hot_ = false;
    std::uint32_t pending_ = 0;
    std::uint32_t advise_pending_ = 0;
};

// The display's LINKSERVICE: registers (an earlier name is given up) or,
// with an empty name, gives up the name; false when it cannot be had.
bool SetLinkService(const std::string& name);
void ClearLinkService();

// Serves the sockets from the model's pump: waits up to wait_ms (real
// time) when something can come.  Whether anything can come.
void PollLinks(int wait_ms);
bool LinksActive();

// ^$DISPLAY LINKSOURCE and LINKID: the sorted lists their nodes walk, and
// what a LINKID's value and KILL do.
std::vector<std::string> LinkSourceList();
std::vector<std::string> LinkIdList();
std::string LinkIdValue(const std::string& id);
void KillLinkId(const std::string& id);
void KillAllLinkIds();
// The level below ^$DISPLAY's LINKSOURCE (the sources, value empty) or
// LINKID (the ids, "CLIENT" or "SERVER", KILL disconnecting one).
std::unique_ptr<MSsvnNode> MakeLinkListNode(bool ids);

}  // namespace zvk::mw
