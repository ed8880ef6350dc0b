// The M.Command object's properties and connection state, shared by the
// files that implement its modes: TCP/IP through the client API library,
// LOCALOLE through the main program's command object, the array-capable
// Do, and connection files.
#pragma once
#include <cstdint>
#include <string>

#include "platform/com/dispatch.h"

namespace zvk::command {

using com::HRESULT;

struct ApiBinding;
struct WideBinding;

struct CommandProps {
    std::string type = "TCPIP";
    std::string server;
    std::string username;
    std::string password;
    std::string volgrp;
    std::string uci;
    std::string params;
    uint16_t port = 1666;            // a TCP port, 0-65535 (its 16 bits as the I2 property)
    int16_t timeout = 0;
    int16_t local_timeout = 30;
    int16_t partsize = 0;
    int16_t bufferlen = 4096;
    int16_t do_mode = 0;             // BOOL as stored: true is -1
    int16_t array_mode = 0;          // BOOL
    int16_t is_unicode = 0;          // BOOL
    int16_t explicit_call_type = 0;  // 0 or 1
};

enum class Mode { none, tcpip, localole };

struct CommandState {
    CommandProps props;
    bool connected = false;
    Mode mode = Mode::none;
    bool unicode = false;  // the Unicode library made the connection
    int32_t connection = 0;
    ApiBinding* api = nullptr;    // the ANSI library, when it made the connection
    WideBinding* wide = nullptr;  // the Unicode library, when it made the connection
    std::string serv_version;
    std::string file_version = "4.4";
    bool changed = false;  // a put happened: the container should save
    // LOCALOLE: the main program's command object and what the table gave.
    com::Ref<com::Dispatch> main_dispatch;
    com::Ref<com::Unknown> main_object;
};

// The ANSI (CP1252) bytes of a text and back; units that have no byte
// become '?'.
std::string to_ansi(std::u16string_view text);
std::u16string from_ansi(std::string_view bytes);

// Whether the connection takes sparse arrays and explicit call kinds.
bool sparse_capable(const CommandState& s);

// TCP/IP mode.
HRESULT tcpip_login(CommandState& s, const std::string& password);
HRESULT tcpip_logout(CommandState& s);
HRESULT tcpip_keepalive(CommandState& s);
// Sets the connection's receive time-out (LocalTimeout) through the
// library that made it.
void tcpip_set_timeout(CommandState& s);
HRESULT tcpip_xecute(CommandState& s, std::u16string_view command, std::u16string* output);
// Do over TCP/IP: the array-capable form when the library has block
// transfer, else the plain one.  args are v1 onward (caller's Variants);
// wants_result tells whether the caller passed a result Variant.
HRESULT tcpip_do(CommandState& s, std::u16string_view routine, com::Variant* const* args, uint32_t count,
                 bool wants_result, com::Variant* result);

// LOCALOLE mode.
HRESULT localole_login(CommandState& s);
void localole_logout(CommandState& s);
HRESULT localole_xecute(CommandState& s, std::u16string_view command, std::u16string* output);
HRESULT localole_do(CommandState& s, std::u16string_view routine, com::Variant* const* args, uint32_t count,
                    com::Variant* result);

// The base name and command line of the main program for LOCALOLE.
std::string localole_base_name(std::string_view server);
std::string localole_command_line(std::string_view server, std::string_view params);

}  // namespace zvk::command
