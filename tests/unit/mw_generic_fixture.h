// What the GENERIC gadget's tests on both back ends share, beside the
// MWAPI tests' start-up (tests/unit/mw_qt_fixture.h): a window "Q" with
// gadgets made and drawn in from M, the gadget's presentation, a dump of
// its draw objects and the comparison of two pictures.
#pragma once
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "mwapi/gadgets/drawing_window.h"
#include "mwapi/gadgets/gadget_types.h"
#include "mwapi/gadgets/generic_box_presentation.h"
#include "mwapi/model/bridge.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/model.h"
#include "mwapi/windows/app_window_presentation.h"
#include "mwapi/windows/ui_layer.h"
#include "platform/ui/image.h"
#include "platform/ui/ui.h"
#include "tests/unit/mw_qt_fixture.h"

namespace zvk::mw::test {

class GenericFixture : public MwQtFixture {
  public:
    using Sets = std::vector<std::pair<std::string, std::string>>;

    // The back end (the toolkit's unless `toolkit` is false) with the
    // model and every gadget type on it.
    void Start(bool toolkit) {
        StartBackend(toolkit);
        if (::testing::Test::HasFatalFailure()) return;
        RegisterGadgetTypes();
        StartModel();
    }
    void Stop() { MwQtFixture::Stop({}); }
    // The window messages that wait, dispatched as the program's pump
    // dispatches them (a replay that cuts the drawing waits for them).
    void Pump() {
        ui::Msg m;
        while (facade->peek_message(m, ui::kNoWindow, 0, 0, ui::PM_REMOVE)) facade->dispatch_message(m);
    }
    // A SET of M; a refused one fails the test with the error's reference.
    void Set(std::vector<std::string_view> subs, std::string_view value) { SetW(std::move(subs), value); }
    static void Kill(std::vector<std::string_view> subs) {
        try {
            MwKill(4, subs.data(), int(subs.size()));
        } catch (const MError&) {
            ADD_FAILURE() << "refused: " << MModel::Get().Errors().Reference();
        }
    }
    void Window(int width, int height) {
        const std::string size = std::to_string(width) + "," + std::to_string(height) + ",PIXEL";
        Set({"Q", "POS"}, "20,20,PIXEL");
        Set({"Q", "SIZE"}, size);
        Set({"Q", "TITLE"}, "Drawing");
    }
    // A GENERIC gadget made with its attributes in one M command.
    void Make(const std::string& name, const Sets& sets) {
        Command([&] {
            Set({"Q", "G", name, "TYPE"}, "GENERIC");
            for (const auto& [attr, value] : sets) Set({"Q", "G", name, attr}, value);
        });
    }
    void Draw(const std::string& name, const std::string& key, const std::string& text) {
        Set({"Q", "G", name, "DRAW", key}, text);
    }
    void DrawInOneCommand(const std::string& name, const Sets& entries) {
        Command([&] {
            for (const auto& [key, text] : entries) Set({"Q", "G", name, "DRAW", key}, text);
        });
    }
    static MpGenericBox* Box(const std::string& name) {
        return dynamic_cast<MpGenericBox*>(GadgetPresentation(Gadget(name)));
    }
    // The gadget's DRAW list: keys and commands as M reads them.
    static Sets Entries(const std::string& name) {
        Sets out;
        MpGenericBox* box = Box(name);
        if (box == nullptr) return out;
        MDrawList& list = box->Box().Draw();
        for (std::size_t i = 0; i < list.Count(); ++i) {
            std::string text;
            list.At(i)->Format(text);
            out.emplace_back(std::string(list.At(i)->key.text()), text);
        }
        return out;
    }
    // The draw objects, one line each; fonts show in the objects drawn
    // with them (a replay may send the font in force again).
    static std::string Dump(const CGBBase& d) {
        std::string out;
        auto colour = [](ui::Colour c) {
            return std::to_string(c.r) + "." + std::to_string(c.g) + "." + std::to_string(c.b);
        };
        for (std::size_t i = 0; i < d.ObjectCount(); ++i) {
            const CGBObject* o = d.Object(i);
            if (const auto* c = dynamic_cast<const CGBColor*>(o)) {
                out += "colour ";
                out += colour(c->foreground) + " " + colour(c->background) + (c->opaque ? " opaque" : "");
            } else if (const auto* m = dynamic_cast<const CGBMode*>(o)) {
                out += "mode ";
                out += std::to_string(m->pattern) + " " + std::to_string(m->pen_width) + " " +
                       std::to_string(m->draw_mode);
            } else if (dynamic_cast<const CGBFont*>(o) != nullptr) {
                continue;
            } else if (const auto* p = dynamic_cast<const CGBPoint*>(o)) {
                out += "point ";
                out += std::to_string(p->x) + "," + std::to_string(p->y) + " " + colour(p->colour->foreground) +
                       " w" + std::to_string(p->mode->pen_width);
            } else if (const auto* g = dynamic_cast<const CGBDrawObject*>(o)) {
                out += "draw ";
                out += std::to_string(g->kind) + " " + std::to_string(g->rect.left) + "," +
                       std::to_string(g->rect.top) + "," + std::to_string(g->rect.right) + "," +
                       std::to_string(g->rect.bottom) + " pts";
                for (int v : g->points) {
                    out += ' ';
                    out += std::to_string(v);
                }
                out += ' ';
                out += colour(g->colour->foreground) + " p" + std::to_string(g->mode->pattern) + " w" +
                       std::to_string(g->mode->pen_width) + " m" + std::to_string(g->mode->draw_mode) + " " + g->text;
                if (g->font)
                    out += " font " + g->font->face + " " + std::to_string(g->font->style) + " " +
                           std::to_string(g->font->size);
            }
            out += "\n";
        }
        return out;
    }
    // The number of pixels two pictures differ in (every pixel when their
    // sizes differ).
    static long Differences(const ui::Image& a, const ui::Image& b) {
        if (a.width != b.width || a.height != b.height) return long(a.width) * a.height + 1;
        long n = 0;
        for (std::size_t i = 0; i < a.pixels.size(); ++i)
            if ((a.pixels[i] & 0xFFFFFF) != (b.pixels[i] & 0xFFFFFF)) ++n;
        return n;
    }
};

}  // namespace zvk::mw::test
