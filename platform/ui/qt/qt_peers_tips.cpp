// The tool tip peer on the toolkit: the toolkit's own tip, shown when the
// toolkit tells that the pointer rests on a tool.
#include <QApplication>
#include <QPointer>
#include <QToolTip>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "platform/ui/qt/qt_peer_common.h"

namespace zvk::ui::qt_peer {
namespace {

// Passes the events of the widgets it watches to a function.
class EventWatch : public QObject {
  public:
    explicit EventWatch(std::function<bool(QObject*, QEvent*)> on) : on_(std::move(on)) {}
    bool eventFilter(QObject* o, QEvent* e) override { return on_(o, e); }

  private:
    std::function<bool(QObject*, QEvent*)> on_;
};

class QToolTipPeer : public ToolTipPeer {
  public:
    QToolTipPeer(Ui& ui, Hwnd owner)
        : ToolTipPeer(ui, PeerKind::tool_tip, owner, 0, Rect{}, 0),
          watch_([this](QObject* o, QEvent* e) { return on_widget_event(o, e); }) {
        // The toolkit asks the widget under the pointer for its tip; the
        // window there may be one of ours whatever widget shows it.
        if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(&watch_);
    }
    ~QToolTipPeer() override {
        if (shown_for_) QToolTip::hideText();
        if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(&watch_);
        for (auto& [object, tool] : watched_)
            if (tool.first) tool.first->removeEventFilter(&watch_);
    }
    bool add_tool(Hwnd window, const Rect& area, const std::string& text) override {
        if (!alive() || !ui_.is_window(window)) return false;
        tools_.set(window, area, text);
        // The pointer leaving the window's widget, or the widget of the
        // window's control where that stands outside it (a control a tool
        // bar holds), takes the tip away.
        if (QWidget* w = parent_widget(ui_, window)) watch(w, window);
        for (QWidget* w : QApplication::allWidgets()) {
            const QVariant control = w->property(kPeerWindowProperty);
            if (control.isValid() && control.value<Hwnd>() == window) watch(w, window);
        }
        return true;
    }
    bool remove_tool(Hwnd window) override {
        if (!alive() || !tools_.remove(window)) return false;
        if (shown_for_ == window) pop();
        for (auto it = watched_.begin(); it != watched_.end();) {
            if (it->second.second != window) {
                ++it;
                continue;
            }
            if (it->second.first) it->second.first->removeEventFilter(&watch_);
            it = watched_.erase(it);
        }
        return true;
    }
    bool set_tool_text(Hwnd window, const std::string& text) override {
        if (!alive() || !tools_.set_text(window, text)) return false;
        if (shown_for_ == window) show(window, shown_at_, text);
        return true;
    }
    std::string shown_text() const override { return alive() && shown_for_ ? shown_ : std::string(); }
    bool user_hover(Hwnd window, Point client) override {
        if (!alive()) return false;
        const ToolSet::Tool* tool = ui_.is_window(window) ? tools_.at(window, client) : nullptr;
        if (tool == nullptr) {
            pop();
            return true;
        }
        if (shown_for_ == window && shown_area_ == tool->area && QToolTip::isVisible()) return true;
        pop();
        shown_area_ = tool->area;
        show(window, ui_.client_to_screen(window, client), tool->text);
        post_notify(TTN_SHOW);
        return true;
    }

  protected:
    void on_gone() override {
        if (shown_for_) QToolTip::hideText();
        shown_for_ = kNoWindow;
    }

  private:
    void watch(QWidget* w, Hwnd window) {
        auto it = watched_.find(w);
        if (it == watched_.end() || it->second.first != w) w->installEventFilter(&watch_);
        watched_[w] = {w, window};
    }
    bool on_widget_event(QObject* o, QEvent* e) {
        if (!alive() || (e->type() != QEvent::ToolTip && e->type() != QEvent::Leave)) return false;
        if (e->type() == QEvent::ToolTip) {
            // ... the control whose widget is asked (a tool bar may hold
            // it away from its window's place) ...
            const QPoint local = static_cast<QHelpEvent*>(e)->pos();
            auto* asked = qobject_cast<QWidget*>(o);
            // A tool's widget inside the one asked (a tool bar asked for
            // the control it holds) ...
            for (const auto& [object, tool] : watched_) {
                QWidget* t = tool.first;
                if (asked == nullptr || t == nullptr || !t->isVisible() || !asked->isAncestorOf(t)) continue;
                const QPoint at = t->mapFrom(asked, local);
                const Point client{at.x(), at.y()};
                if (!t->rect().contains(at) || tools_.at(tool.second, client) == nullptr) continue;
                user_hover(tool.second, client);
                return true;
            }
            for (QWidget* w = asked; w != nullptr; w = w->parentWidget()) {
                const QVariant control = w->property(kPeerWindowProperty);
                if (!control.isValid()) continue;
                // w holds the widget asked (or is it): the point in w's
                // own coordinates.
                const QPoint at = asked->mapTo(w, local);
                const Point client{at.x(), at.y()};
                if (tools_.at(control.value<Hwnd>(), client) == nullptr) break;
                user_hover(control.value<Hwnd>(), client);
                return true;
            }
            // ... else the window under the point, or the nearest of its
            // parents with a tool there.
            const QPoint g = static_cast<QHelpEvent*>(e)->globalPos();
            const Point screen{g.x(), g.y()};
            for (Hwnd w = ui_.window_from_point(screen); w != kNoWindow; w = ui_.get_parent(w)) {
                const Point client = ui_.screen_to_client(w, screen);
                if (tools_.at(w, client) == nullptr) continue;
                user_hover(w, client);
                return true;
            }
            return false;
        }
        auto it = watched_.find(o);
        if (it != watched_.end() && shown_for_ == it->second.second) pop();
        return false;
    }
    void show(Hwnd window, Point screen, const std::string& text) {
        shown_for_ = window;
        shown_at_ = screen;
        shown_ = text;
        QToolTip::showText(QPoint(screen.x, screen.y + 16), qs(text), parent_widget(ui_, window));
    }
    void pop() {
        if (!shown_for_) return;
        shown_for_ = kNoWindow;
        shown_.clear();
        QToolTip::hideText();
        post_notify(TTN_POP);
    }
    ToolSet tools_;
    Hwnd shown_for_ = kNoWindow;
    Rect shown_area_;
    Point shown_at_;
    std::string shown_;
    EventWatch watch_;
    std::map<QObject*, std::pair<QPointer<QWidget>, Hwnd>> watched_;
};

}  // namespace

std::unique_ptr<ToolTipPeer> make_tool_tip(Ui& ui, Hwnd owner) {
    return std::make_unique<QToolTipPeer>(ui, owner);
}

}  // namespace zvk::ui::qt_peer
