// The preview window of a print job: a top-level window of the window
// layer the printing control's container lends, showing one laid-out page
// at a time (drawn from the same placed texts the printer gets) with a bar
// of the toolkit's own controls: first, previous, next and last page, the
// page number, the zoom, print, close and the records read.  The window
// follows the job's settings (title, place and size, frame, system menu,
// minimise and maximise boxes, minimised or maximised, owner, which
// controls show) and the job's navigation entries act on it.  The user may
// close it at any time; the job then has no window.
#pragma once
#include "controls/report/engine/job.h"

#include "platform/ui/window_layer.h"

#include <memory>
#include <string>

namespace zvk::prneng {

class PreviewWindow {
  public:
    // The identifiers of its controls.
    enum : uint32_t {
        kFirstId = 101, kPreviousId, kNextId, kLastId, kPageId, kZoomId, kPrintId, kCloseId, kRecordsId,
        kViewId = 200,
    };
    // The zoom choices, in the order the zoom box lists them.
    static constexpr int16_t kZoomChoices[] = {0, 1, 2, 25, 50, 75, 150, 200, 400};

    // Made for the job on its layer (which must outlive it); null with *why
    // when the window cannot be made.
    static std::shared_ptr<PreviewWindow> open(Job& job, ui::WindowLayer& layer, std::string* why);
    ~PreviewWindow();
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;

    bool is_open() const { return hwnd_ != ui::kNoWindow; }
    ui::Hwnd hwnd() const { return hwnd_; }
    ui::Hwnd view() const { return view_; }
    // Shows the job's display page at the job's zoom (after a change of
    // either): the page number, the buttons' states and the page.
    void refresh();
    // Pixels per twip at the job's zoom in the view's present size.
    double scale() const;
    // Its controls (null: not shown).
    ui::ButtonPeer* button(uint32_t id) const;
    ui::StaticPeer* page_label() const { return page_.get(); }
    ui::StaticPeer* records_label() const { return records_.get(); }
    ui::ComboPeer* zoom_box() const { return zoom_.get(); }

  private:
    PreviewWindow(Job& job, ui::WindowLayer& layer) : job_(&job), ui_(layer) {}
    bool make(std::string* why);
    void place_controls();
    void paint_view();
    void command(uint32_t id, uint32_t code);
    ui::LResult frame_proc(ui::Hwnd h, uint32_t msg, ui::WParam w, ui::LParam l);
    ui::LResult view_proc(ui::Hwnd h, uint32_t msg, ui::WParam w, ui::LParam l);

    Job* job_;  // null once the job lets the window go
    ui::WindowLayer& ui_;
    ui::Hwnd hwnd_ = ui::kNoWindow, view_ = ui::kNoWindow;
    std::unique_ptr<ui::ButtonPeer> first_, previous_, next_, last_, print_, close_;
    std::unique_ptr<ui::StaticPeer> page_, records_;
    std::unique_ptr<ui::ComboPeer> zoom_;
    int scroll_x_ = 0, scroll_y_ = 0;  // pixels of the page scrolled out of the view
};

}  // namespace zvk::prneng
