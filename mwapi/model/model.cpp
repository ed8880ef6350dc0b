// The application's window model: made once, with the display element.
#include "mwapi/model/model.h"

#include "engine/levels/levels.h"
#include "mwapi/model/entity.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/ui.h"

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

MUiHost& host() {
    static MUiHost h;
    return h;
}

// The identifier and period of the tick that scans the timer list.
constexpr std::uintptr_t kScanTimerId = 99;
constexpr std::uint32_t kScanPeriodMs = 100;

}  // namespace

MModel::MModel(ui::Ui* ui)
    : headless_(ui ? nullptr : std::make_unique<ui::HeadlessBackend>()),
      own_ui_(ui ? nullptr : std::make_unique<ui::Ui>(*headless_)),
      ui_(ui ? ui : own_ui_.get()),
      timers_([this] { return ui_->tick_count(); }),
      loop_(timers_, errors_) {
    scan_timer_ =
        ui_->set_timer(ui::kNoWindow, kScanTimerId, kScanPeriodMs,
                       [this](ui::Hwnd, std::uint32_t, std::uintptr_t, std::uint32_t) { timers_.Scan(); });
    loop_.SetPump([this](MEventContext& level) { return PumpLevel(level); });
    loop_.SetExec([](std::string_view callback, const std::string_view* argument) {
        int cls = 0, code = 0;
        return mwapi_event_exec(callback, argument, &cls, &code);
    });
    // The element of the focus window, or of the nearest ancestor that
    // presents one; a gadget stands for its window.
    loop_.SetFocus([this] {
        for (ui::Hwnd w = ui_->get_focus(); w != ui::kNoWindow; w = ui_->get_parent(w)) {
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
    roots_.windows.Clear();
    ClearWindowMap();
    MElementTable::Get().Clear();
    if (scan_timer_) ui_->kill_timer(ui::kNoWindow, scan_timer_);
}

MModel& MModel::Start(ui::Ui* ui) {
    instance().reset();
    instance().reset(new MModel(ui));
    MModel& m = *instance();
    // The display is named by its number, 300, and realized at once.
    m.roots_.display_name = "300";
    m.roots_.display_status = CreateEntity(&m.display_, etype::DISPLAY, MElementRef(), nullptr);
    if (m.roots_.display_status == 0) m.display_.GetEntity()->ApplyChanges();
    return m;
}

// The model starts at its first use, on the thread that runs M code, so
// that its window layer lives on that thread.
MModel& MModel::Get() {
    if (!instance()) {
        ui::Ui* shown = host().ui ? host().ui() : nullptr;
        Start(shown);
        if (shown) instance()->host_pump_ = host().pump;
    }
    return *instance();
}

void MModel::SetHost(MUiHost h) { host() = h; }
bool MModel::Running() { return instance() != nullptr; }
void MModel::Stop() { instance().reset(); }

bool MModel::PumpLevel(MEventContext& level) {
    while (level.wait) {
        loop_.DispatchPending();
        if (!level.wait) break;
        // The program's own pump serves its other windows too.
        if (host_pump_) {
            host_pump_(-1);
            continue;
        }
        // On our own headless window layer no input can come: with no
        // event queued and no timer listed the level could never end.
        if (headless_ && loop_.Queued() == 0 && timers_.Empty()) {
            level.wait = false;
            break;
        }
        ui::Msg msg;
        const int got = ui_->get_message(msg, ui::kNoWindow, 0, 0);
        if (got == 0) return false;
        if (got < 0) {
            // Nothing can ever come: the level would wait for ever.
            level.wait = false;
            break;
        }
        ui_->translate_message(msg);
        ui_->dispatch_message(msg);
    }
    return true;
}

}  // namespace zvk::mw
