// Objects across processes.  A process that serves objects listens on
// Unix-domain sockets in a folder of its user's own ($XDG_RUNTIME_DIR/zvk-com,
// else zvk-com-<uid> in the temporary folder; mode 0700, sockets 0600):
// classes/<CLSID> for a class object registered for local clients, and
// rot/<name> for each entry of the running-object table.  Every connection
// is checked to come from the same user.  Calls travel as frames (wire.h);
// a client holds a proxy per remote object, and closing the connection is
// the last Release of everything the client held.
//
// All of it runs on one thread, the engine's.  Nothing runs in the background: a serving process takes
// incoming calls only when its thread pumps (com_serve_pending, or the blocking com_serve_until), and a
// client waiting for a reply serves incoming calls meanwhile, so single-threaded re-entrancy holds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"

namespace zvk::com {

// The socket folder: created on first use, refused (E_ACCESSDENIED) when it
// exists but is not a directory of ours with mode 0700 (host_private_dir);
// the refusal sets this thread's error information, whose description
// names the folder and says what is wrong.  Tests point it elsewhere; an
// empty text goes back to the default.
HRESULT com_runtime_dir(std::string* out);
void com_set_runtime_dir(std::string dir);

// How a client waits for a reply: pump is called about every 100 ms (the
// engine's message pump), a true answer of interrupted ends the wait with
// RPC_E_CALL_CANCELED, and after timeout_ms (0: never) the wait ends with
// RPC_E_TIMEOUT.  A reply that arrives after the wait was given up is
// dropped.
struct WaitHooks {
    void (*pump)(void* ctx) = nullptr;
    bool (*interrupted)(void* ctx) = nullptr;
    void* ctx = nullptr;
    int timeout_ms = 30000;
};
void com_set_wait_hooks(const WaitHooks& hooks);
// How long create_instance waits for a started local server to listen.
void com_set_server_start_timeout(int ms);

// The requests this process has sent and waited for a reply to since it
// started (an object made or bound, names looked up, a member invoked):
// each is one round trip.  For tests and benchmarks.
uint64_t com_round_trips();

// Serving.  The descriptors to watch for input (listeners and
// connections); com_serve_pending handles everything that is ready now and
// returns the number of descriptors that were ready.
std::vector<int> com_poll_fds();
int com_serve_pending();
// Serves until done(ctx) is true (checked after each round) or timeout_ms
// passes (-1: no limit): S_OK or RPC_E_TIMEOUT.
HRESULT com_serve_until(bool (*done)(void*), void* ctx, int timeout_ms);

// Class objects for other processes (activation.h's register_class_object
// calls these).  A single-use listener stops after its first creation.
HRESULT listen_class(const Guid& clsid, ClassFactory* factory, bool single_use, uint32_t* cookie);
void stop_listening(uint32_t cookie);
// Connects to the class's listener, starting the command line (split at
// blanks, no shell) when none listens, and asks for a new object.
HRESULT remote_create_instance(const Guid& clsid, const std::string& command_line, const Guid& iid,
                               void** out);

// The running-object table, by name (compared without regard to case).  A
// name whose socket is left by a process that has gone is removed and
// registered anew; a live one gives CO_E_OBJISREG.  A weak entry holds its
// object only until the object has had clients in other processes and the
// last of them has let go (its last connection released it or closed):
// then the entry lets go of it and the name is withdrawn, so the object
// lives exactly as long as someone uses it.  The cookie stays valid for
// rot_revoke.
HRESULT rot_register(std::u16string_view name, Unknown* object, uint32_t* cookie, bool weak = false);
HRESULT rot_revoke(uint32_t cookie);
// The object under the name: this process's own object, or a proxy for
// another process's.  MK_E_UNAVAILABLE when none is running (a stale
// socket is removed).
HRESULT rot_get_object(std::u16string_view name, Unknown** out);
// Active objects are entries named "!" and the class identifier.
HRESULT register_active_object(Unknown* object, const Guid& clsid, uint32_t* cookie);
HRESULT get_active_object(const Guid& clsid, Unknown** out);
// The socket path of a table entry (for tools and tests).
std::string rot_socket_path(std::u16string_view name);

// Binding a file name: the running object under that name, else a new
// object of the class registered for its extension, loaded from the file
// (PersistFile::load).
HRESULT bind_file(std::u16string_view path, const Guid& iid, void** out);

}  // namespace zvk::com
