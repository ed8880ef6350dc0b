// The display's presentation: the screen the window layer shows windows
// on (the real screen with the toolkit, fixed metrics headless), and its
// size read live in the display's units.
#include <memory>

#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/presentation.h"

namespace zvk::mw {

namespace {

class MpDisplay : public MpSized {
  public:
    explicit MpDisplay(MEntity& entity) : MpSized(entity) {
        const ui::ScreenInfo s = Ui().backend().screen_info();
        MScreenFacts& facts = MModel::Get().Screen();
        facts.width = s.width;
        facts.height = s.height;
        facts.bits_per_pixel = s.bits_per_pixel;
        facts.mouse = s.mouse;
    }
    bool Realize(bool) override { return true; }
    bool QueryAttribute(int id, std::string& out) override {
        if (id != kw::SIZE) return false;
        TakeFont();
        const ui::ScreenInfo s = Ui().backend().screen_info();
        out += format_in_units(s.width, s.height, ElementUnits(), Metrics(nullptr));
        return true;
    }
};

std::unique_ptr<MPresentation> make_display(MEntity& entity) { return std::make_unique<MpDisplay>(entity); }
std::unique_ptr<MPresentation> make_app_window(MEntity& entity) { return std::make_unique<MpAppWin>(entity); }

}  // namespace

void RegisterWindowPresentations() {
    SetPresentationFactory(etype::DISPLAY, make_display);
    SetPresentationFactory(etype::APPLICATION, make_app_window);
}

}  // namespace zvk::mw
