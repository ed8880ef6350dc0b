// Document templates: a document, then its frame made for the presentation
// the template holds as pending while it does so.
#include "shell/doc_template.h"

#include <algorithm>

namespace zvk {

// Either factory may be empty; CreateFrameFor then returns null. A frame factory can still be
// installed later through SetFrameClass.
CDocTemplate::CDocTemplate(Kind kind, std::string class_name, MakeDocument document, std::string view_class,
                           MakeFrame frame)
    : kind_(kind),
      class_name_(std::move(class_name)),
      document_(std::move(document)),
      view_class_(std::move(view_class)),
      frame_(std::move(frame)) {}

CDocument* CDocTemplate::CreateFrameFor(void* presentation) {
    // Set before the document factory runs, so that it, OnNewDocument and LoadFrame can all read
    // PendingPresentation; each return below leaves it null again.
    pending_ = presentation;
    std::unique_ptr<CDocument> doc = document_ ? document_() : nullptr;
    if (!doc || !doc->OnNewDocument()) {
        pending_ = nullptr;
        return nullptr;
    }
    doc->template_ = this;
    CFrame* frame = CreateNewFrame(doc.get(), nullptr);
    pending_ = nullptr;
    if (frame == nullptr) return nullptr;
    // Set only once LoadFrame has succeeded, so Frame() is still null while the window is being
    // made.
    doc->frame_ = frame;
    // Moving the unique_ptr leaves the document at its address, so the returned pointer holds
    // until CloseDocument, even when the vector grows.
    documents_.push_back(std::move(doc));
    return documents_.back().get();
}

CFrame* CDocTemplate::CreateNewFrame(CDocument* document, CFrame* other) {
    CCreateContext context;
    context.view_class = view_class_;
    context.current_doc = document;
    context.new_template = this;
    context.current_frame = other;
    if (!frame_) return nullptr;
    std::unique_ptr<CFrame> frame = frame_();
    if (!frame) return nullptr;
    // A frame that fails to load is destroyed here and never enters frames_.
    if (!frame->LoadFrame(pending_, context)) return nullptr;
    frames_.push_back(std::move(frame));
    return frames_.back().get();
}

void CDocTemplate::CloseDocument(CDocument* document) {
    auto it = std::find_if(documents_.begin(), documents_.end(),
                           [&](const std::unique_ptr<CDocument>& d) { return d.get() == document; });
    if (it == documents_.end()) return;
    // Read before the erase destroys the document. The frame goes after it, so a frame's
    // destructor must not touch its document.
    CFrame* frame = (*it)->Frame();
    documents_.erase(it);
    frames_.erase(std::remove_if(frames_.begin(), frames_.end(),
                                 [&](const std::unique_ptr<CFrame>& f) { return f.get() == frame; }),
                  frames_.end());
}

}  // namespace zvk
