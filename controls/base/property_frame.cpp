// The property frame: the pages of an object in a modal dialog of the lent
// window layer.
#include "controls/base/property_frame.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "platform/com/activation.h"
#include "platform/host_codepage.h"
#include "platform/ui/dialog_window.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messages.h"

namespace zvk::ctl {

using namespace zvk::com;

namespace {

constexpr int kMargin = 8;                            // pixels round the tabs, the page and the buttons
constexpr int kTabsHeight = 26;                       // the bar of tabs above the page
constexpr int kButtonWidth = 40, kButtonHeight = 12;  // dialog units
constexpr int kSmallest = 200;                        // pixels: a page no wider still shows three buttons

// The frame's site of its pages: it lends the layer and hears when a page
// changed.
class FrameSite final : public Object<PropertyPageSite, PropertyPageSiteWindows> {
  public:
    FrameSite(ui::WindowLayer* layer, std::function<void(uint32_t)> status)
        : layer_(layer), status_(std::move(status)) {}
    HRESULT on_status_change(uint32_t flags) override {
        if (status_) status_(flags);
        return S_OK;
    }
    HRESULT get_locale_id(uint32_t* lcid) override {
        if (!lcid) return E_POINTER;
        *lcid = LOCALE_USER_DEFAULT;
        return S_OK;
    }
    ui::WindowLayer* window_layer() override { return layer_; }
    // The frame has gone: the pages may still hold the site.
    void forget() { status_ = nullptr; }

  private:
    ui::WindowLayer* layer_;
    std::function<void(uint32_t)> status_;
};

struct Page {
    Ref<PropertyPage> page;
    PageInfo info;
    bool active = false;
    ui::Hwnd window = ui::kNoWindow;  // the page's dialog while active
};

class Frame {
  public:
    Frame(ui::WindowLayer* layer, std::vector<Page> pages) : layer_(layer), pages_(std::move(pages)) {}

    HRESULT run(ui::Hwnd owner, const std::string& caption, std::span<Unknown* const> objects);

  private:
    bool make(ui::Hwnd owner, const std::string& caption);
    void choose(int index);
    void apply();
    void update_apply();
    void turn(bool back);
    void close() {
        if (dialog_ && dialog_->hwnd()) layer_->post_message(dialog_->hwnd(), ui::WM_CLOSE, 0, 0);
    }
    bool enter_page(bool back) {
        const Page* p = current_ >= 0 ? &pages_[size_t(current_)] : nullptr;
        if (!p || !p->active) return false;
        return page_window_ && layer_->is_window(page_window_) &&
               layer_->send_message(page_window_, ui::WM_NEXTDLGCTL, back ? 1 : 0, 0) != 0;
    }
    bool focus_tabs() {
        if (!tabs_ || !tabs_->hwnd()) return false;
        layer_->set_focus(tabs_->hwnd());
        return true;
    }
    ui::LResult tabs_proc(ui::Hwnd h, uint32_t msg, ui::WParam w, ui::LParam l);

