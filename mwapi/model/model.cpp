// The application's window model: made once, with the display element.
#include "mwapi/model/model.h"

#include <chrono>
#include <utility>
#include <vector>

#include "engine/job/jobs.h"
#include "engine/levels/levels.h"
#include "mwapi/model/entity.h"
#include "mwapi/model/keywords.h"

namespace zvk::mw {

namespace {

std::unique_ptr<MModel>& instance() {
    // The element table is made first, so that it outlives the model,
    // whose end deletes every element.
    static MElementTable& table = MElementTable::Get();
    (void)table;
    static std::unique_ptr<MModel> model;
    return model;
}

// Set while a model lives, to the end of its destructor's own body: the
// unique pointer is empty already while the model deletes its elements.
MModel* g_alive = nullptr;

MModel::LayerFactory& factory() {
    static MModel::LayerFactory f = nullptr;
    return f;
}

MModel::StartHook& start_hook() {
    static MModel::StartHook hook = nullptr;
    return hook;
}

// No windows: the time goes on, nothing else happens.
class NoWindowLayer final : public MWindowLayer {
  public:
    std::uint32_t TickCount() override {
        using namespace std::chrono;
        return static_cast<std::uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    std::uintptr_t StartTick(std::uint32_t, std::function<void()>) override { return 0; }
    void StopTick(std::uintptr_t) override {}
    std::uint32_t FocusWindow() override { return 0; }
    std::uint32_t ParentWindow(std::uint32_t) override { return 0; }
    bool InputCanCome() override { return false; }
    int PumpStep() override { return -1; }
};

MModel::LinkPoll& link_poll() {
    static MModel::LinkPoll hook;
    return hook;
}

void poll_links(int wait_ms) {
    if (link_poll().poll) link_poll().poll(wait_ms);
}

bool links_active() { return link_poll().active && link_poll().active(); }

// The period of the tick that scans the timer list.
constexpr std::uint32_t kScanPeriodMs = 100;

}  // namespace

std::unique_ptr<MWindowLayer> MakeNoWindowLayer() { return std::make_unique<NoWindowLayer>(); }

MModel::MModel(std::unique_ptr<MWindowLayer> layer)
    : layer_(std::move(layer)), timers_([this] { return layer_->TickCount(); }), loop_(timers_, errors_) {
    g_alive = this;
    // The tick also serves the sockets of the data exchange, so that
    // other programs are answered from whatever wait the engine pumps in.
    scan_timer_ = layer_->StartTick(kScanPeriodMs, [this] {
        timers_.Scan();
        poll_links(0);
    });
    loop_.SetPump([this](MEventContext& level) { return PumpLevel(level); });
    loop_.SetExec([](std::string_view callback, const std::string_view* argument) {
        int cls = 0, code = 0;
        return mwapi_event_exec(callback, argument, &cls, &code);
    });
    // The element of the focus window, or of the nearest ancestor that
    // presents one; a gadget stands for its window.  A modal window that
    // M has just made visible is where the focus goes at this wait,
    // wherever the focus is now (a desktop activates it only later) and
    // whatever ran the callback (a menu, an accelerator, a timer).  Its
    // activation is left to the level's pump: the focus change it makes
    // (the owner's UNFOCUS, the dialog's FOCUS) then belongs to the new
    // level, not to the events an outer level holds back meanwhile.
    loop_.SetFocus([this](bool settle) {
        const MElementRef shown = LookupWindowRef(layer_->ShownWindow());
        if (shown.IsValid() && (shown.GetType() == etype::APPLICATION || shown.GetType() == etype::ZMDI)) {
            const MAttrTbl& t = shown.GetEntity()->Table();
            const std::string& modal = t.Text(kw::MODAL);
            if ((modal == "APPLICATION" || modal == "ZSUPER") && !t.Present(kw::ZBLDMODE)) return shown;
        }
        // A nested ESTART waits where a window shown just before has the
        // focus by then.
        if (settle) layer_->ActivateShown();
        for (std::uint32_t w = layer_->FocusWindow(); w != 0; w = layer_->ParentWindow(w)) {
            MElementRef ref = LookupWindowRef(w);
            if (!ref.IsValid()) continue;
            if (ref.IsGadget()) ref = ref.GetParentRef();
            return ref;
        }
        return MElementRef();
    });
}

MModel::~MModel() {
    loop_.Clear();
    // The windows go first, each as a KILL takes it: its elements with it,
    // while it is still there for them to leave (a toolbar's end lays out
    // its window's other bars).  The sweep of the table then takes what is
    // left (the display).
    std::vector<MElementRef> windows;
    for (std::size_t i = 0; i < roots_.windows.Count(); ++i) windows.push_back(roots_.windows.At(i));
    roots_.windows.Clear();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) MElementRef::Delete(*it, false);
    ClearWindowMap();
    MElementTable::Get().Clear();
    if (scan_timer_) layer_->StopTick(scan_timer_);
    if (g_alive == this) g_alive = nullptr;
}

MModel& MModel::Start(std::unique_ptr<MWindowLayer> layer) {
    instance().reset();
    if (!layer) {
        layer = factory() ? factory()() : nullptr;
        // Making the layer may start the model itself (the first window
        // of the display shows window #1, whose application makes the
        // principal display element through Get): that model is the one.
        if (instance()) return *instance();
    }
    if (!layer) layer = MakeNoWindowLayer();
    instance().reset(new MModel(std::move(layer)));
    MModel& m = *instance();
    // The display is named by its number, 300, and realized at once.
    m.roots_.display_name = "300";
    m.roots_.display_status = CreateEntity(&m.display_, etype::DISPLAY, MElementRef(), nullptr);
    if (m.roots_.display_status == 0) m.display_.GetEntity()->ApplyChanges();
    if (start_hook()) start_hook()();
    return m;
}

// The model starts at its first use, on the thread that runs M code, so
// that its window layer lives on that thread.
// While the model is being deleted, what its elements' ends ask of it is
// answered by the model going, never by a new one made behind it (whose
// timer list would keep what those ends free).
MModel& MModel::Get() {
    if (!instance()) {
        if (g_alive) return *g_alive;
        Start();
    }
    return *instance();
}

void MModel::SetLayerFactory(LayerFactory f) { factory() = f; }
MModel::LinkPoll MModel::SetLinkPoll(LinkPoll hook) { return std::exchange(link_poll(), std::move(hook)); }
void MModel::SetStartHook(StartHook hook) { start_hook() = hook; }
bool MModel::Running() { return instance() != nullptr; }
MModel* MModel::Alive() { return g_alive; }
void MModel::Stop() { instance().reset(); }

bool MModel::PumpLevel(MEventContext& level) {
    while (level.wait) {
        // A window M showed before this wait takes the activation now that
        // the level is there to deliver the focus events it makes.
        layer_->ActivateShown();
        // The job's wait service: changed blocks written back and the
        // journal's checkpoint taken while ESTART waits.
        job_wait_service();
        // A pending interrupt (Ctrl-C, a request to end the process, a
        // hang-up) ends the wait before any callback runs; ESTART raises it.
        if (intr_pending.load(std::memory_order_acquire) != 0) {
            level.wait = false;
            break;
        }
        loop_.DispatchPending();
        if (!level.wait) break;
        // The modal window the level waits in is gone: nothing is left to
        // end the wait but the user's interrupt.
        if (level.WindowGone()) {
            level.wait = false;
            break;
        }
        // FOCUS events the callbacks left owed are delivered in this level.
        layer_->FireOwedFocus();
        loop_.DispatchPending();
        if (!level.wait) break;
        // Where no input can come, a level with no event queued and no
        // timer listed could never end.
        // Other programs' transactions come on sockets: where the layer
        // cannot wait for them (a headless layer of the model's own, whose
        // clock runs only as it waits), they are waited for here in real
        // time, a tick's worth at a time.
        const bool input = layer_->InputCanCome();
        const bool links = links_active();
        if (links) {
            poll_links(input ? 0 : int(kScanPeriodMs));
            loop_.DispatchPending();
            if (!level.wait) break;
        }
        if (!input && !links && loop_.Queued() == 0 && timers_.Empty()) {
            level.wait = false;
            break;
        }
        layer_->ActivateShown();
        const int got = layer_->PumpStep();
        if (got == 0) return false;
        if (got < 0 && !links) {
            // Nothing can ever come: the level would wait for ever.
            level.wait = false;
            break;
        }
    }
    return true;
}

}  // namespace zvk::mw
