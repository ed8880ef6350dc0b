// The model's window layer and what outlives it.
#include <gtest/gtest.h>

#include "mwapi/windows/presentation.h"
#include "mwapi/windows/ui_layer.h"

namespace zvk::mw {
namespace {

// A window shown just before its layer goes (a model torn down between
// two programs' runs) is not activated on the next layer's wait: the
// pending activation named the old layer, and reading it afterwards read
// freed memory.
TEST(MwUiLayerLife, ALayerGoingAwayTakesItsPendingActivationWithIt) {
    {
        MwUiLayer layer;
        ui::CreateParams p;
        p.style = ui::WS_OVERLAPPED | ui::WS_VISIBLE;
        p.rect = {10, 10, 200, 100};
        p.text = "shown";
        const ui::Hwnd top = layer.Ui().create_window(p);
        ASSERT_NE(top, ui::kNoWindow);
        ActivateWhenWaiting(layer.Ui(), top);
        EXPECT_EQ(WindowToActivate(), top);
    }
    EXPECT_EQ(WindowToActivate(), ui::kNoWindow);
    MwUiLayer next;
    next.ActivateShown();
    EXPECT_EQ(next.Ui().get_active_window(), ui::kNoWindow);
}

}  // namespace
}  // namespace zvk::mw
