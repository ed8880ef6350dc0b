// What the tests of the MWAPI on the toolkit's back end share: the
// toolkit under the display-free platform (or, for a test run on both back
// ends, the headless model) with the window layer's facade over it; the
// model started there with the window presentations and each callback
// logged with the event's CHOICE (and KEY when asked, or the attributes a
// test names), a test's own step run as each callback does; M's SET and GET;
// one M command applied at its end; a gadget of window Q made with its
// attributes in one command; what the toolkit's widget of a peer shows.
// A fixture mixes it in beside its ::testing::Test base.
#pragma once
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/gadget.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/model/queued_event.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/headless/headless_backend.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_peers.h"
#include "platform/ui/ui.h"

namespace zvk::mw::test {

class MwQtFixture {
  public:
    // Paths below a gadget with their values: {{"CHOICE", "A"}, "Alpha"}.
    using Sets = std::vector<std::pair<std::vector<std::string_view>, std::string_view>>;
    using Log = std::vector<std::string>;

  protected:
    // The back end, the toolkit's unless `toolkit` is false, and the
    // facade over it; a toolkit that does not start fails the test.
    void StartBackend(bool toolkit = true) {
        if (toolkit) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            qt = ui::QtBackend::connect(true);
            ASSERT_NE(qt, nullptr);
            facade = std::make_unique<ui::Ui>(*qt);
        } else {
            headless = std::make_unique<ui::HeadlessBackend>();
            facade = std::make_unique<ui::Ui>(*headless);
        }
    }
    // The model on the facade with the window presentations (the test
    // registers its gadget types before); each callback goes to `log`
    // with the attributes of `logged` its event has, KEY too when asked.
    void StartModel(bool with_key = false) {
        RegisterWindowPresentations();
        MwStart(facade.get());
        if (with_key) logged.push_back({kw::KEY, " KEY="});
        MModel::Get().Loop().SetExec([this](std::string_view callback, const std::string_view*) {
            std::string line(callback);
            MQEvent* e = MModel::Get().Loop().GetCurrentEvent();
            for (const auto& [id, before] : logged) {
                if (!e || !e->HasAttr(id)) continue;
                line += before;
                e->GetAttr(id, line);
            }
            if (e && on_callback) on_callback(*e, line);
            log.push_back(line);
            return true;
        });
    }
    // The model stopped; the entity makers and presentation factories of
    // `types` and the factories of the application and the display
    // forgotten; then the facade and the back end.
    void Stop(const std::vector<int>& types) {
        MModel::Stop();
        for (int type : types) {
            SetPresentationFactory(type, nullptr);
            SetEntityMaker(type, nullptr);
        }
        SetPresentationFactory(etype::APPLICATION, nullptr);
        SetPresentationFactory(etype::DISPLAY, nullptr);
        StopBackend();
    }
    void StopBackend() {
        facade.reset();
        qt.reset();
        headless.reset();
    }

