// TCP/IP mode of the M.Command object: login, Xecute, keep-alive, logout
// and the plain Do through the client API library.
#include <cstring>
#include <vector>

#include "client/command/api_binding.h"
#include "client/command/block_do.h"
#include "client/command/command_ids.h"
#include "client/command/command_state.h"
#include "client/command/report_error.h"
#include "platform/host_codepage.h"

namespace zvk::command {

using namespace com;

std::string to_ansi(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t u : text) out += char(host_ansi_byte(u));
    return out;
}

std::u16string from_ansi(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (char b : bytes) out += host_ansi_char(uint8_t(b));
    return out;
}

// For TCP/IP the answer depends on s.unicode, the library pointer and the version, so all of them
// must be set before this is asked. A version left empty compares below the limit and gives false.
bool sparse_capable(const CommandState& s) {
    if (!s.connected) return false;
    if (s.mode == Mode::tcpip) {
        // The raw-block entry of the library in use, and a server of
        // "4.3.0" or later, compared as texts.
        bool block = s.unicode ? (s.wide && s.wide->block) : (s.api && s.api->block);
        return block && utf8_to_utf16(s.serv_version) >= std::u16string(u"4.3.0");
    }
    if (s.serv_version.empty()) return false;
    // Outside TCP/IP a known version is enough unless one of these texts occurs anywhere in it.
    for (const char* old : {"1.0.0", "1.0.1", "1.1.0"})
        if (s.serv_version.find(old) != std::string::npos) return false;
    return true;
}

namespace {

// A text field of at most n bytes that the library may write into (UCI and
// volume group are passed as changeable buffers).
std::vector<char> buffer_of(const std::string& text, size_t room) {
    // The buffer has room for the terminating zero even when the text is longer than room: with
    // room 8, a text of 3 bytes gets 8 and one of 10 gets 11. The unused rest is zero.
    std::vector<char> b(std::max(room, text.size() + 1), '\0');
    std::memcpy(b.data(), text.data(), text.size());
    return b;
}

std::vector<char16_t> wide_buffer_of(const std::u16string& text, size_t room) {
    std::vector<char16_t> b(std::max(room, text.size() + 1), u'\0');
    std::copy(text.begin(), text.end(), b.begin());
    return b;
}

// Bytes of an output buffer of Bufferlen characters; at least one, for the
// terminating zero.
int32_t buffer_capacity(const CommandState& s) { return s.props.bufferlen > 0 ? s.props.bufferlen : 1; }

// The caller sets the library pointer and any server version first, since sparse_capable and
// tcpip_set_timeout read them. The fields are assigned before those two calls for the same reason.
void mark_connected(CommandState& s, int32_t connection, bool unicode) {
    s.connection = connection;
    s.mode = Mode::tcpip;
    s.unicode = unicode;
    s.connected = true;
    if (!sparse_capable(s)) s.props.explicit_call_type = 0;
    tcpip_set_timeout(s);
}

// Must come after the logout, which needs the library pointer and connection number cleared here.
// The properties are left alone.
void mark_disconnected(CommandState& s) {
    s.connected = false;
    s.mode = Mode::none;
    s.unicode = false;
    s.connection = 0;
    s.api = nullptr;
    s.wide = nullptr;
    s.serv_version.clear();
}

// The login through the Unicode library: the same arguments as wide
// texts; the server must say "/U" in its version.
HRESULT unicode_login(CommandState& s, const std::string& password) {
    WideBinding* wide = unicode_binding();
    if (!wide) return kErrNoUnicodeLibrary;
    std::u16string server = utf8_to_utf16(s.props.server), pass = utf8_to_utf16(password),
                   user = utf8_to_utf16(s.props.username);
    std::vector<char16_t> uci = wide_buffer_of(utf8_to_utf16(s.props.uci), 8);
    std::vector<char16_t> group = wide_buffer_of(utf8_to_utf16(s.props.volgrp), 8);
    // The library is told 32, so the last of the 33 elements stays free for the zero set after the
    // call.
    char16_t version[33] = {};
    int32_t rc = wide->login3(server.c_str(), s.props.port, uci.data(), group.data(), pass.c_str(),
                              s.props.timeout, s.props.partsize, user.c_str(), version, 32);
    // A result from 1 to 9999 is the connection number. Zero and below name no connection and are
    // reported as result 10001.
    if (rc >= 10000) return library_result(rc);
    if (rc <= 0) return library_result(10001);
    version[32] = u'\0';
    std::string served = utf16_to_utf8(version);
    if (served.find("/U") == std::string::npos) {
        // The connection is of no use: it is closed, not left open.
        wide->logout(rc);
        return kErrNotUnicodeServer;
    }
    // The state is touched only from here on, so a login that fails earlier in this function
    // leaves it as it was.
    s.serv_version = served;
    s.wide = wide;
    s.api = nullptr;
    mark_connected(s, rc, true);
    return S_OK;
}

}  // namespace

