// The symbol gadget as the back end's picture static.
#include "mwapi/gadgets/symbol_presentation.h"

#include <algorithm>
#include <utility>

#include "mwapi/gadgets/peer_look.h"
#include "mwapi/model/keywords.h"
#include "mwapi/model/symbol.h"
#include "mwapi/values/images.h"
#include "mwapi/windows/graphic_cache.h"

namespace zvk::mw {

namespace {

std::unique_ptr<MPresentation> make_symbol(MEntity& entity) {
    if (dynamic_cast<MeSymbol*>(&entity) == nullptr) return nullptr;
    return std::make_unique<MpSymbol>(entity);
}

}  // namespace

void RegisterSymbol() {
    SetEntityMaker(etype::SYMBOL, MakeSymbolEntity);
    SetPresentationFactory(etype::SYMBOL, make_symbol);
}

MpSymbol::MpSymbol(MEntity& entity) : MpPassiveGadget(entity) {}

MpSymbol::~MpSymbol() {
    peer_.reset();
    hwnd_ = ui::kNoWindow;
    AppGraphicCache().Release(icon_);
}

bool MpSymbol::CreateWnd() {
    const ui::Hwnd parent = ControlParent();
    if (parent == ui::kNoWindow) return false;
    ui::Ui& u = Ui();
    peer_ = ui::peer_factory_of(u).static_text(u, parent, NextControlId(), ui::Rect{}, ui::SS_ICON, "");
    if (!peer_) return false;
    AdoptPeerWindow(peer_->hwnd());
    LowerFrames(*this);
    return true;
}

bool MpSymbol::Realize(bool create) {
    if (!MpPassiveGadget::Realize(create)) return false;
    MAttrTbl& t = Table();
    if (!t.Value(kw::RESOURCE).TakeChanged() && !create) return true;
    bool ok = true;
    ImageSource source;
    (void)parse_message_icon(t.Text(kw::RESOURCE), "", source);
    using Icon = ui::StaticPeer::Icon;
    // The icon shown so far is let go after the new one is taken, so the
    // same file is not read again.
    MGraphic* shown = std::exchange(icon_, nullptr);
    if (source.is_stock()) {
        static constexpr Icon kIcons[] = {Icon::error, Icon::information, Icon::question, Icon::warning};
        peer_->set_picture(kIcons[std::clamp(source.stock_number(), 0, 3)], nullptr);
        image_ = ui::Size{kIconSize, kIconSize};
    } else {
        if (source.image_kind() == ImageSource::kIcon) icon_ = AppGraphicCache().Acquire(source);
        if (icon_ != nullptr && icon_->Pixels() != nullptr) {
            peer_->set_picture(Icon::none, icon_->Shared());
            image_ = ui::Size{icon_->Pixels()->width, icon_->Pixels()->height};
        } else {
            AppGraphicCache().Release(icon_);
            // What cannot be shown leaves the program's icon.
            Entity().SetAttrError(kw::RESOURCE, 47);
            peer_->set_picture(Icon::none, nullptr);
            image_ = ui::Size{kIconSize, kIconSize};
            ok = false;
        }
    }
    AppGraphicCache().Release(shown);
    // The size is taken again for the new icon (SIZE, or the icon's own).
    t.Value(kw::SIZE).changed = true;
    return ok;
}

void MpSymbol::SetSize(ui::Size size) {
    MpPassiveGadget::SetSize(ui::Size{std::min(size.cx, image_.cx), std::min(size.cy, image_.cy)});
}

void MpSymbol::FitToContent() { SetSize(image_); }

}  // namespace zvk::mw
