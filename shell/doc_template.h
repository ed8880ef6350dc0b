// Document templates: each makes a document and the frame that shows it.
// Four are registered, in this order: application windows, MDI children,
// terminal windows and the main document.  The first three make the frame
// of a window element's presentation (CreateFrameFor); the main template
// makes the hidden main frame.  A template's frame class is whatever the
// subsystem that draws such windows installs; a template without one makes
// no frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ui_types.h"

namespace zvk {

class CDocTemplate;
class CFrame;

class CDocument {
  public:
    virtual ~CDocument() = default;
    // A new document: true when it may be used.
    virtual bool OnNewDocument() { return true; }
    CDocTemplate* Template() const { return template_; }
    CFrame* Frame() const { return frame_; }

  private:
    friend class CDocTemplate;
    CDocTemplate* template_ = nullptr;
    CFrame* frame_ = nullptr;
};

// What a frame is made with.
struct CCreateContext {
    std::string view_class;
    CDocument* current_doc = nullptr;
    CDocTemplate* new_template = nullptr;
    CFrame* current_frame = nullptr;
};

class CFrame {
  public:
    virtual ~CFrame() = default;
    // Makes the frame's window for a presentation (null for the main frame);
    // false when it cannot.
    virtual bool LoadFrame(void* presentation, const CCreateContext& context) = 0;
    virtual ui::Hwnd Window() const = 0;
};

class CDocTemplate {
  public:
    enum class Kind { app_window, mdi_child, terminal, main };
    using MakeDocument = std::function<std::unique_ptr<CDocument>()>;
    using MakeFrame = std::function<std::unique_ptr<CFrame>()>;

    // The resource every template is registered with: the menu "Dummy" and
    // the document string "Zorvantis".
    static constexpr std::uint32_t kResourceId = 2;
    static constexpr const char* kMenuName = "Dummy";
    static constexpr const char* kDocString = "Zorvantis";

    CDocTemplate(Kind kind, std::string class_name, MakeDocument document, std::string view_class,
                 MakeFrame frame = {});
    Kind GetKind() const { return kind_; }
    const std::string& ClassName() const { return class_name_; }
    const std::string& ViewClass() const { return view_class_; }
    // Installs (or removes, with an empty one) the frame class.
    void SetFrameClass(MakeFrame frame) { frame_ = std::move(frame); }
    bool HasFrameClass() const { return static_cast<bool>(frame_); }

    // A new, invisible document with its frame for the presentation; null
    // when the document or the frame cannot be made.
    CDocument* CreateFrameFor(void* presentation);
    // The single-document form: a new invisible document and its frame.
    CDocument* OpenNewDocument() { return CreateFrameFor(nullptr); }
    // The presentation whose frame is being made (null otherwise).
    void* PendingPresentation() const { return pending_; }
    const std::vector<std::unique_ptr<CDocument>>& Documents() const { return documents_; }
    // Closes a document and its frame.
    void CloseDocument(CDocument* document);

  private:
    CFrame* CreateNewFrame(CDocument* document, CFrame* other);

    Kind kind_;
    std::string class_name_;
    MakeDocument document_;
    std::string view_class_;
    MakeFrame frame_;
    void* pending_ = nullptr;
    std::vector<std::unique_ptr<CDocument>> documents_;
    std::vector<std::unique_ptr<CFrame>> frames_;
};

}  // namespace zvk