HRESULT tcpip_login(CommandState& s, const std::string& password) {
    if (s.props.is_unicode) return unicode_login(s, password);
    ApiBinding* api = api_binding();
    if (!api) return kErrNoLibrary;
    std::string server = to_ansi(utf8_to_utf16(s.props.server));
    std::vector<char> uci = buffer_of(to_ansi(utf8_to_utf16(s.props.uci)), 8);
    std::vector<char> group = buffer_of(to_ansi(utf8_to_utf16(s.props.volgrp)), 8);
    std::string pass = to_ansi(utf8_to_utf16(password));
    std::string user = to_ansi(utf8_to_utf16(s.props.username));
    char version[33] = {};
    int32_t rc = 0;
    bool version_known = false;
    // The newest entry the library offers is used. Only login3 returns the server version, and the
    // oldest login takes no user name, so that property has no effect there.
    if (api->has_login3) {
        rc = api->login3(server.c_str(), s.props.port, uci.data(), group.data(), pass.c_str(),
                         s.props.timeout, s.props.partsize, user.c_str(), version, 32);
        version_known = true;
    } else if (api->block_transfer) {
        rc = api->login2(server.c_str(), s.props.port, uci.data(), group.data(), pass.c_str(),
                         s.props.timeout, s.props.partsize, user.c_str());
    } else {
        rc = api->login(server.c_str(), s.props.port, uci.data(), group.data(), pass.c_str(), s.props.timeout,
                        s.props.partsize);
    }
    if (rc >= 10000) return library_result(rc);
    if (rc <= 0) return library_result(10001);
    bool unicode_server = false;
    if (version_known) {
        version[32] = '\0';
        s.serv_version = utf16_to_utf8(from_ansi(version));
        unicode_server = s.serv_version.find("/U") != std::string::npos;
    }
    s.api = api;
    s.wide = nullptr;
    mark_connected(s, rc, false);
    if (unicode_server) {
        // Such a server wants its clients on the Unicode library: this
        // connection is closed and the login made again through it.
        HRESULT h = tcpip_logout(s);
        mark_disconnected(s);
        if (failed(h)) return h;
        return unicode_login(s, password);
    }
    return S_OK;
}

// Forgets the connection number even when the library reports an error, but leaves the other
// connection fields to the caller.
HRESULT tcpip_logout(CommandState& s) {
    int32_t rc = 0;
    if (s.unicode && s.wide)
        rc = s.wide->logout(s.connection);
    else if (s.api)
        rc = s.api->logout(s.connection);
    s.connection = 0;
    return rc >= 10000 ? library_result(rc) : S_OK;
}

HRESULT tcpip_keepalive(CommandState& s) {
    // Each library's keep-alive goes to its own connections.
    int32_t (*keepalive)(int32_t) =
        s.unicode ? (s.wide ? s.wide->keepalive : nullptr) : (s.api ? s.api->keepalive : nullptr);
    // A library without this entry is no error: the call then does nothing and gives S_OK.
    if (keepalive) {
        int32_t rc = keepalive(s.connection);
        if (rc >= 10000) return library_result(rc);
    }
    return S_OK;
}