    // A SET of M: false when refused, with the error's reference in
    // `refused`.
    bool TrySetW(std::vector<std::string_view> subs, std::string_view value) {
        try {
            MwSet(4, subs.data(), int(subs.size()), value);
            return true;
        } catch (const MError&) {
            refused = MModel::Get().Errors().Reference();
            return false;
        }
    }
    // A SET that must be taken: a refusal fails the test.
    bool SetW(std::vector<std::string_view> subs, std::string_view value) {
        if (TrySetW(std::move(subs), value)) return true;
        ADD_FAILURE() << "refused: " << refused;
        return false;
    }
    // A GET: "<undefined>" for no value, "<error>" when refused.
    static std::string GetW(std::vector<std::string_view> subs) {
        std::string out;
        try {
            if (!MwGet(4, subs.data(), int(subs.size()), &out)) return "<undefined>";
        } catch (const MError&) {
            return "<error>";
        }
        return out;
    }
    // One M command: `sets` runs its SETs, the changes are applied at its
    // end (a refusal there fails the test).
    static void Command(const std::function<void()>& sets) {
        static const int command = 0;
        MwHold(&command);
        sets();
        MwHold(nullptr);
        try {
            MwCommandEnd(&command, true);
        } catch (const MError&) {
            ADD_FAILURE() << "refused: " << MModel::Get().Errors().Reference();
        }
    }
    // Gadget `name` of window Q of a type, with its attributes, in one M
    // command.
    void Make(const std::string& name, const std::string& type, const Sets& sets) {
        Command([&] {
            SetW({"Q", "G", name, "TYPE"}, type);
            for (const auto& [subs, value] : sets) {
                std::vector<std::string_view> all{"Q", "G", name};
                all.insert(all.end(), subs.begin(), subs.end());
                SetW(all, value);
            }
        });
    }
    // Window Q of a kind: "plain", "MDI child" of frame F (of
    // `frame_size`) or "modal" (APPLICATION) over window P; Q at 30,40 of
    // `size`, each window made in one M command.
    void MakeWindowOfKind(const std::string& kind, std::string_view frame_size, std::string_view size) {
        if (kind == "MDI child")
            Command([&] {
                SetW({"F", "TYPE"}, "ZMDI");
                SetW({"F", "POS"}, "10,10,PIXEL");
                SetW({"F", "SIZE"}, frame_size);
            });
        if (kind == "modal")
            Command([&] {
                SetW({"P", "POS"}, "10,10,PIXEL");
                SetW({"P", "SIZE"}, "200,100,PIXEL");
            });
        Command([&] {
            if (kind == "MDI child") {
                SetW({"Q", "TYPE"}, "ZMDICHILD");
                SetW({"Q", "PARENT"}, "F");
            }
            if (kind == "modal") {
                SetW({"Q", "PARENT"}, "P");
                SetW({"Q", "MODAL"}, "APPLICATION");
            }
            SetW({"Q", "POS"}, "30,40,PIXEL");
            SetW({"Q", "SIZE"}, size);
        });
    }
    static MElementRef Window(const std::string& name) {
        std::size_t at;
        MElementList& list = MModel::Get().Roots().windows;
        return list.Find(name, &at) ? list.At(at) : MElementRef();
    }
    // A gadget of window Q (or of `window`).
    static MElementRef Gadget(const std::string& name, const std::string& window = "Q") {
        const MElementRef w = Window(window);
        return w.IsValid() ? FindGadget(w, name) : MElementRef();
    }
    // ESTART once: the callbacks of what the user did, taken from the log.
    Log Events() {
        const int seconds = 1;
        MwEstart(&seconds, "");
        Log out;
        out.swap(log);
        return out;
    }
    // The window messages that wait, dispatched as the program's pump
    // dispatches them (a radio set lays its buttons out then).
    void Pump() {
        ui::Msg m;
        while (facade->peek_message(m, ui::kNoWindow, 0, 0, ui::PM_REMOVE)) facade->dispatch_message(m);
    }
    // The top-level window of `hwnd` made the desktop's active window (at
    // once on the headless back end): a gadget then takes the toolkit's
    // keyboard as a user's Tab gives it.
    void ActivateOnDesktop(ui::Hwnd hwnd) {
        const ui::Hwnd top = facade->get_top_level(hwnd);
        facade->set_active_window(top);
        if (!qt) return;
        for (int i = 0; i < 200 && !qt->is_display_active(top); ++i) {
            qt->wait(20);
            Pump();
        }
        ASSERT_TRUE(qt->is_display_active(top));
    }
    // What the toolkit's widget of a peer shows.
    static ui::QtWidgetState State(ui::ControlPeer* peer) {
        ui::QtWidgetState s;
        EXPECT_NE(peer, nullptr);
        if (peer) EXPECT_TRUE(ui::qt_peer_state(*peer, &s));
        return s;
    }

    std::unique_ptr<ui::QtBackend> qt;
    std::unique_ptr<ui::HeadlessBackend> headless;
    std::unique_ptr<ui::Ui> facade;
    Log log;
    // The event attributes a logged line carries, each after its text.
    std::vector<std::pair<int, std::string>> logged{{kw::CHOICE, " "}};
    // A step of the test's own as a callback runs (its line as logged):
    // what the callback's M code would do to its event.
    std::function<void(MQEvent& event, const std::string& line)> on_callback;
    std::string refused;
};

// A body of tests (its Start(toolkit) and Finish()) as a fixture on one
// back end: the headless one, or the toolkit's.
template <class Body, bool kToolkit>
class OnBackEnd : public ::testing::Test, protected Body {
  protected:
    void SetUp() override { this->Start(kToolkit); }
    void TearDown() override { this->Finish(); }
};

}  // namespace zvk::mw::test
