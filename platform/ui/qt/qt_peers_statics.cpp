// The static peer on the toolkit: labels, pictures and frames.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/ui/qt/qt_image.h"
#include "platform/ui/qt/qt_peer_common.h"

namespace zvk::ui::qt_peer {
namespace {

class QStaticPeer : public QPeer<StaticPeer> {
  public:
    QStaticPeer(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect, std::uint32_t style, const std::string& text)
        : QPeer(ui, PeerKind::static_text, parent, id, rect, style) {
        std::uint32_t type = style & SS_TYPEMASK;
        QWidget* w;
        if (type == SS_BLACKFRAME || type == SS_ETCHEDFRAME) {
            auto* f = new QFrame;
            f->setFrameStyle(type == SS_BLACKFRAME ? (QFrame::Box | QFrame::Plain) : (QFrame::Box | QFrame::Sunken));
            w = f;
            text_ = text;
        } else {
            auto* l = new QLabel;
            const bool middle = (style & SS_CENTERIMAGE) != 0 && type != SS_ICON;
            l->setAlignment((type == SS_CENTER ? Qt::AlignHCenter : type == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft) |
                            (middle ? Qt::AlignVCenter : Qt::AlignTop));
            // A text that may wrap wraps only in a label two lines high or
            // more: a label one line high shows its line unbroken, so a
            // label fitted to its text never loses a word to a rounding of
            // its width.
            const bool may_wrap = type != SS_ICON && type != SS_LEFTNOWORDWRAP && !middle;
            l->setWordWrap(false);
            if (may_wrap)
                for (QEvent::Type t : {QEvent::Resize, QEvent::FontChange})
                    new Watcher(l, t, [l](QEvent*) {
                        l->setWordWrap(l->height() >= 2 * l->fontMetrics().lineSpacing());
                        return false;
                    });
            if (style & WS_BORDER) {
                // A one-pixel box with no margin inside it: a label a line
                // high plus the box keeps its descenders.
                l->setFrameStyle(QFrame::Box | QFrame::Plain);
                l->setLineWidth(1);
                l->setMargin(0);
                // Nor the indent a framed label takes by default (half an
                // "x" at the top and the side), which pushes the line
                // down into the box's bottom.
                l->setIndent(0);
            }
            label_ = l;
            w = l;
            show_text(text);
        }
        new Watcher(w, QEvent::MouseButtonRelease, [this](QEvent*) {
            if (this->style() & SS_NOTIFY) post_command(STN_CLICKED);
            return false;
        });
        adopt(w, parent, rect);
    }
    std::string text() const override {
        if (!live()) return {};
        return text_;
    }
    bool set_text(const std::string& text) override {
        if (!live()) return false;
        if (label_) show_text(text);
        else text_ = text;
        return true;
    }
    bool user_click() override {
        if (!live()) return false;
        send_click(widget_, QPoint(1, 1), Qt::NoModifier);
        return true;
    }
    bool set_picture(Icon icon, SharedImage image) override {
        if (!live() || !label_ || (style() & SS_TYPEMASK) != SS_ICON) return false;
        icon_ = icon;
        image_ = std::move(image);
        QStyle* s = label_->style();
        const int size = s->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, label_);
        QPixmap face;
        switch (icon) {
        case Icon::error: face = s->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(size); break;
        case Icon::information: face = s->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(size); break;
        case Icon::question: face = s->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(size); break;
        case Icon::warning: face = s->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size); break;
        case Icon::none:
            face = qt_pixmap(image_.get());
            if (face.isNull()) face = QApplication::windowIcon().pixmap(size);
            if (face.isNull()) face = s->standardIcon(QStyle::SP_ComputerIcon).pixmap(size);
            break;
        }
        label_->setPixmap(face);
        return true;
    }
    Icon picture(SharedImage* image) const override {
        if (image) *image = image_;
        return icon_;
    }
    // The toolkit's own buddy: the label grabs its mnemonic as a shortcut
    // of its window (live while the label shows) and gives the buddy's
    // widget the keyboard, which the facade is told of as a mnemonic's
    // focus change.
    bool set_buddy(ControlPeer* buddy) override {
        if (!live() || !label_ || (style() & SS_TYPEMASK) == SS_ICON || (style() & SS_MNEMONIC) == 0)
            return false;
        QWidget* w = buddy != nullptr && buddy->alive() ? static_cast<QWidget*>(buddy->native()) : nullptr;
        if (buddy != nullptr && w == nullptr) return false;
        buddy_ = w;
        show_text(text_);
        label_->setBuddy(w);
        return true;
    }

  private:
    // The text as given; with SS_MNEMONIC its mnemonic's letter is
    // underlined: by the label itself when it has a buddy (its plain text
    // keeps the "&", which the label reads as its shortcut), else as rich
    // text, the label's owner answering the mnemonic.
    void show_text(const std::string& text) {
        text_ = text;
        const bool marked = (style() & SS_MNEMONIC) != 0 && text.find('&') != std::string::npos;
        if (!marked || buddy_) {
            label_->setTextFormat(Qt::PlainText);
            label_->setText(qs(text));
            return;
        }
        const QString given = qs(text);
        QString html;
        bool underlined = false;
        for (qsizetype k = 0; k < given.size(); ++k) {
            QChar c = given[k];
            if (c == QLatin1Char('&') && k + 1 < given.size()) {
                c = given[++k];
                if (c != QLatin1Char('&') && !underlined) {
                    html += QStringLiteral("<u>") + QString(c).toHtmlEscaped() + QStringLiteral("</u>");
                    underlined = true;
                    continue;
                }
            }
            html += c == QLatin1Char('\n') ? QStringLiteral("<br>") : QString(c).toHtmlEscaped();
        }
        label_->setTextFormat(Qt::RichText);
        label_->setText(QStringLiteral("<span style=\"white-space:pre-wrap\">") + html +
                        QStringLiteral("</span>"));
    }
    QPointer<QLabel> label_;
    QPointer<QWidget> buddy_;
    std::string text_;
    Icon icon_ = Icon::none;
    SharedImage image_;
};

}  // namespace

std::unique_ptr<StaticPeer> make_static_text(Ui& ui, Hwnd parent, std::uint32_t id, Rect rect,
                                             std::uint32_t style, const std::string& text) {
    return std::make_unique<QStaticPeer>(ui, parent, id, rect, style, text);
}

}  // namespace zvk::ui::qt_peer