void tcpip_set_timeout(CommandState& s) {
    if (s.unicode && s.wide)
        s.wide->timeout(s.connection, s.props.local_timeout);
    else if (!s.unicode && s.api)
        s.api->timeout(s.connection, s.props.local_timeout);
}

// Needs a connected state, since the library pointer is used without a check. The output is set
// before the result is looked at, so on an error it holds the text that also becomes the error
// description.
HRESULT tcpip_xecute(CommandState& s, std::u16string_view command, std::u16string* output) {
    if (s.unicode) {
        std::u16string cmd(command);
        int32_t capacity = buffer_capacity(s);
        std::vector<char16_t> out(size_t(capacity) + 1, u'\0');
        int32_t cap_len = capacity;
        int32_t rc = s.wide->xecute2(s.connection, cmd.c_str(), out.data(), &cap_len);
        // The library writes the length back into cap_len, and it is held within the buffer: with
        // a capacity of 100, a returned 250 counts as 100 and -1 as 0.
        size_t length = cap_len < 0 ? 0 : std::min(size_t(cap_len), size_t(capacity));
        *output = std::u16string(out.data(), length);
        return report_error(rc, utf16_to_utf8(*output));
    }
    std::string cmd = to_ansi(command);
    int32_t capacity = buffer_capacity(s);
    std::vector<char> out(size_t(capacity) + 1, '\0');
    int32_t rc = 0;
    size_t length = 0;
    if (s.api->block_transfer) {
        int32_t cap_len = capacity;
        rc = s.api->xecute2(s.connection, cmd.c_str(), out.data(), &cap_len);
        length = cap_len < 0 ? 0 : std::min(size_t(cap_len), size_t(capacity));
    } else {
        // This older entry returns no length, so the text ends at the first zero byte or at the
        // capacity.
        rc = s.api->xecute(s.connection, cmd.c_str(), out.data(), capacity);
        length = strnlen(out.data(), size_t(capacity));
    }
    std::string text(out.data(), length);
    *output = from_ansi(text);
    return report_error(rc, text);
}

namespace {

// Do without block transfer: the arguments as texts joined by ",", one
// result text, nothing back into the arguments.
HRESULT plain_do(CommandState& s, std::u16string_view routine, Variant* const* args, uint32_t count,
                 Variant* result) {
    std::u16string joined;
    bool first = true;
    for (uint32_t i = 0; i < count; ++i) {
        ScopedVariant text;
        // One that cannot be converted is left out.
        if (failed(variant_change_type(&text, args[i], 0, VT_BSTR))) continue;
        // The flag, not the index or the joined text, decides on the comma: a skipped first
        // argument leaves no leading comma, while an empty first text followed by "a" still gives
        // ",a".
        if (!first) joined += u',';
        joined += bstr_view(text.bstr);
        first = false;
    }
    std::string rtn = to_ansi(routine);
    std::string arguments = to_ansi(joined);
    int32_t capacity = buffer_capacity(s);
    std::vector<char> out(size_t(capacity) + 1, '\0');
    int32_t rc = s.api->do_call(s.connection, rtn.c_str(), arguments.c_str(), out.data(), capacity);
    std::string text(out.data(), strnlen(out.data(), size_t(capacity)));
    // The caller may pass no result. Otherwise its old value is released before being overwritten,
    // and it receives the returned text even when the call failed.
    if (result) {
        variant_clear(result);
        *result = variant_bstr(from_ansi(text));
    }
    return report_error(rc, text);
}

}  // namespace

HRESULT tcpip_do(CommandState& s, std::u16string_view routine, Variant* const* args, uint32_t count,
                 bool wants_result, Variant* result) {
    // s.unicode is tested first because s.api is null on a Unicode connection. plain_do has no use
    // for wants_result and goes by the result pointer alone.
    if (s.unicode || s.api->block_transfer) return block_do(s, routine, args, count, wants_result, result);
    return plain_do(s, routine, args, count, result);
}

}  // namespace zvk::command