    ui::WindowLayer* layer_;
    std::vector<Page> pages_;
    std::unique_ptr<ui::DialogWindow> dialog_;
    std::unique_ptr<ui::TabBarPeer> tabs_;
    ui::WindowProc tabs_old_;
    Ref<FrameSite> site_;
    ui::Rect page_rect_;
    ui::Hwnd page_window_ = ui::kNoWindow;  // the shown page's dialog
    int current_ = -1;
    bool dirty_ = false;
};

// The windows a page's activation made under the frame: the newest child
// not there before.
ui::Hwnd new_child(ui::WindowLayer* layer, ui::Hwnd parent, const std::vector<ui::Hwnd>& before) {
    ui::Hwnd found = ui::kNoWindow;
    for (ui::Hwnd h : layer->child_windows(parent))
        if (std::find(before.begin(), before.end(), h) == before.end()) found = h;
    return found;
}

bool Frame::make(ui::Hwnd owner, const std::string& caption) {
    int width = kSmallest, height = 0;
    for (const Page& p : pages_) {
        width = std::max(width, p.info.width);
        height = std::max(height, p.info.height);
    }
    const int inner_w = width + 2 * kMargin;
    page_rect_ = {2 * kMargin, kMargin + kTabsHeight + kMargin, 2 * kMargin + width,
                  kMargin + kTabsHeight + kMargin + height};
    const int buttons_top = page_rect_.bottom + 2 * kMargin;
    const int client_w = inner_w + 2 * kMargin;
    const int client_h = buttons_top + kButtonHeight * ui::kDialogUnit + kMargin;
    // OK, Cancel and Apply at the bottom right, in dialog units.
    auto button_at = [&](int from_right) {
        const int right = (client_w - kMargin) / ui::kDialogUnit - from_right * (kButtonWidth + 4);
        return ui::Rect{right - kButtonWidth, buttons_top / ui::kDialogUnit, kButtonWidth, kButtonHeight};
    };
    using K = ui::DialogItem;
    dialog_ = std::make_unique<ui::DialogWindow>(std::vector<ui::DialogItem>{
        K{K::button, uint32_t(ui::IDOK), "OK", button_at(2)},
        K{K::button, uint32_t(ui::IDCANCEL), "Cancel", button_at(1)},
        K{K::button, kFrameApplyId, "&Apply", button_at(0)},
    });
    ui::CreateParams p;
    p.owner = owner && layer_->is_window(owner) ? owner : ui::kNoWindow;
    p.style = ui::WS_POPUP | ui::WS_CAPTION | ui::WS_SYSMENU;
    // A modal dialog of its owner, as the desktop is told.
    if (p.owner) p.ex_style = ui::WS_EX_DLGMODALFRAME;
    // Over the middle of its owner, else near the corner of the screen.
    ui::Point at{100, 100};
    if (p.owner) {
        const ui::Rect r = layer_->get_client_rect(p.owner);
        const ui::Point c = layer_->client_to_screen(p.owner, {r.width() / 2, r.height() / 2});
        at = {std::max(0, c.x - client_w / 2), std::max(0, c.y - client_h / 2)};
    }
    p.rect = {at.x, at.y, at.x + client_w, at.y + client_h};
    // The caption is UTF-8; a top-level window's title is ANSI.
    p.text = host_utf8_to_ansi(caption + " Properties");
    if (!dialog_->create(layer_, p)) return false;
    const ui::Hwnd h = dialog_->hwnd();
    dialog_->on_change = [this](uint32_t id) {
        if (id == uint32_t(ui::IDOK)) {
            apply();
            close();
        } else if (id == uint32_t(ui::IDCANCEL)) {
            close();
        } else if (id == kFrameApplyId) {
            apply();
        }
    };
    dialog_->on_message = [this, h](uint32_t msg, ui::WParam w, ui::LParam l) {
        if (msg == ui::WM_CLOSE || (msg == ui::WM_KEYDOWN && w == ui::VK_ESCAPE)) {
            layer_->destroy_window(h);
            return true;
        }
        // Ctrl+Tab and Ctrl+PgDn turn to the next page, Ctrl+Shift+Tab
        // and Ctrl+PgUp to the one before, round the ends; the keyboard
        // goes into the page unless it was on the bar of tabs.
        if (msg == ui::WM_KEYDOWN && (w == ui::VK_TAB || w == ui::VK_NEXT || w == ui::VK_PRIOR) &&
            layer_->get_key_state(ui::VK_CONTROL) < 0) {
            const bool back = w == ui::VK_PRIOR || (w == ui::VK_TAB && layer_->get_key_state(ui::VK_SHIFT) < 0);
            turn(back);
            return true;
        }
        if (msg == ui::WM_NEXTDLGCTL && l) {
            // Tab left the page: on to OK, or back to the bar of tabs.
            if (w) {
                if (!focus_tabs()) dialog_->focus_first(true);
            } else {
                dialog_->focus_first();
            }
            return true;
        }
        if (msg == ui::WM_NOTIFY && tabs_ && w == kFrameTabsId) {
            if (int32_t(l) == ui::TCN_SELCHANGING && tabs_->requested() >= 0) {
                if (tabs_->allow_change()) choose(tabs_->current());
            } else if (int32_t(l) == ui::TCN_SELCHANGE && tabs_->current() != current_) {
                choose(tabs_->current());
            }
            return true;
        }
        return false;
    };
    // After Apply, Tab goes to the bar of tabs (and so into the page);
    // Shift+Tab from OK goes back into the page.
    dialog_->on_tab_out = [this](bool back) {
        return back ? enter_page(true) || focus_tabs() : focus_tabs() || enter_page(false);
    };
    tabs_ =
        layer_->make_tab_bar(h, kFrameTabsId, {kMargin, kMargin, client_w - kMargin, kMargin + kTabsHeight},
                             ui::WS_CHILD | ui::WS_VISIBLE);
    if (tabs_) {
        for (const Page& pg : pages_) tabs_->insert(-1, pg.info.title);
        tabs_old_ = layer_->set_window_proc(
            tabs_->hwnd(),
            [this](ui::Hwnd w, uint32_t m, ui::WParam wp, ui::LParam lp) { return tabs_proc(w, m, wp, lp); });
    }
    return true;
}

ui::LResult Frame::tabs_proc(ui::Hwnd h, uint32_t msg, ui::WParam w, ui::LParam l) {
    if (msg == ui::WM_KEYDOWN && w == ui::VK_TAB && layer_->get_key_state(ui::VK_CONTROL) >= 0) {
        // From the bar of tabs Tab goes into the page, Shift+Tab to Apply.
        if (layer_->get_key_state(ui::VK_SHIFT) < 0 ? !dialog_->focus_first(true) : !enter_page(false))
            dialog_->focus_first();
        return 0;
    }
    if (msg == ui::WM_KEYDOWN && w == ui::VK_ESCAPE) return layer_->send_message(dialog_->hwnd(), msg, w, l);
    // The keys that turn pages (with Ctrl) and Enter (OK) are the frame's.
    if (msg == ui::WM_KEYDOWN && (w == ui::VK_RETURN || ((w == ui::VK_TAB || w == ui::VK_NEXT || w == ui::VK_PRIOR) &&
                                                         layer_->get_key_state(ui::VK_CONTROL) < 0)))
        return layer_->send_message(dialog_->hwnd(), msg, w, l);
    if (msg == ui::WM_CHAR && (w == '\t' || w == 0x1B)) return 0;
    return tabs_old_ ? tabs_old_(h, msg, w, l) : layer_->def_window_proc(h, msg, w, l);
}

void Frame::choose(int index) {
    if (index < 0 || size_t(index) >= pages_.size() || index == current_) return;
    if (current_ >= 0 && pages_[size_t(current_)].active) pages_[size_t(current_)].page->show(ui::SW_HIDE);
    current_ = index;
    Page& p = pages_[size_t(index)];
    const ui::Hwnd frame = dialog_->hwnd();
    if (!p.active) {
        const std::vector<ui::Hwnd> before = layer_->child_windows(frame);
        const PageRect r{page_rect_.left, page_rect_.top, page_rect_.right, page_rect_.bottom};
        p.active = succeeded(p.page->activate(frame, r, true));
        if (p.active) p.window = new_child(layer_, frame, before);
    }
    page_window_ = p.active ? p.window : ui::kNoWindow;
    if (p.active) p.page->show(ui::SW_SHOW);
    if (tabs_ && tabs_->current() != index) tabs_->set_current(index);
}

void Frame::turn(bool back) {
    const int n = int(pages_.size());
    if (n < 2) return;
    const bool on_tabs = tabs_ && tabs_->hwnd() && layer_->get_focus() == tabs_->hwnd();
    choose((std::max(current_, 0) + (back ? n - 1 : 1)) % n);
    if (!on_tabs && !enter_page(false)) focus_tabs();
}

void Frame::apply() {
    for (Page& p : pages_)
        if (p.active && p.page->is_page_dirty() == S_OK) p.page->apply();
    dirty_ = false;
    update_apply();
}

void Frame::update_apply() {
    if (!dialog_ || !dialog_->hwnd()) return;
    dialog_->enable(kFrameApplyId, dirty_);
}

HRESULT Frame::run(ui::Hwnd owner, const std::string& caption, std::span<Unknown* const> objects) {
    site_ = com::make<FrameSite>(layer_, [this](uint32_t flags) {
        if (flags & PROPPAGESTATUS_DIRTY) {
            dirty_ = true;
            update_apply();
        }
    });
    for (Page& p : pages_) {
        p.page->set_page_site(site_.get());
        p.page->set_objects(uint32_t(objects.size()), objects.data());
    }
    HRESULT result = S_OK;
    if (!make(owner, caption)) {
        result = E_FAIL;
    } else {
        update_apply();
        choose(0);
        layer_->show_window(dialog_->hwnd(), ui::SW_SHOW);
        // The keyboard starts in the page, else on OK.
        if (!enter_page(false)) dialog_->focus_first();
        layer_->run_modal(dialog_->hwnd());
    }
    for (Page& p : pages_) {
        if (p.active) p.page->deactivate();
        p.page->set_objects(0, nullptr);
        p.page->set_page_site(nullptr);
    }
    site_->forget();
    tabs_.reset();
    if (dialog_) dialog_->destroy();
    return result;
}

}  // namespace

HRESULT show_property_frame(ui::WindowLayer* layer, ui::Hwnd owner, const std::string& caption,
                            std::span<Unknown* const> objects, std::span<const Guid> pages) {
    if (!layer || objects.empty()) return E_INVALIDARG;
    std::vector<Page> made;
    for (const Guid& clsid : pages) {
        Page p;
        if (failed(create_instance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                                   p.page.put_void())) ||
            !p.page || failed(p.page->get_page_info(&p.info)))
            continue;
        made.push_back(std::move(p));
    }
    if (made.empty()) return E_FAIL;
    Frame frame(layer, std::move(made));
    return frame.run(owner, caption, objects);
}

}  // namespace zvk::ctl
