// The M.Command automation object: runs M commands and calls M routines on
// an M server over TCP/IP (through the client API library) or in a running
// main program on this machine (LOCALOLE), with its properties, connection
// files and the class factory that makes it.
#pragma once
#include <atomic>

#include "client/command/command_state.h"
#include "platform/com/dispatch_table.h"
#include "platform/com/error_info.h"
#include "platform/com/property_page.h"
#include "platform/com/view_object.h"

namespace zvk::command {

// Objects and server locks alive in this module (DllCanUnloadNow).
extern std::atomic<int> g_live_objects;
extern std::atomic<int> g_server_locks;

class CommandObject final : public com::TableObject<CommandObject, com::PersistFile, com::SupportErrorInfo,
                                                    com::SpecifyPropertyPages, com::ViewObject> {
  public:
    static const com::ClassInfo kClass;

    CommandObject();
    ~CommandObject() override;

    HRESULT invoke(com::DispId id, const com::Guid& riid, uint32_t lcid, uint16_t flags,
                   com::DispParams* params, com::Variant* result, com::ExcepInfo* excep,
                   uint32_t* arg_err) override;
    HRESULT call(const com::MemberInfo& m, com::CallArgs& args, com::Variant* result,
                 com::ExcepInfo* excep) override;

    // Opening a connection file: loads it; a file of version "1.0" logs in
    // at once (with DoMode true unless the file says otherwise).
    HRESULT load(const char16_t* path, uint32_t mode) override;
    HRESULT interface_supports_error_info(const com::Guid& iid) override;
    // The "General" and "TCPIP" pages.
    HRESULT get_pages(std::vector<com::Guid>* pages) override;
    // Its face on a container's form (object_face.cpp).
    HRESULT draw(uint32_t aspect, ui::Canvas* canvas, const ui::Rect& bounds) override;

    // For the property pages and tests.
    CommandState& state() { return s_; }

  protected:
    // ICommand is the object's dispatch interface.
    HRESULT query_more(const com::Guid& iid, void** out) override;

  private:
    HRESULT login(const std::string& password);
    HRESULT logout();

    CommandState s_;
    bool call_wants_result_ = true;
};

// The class factory of M.Command.
com::Ref<com::ClassFactory> make_command_factory();

struct Bitmap;
// The face in a rectangle: the picture stretched over it, or without a
// picture the rectangle's frame and "ZVKOLE" centred in it.
void draw_face(ui::Canvas& canvas, const ui::Rect& bounds, const Bitmap* picture);

}  // namespace zvk::command
