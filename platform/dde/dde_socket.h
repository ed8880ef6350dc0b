// Where the data exchange's services meet their clients: one Unix-domain
// socket per registered service name, in a folder of the user's own
// ($XDG_RUNTIME_DIR/zvk-dde, else zvk-dde-<uid> in the temporary folder;
// mode 0700, refused when it is a link, another user's or open to others).
// Sockets have mode 0600 and both ends of every connection check that the
// peer runs as this user (SO_PEERCRED): another user's program can neither
// serve nor ask.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/dde/dde_frame.h"

namespace zvk::dde {

// The folder of the sockets (made when missing); false, with a text in
// *why, when it cannot be used.
bool SocketDir(std::string* dir, std::string* why = nullptr);
// Tests point the folder elsewhere (empty: the normal one).
void SetSocketDirForTest(const std::string& dir);

// Service names compare without case (ASCII letters).
bool SameServiceName(const std::string& a, const std::string& b);

// A service name as a file name and back.
std::string ServiceFileName(const std::string& service);
bool ServiceFromFileName(const std::string& file, std::string* service);

// The names of the services whose sockets answer now (a socket whose
// process has gone is removed), in the folder's order.
std::vector<std::string> ListServices();

// Listens for a service: the fd (non-blocking), or -1 (the name is held
// by a live process, or the socket cannot be made).
int ListenService(const std::string& service);
void CloseService(int fd, const std::string& service);
// Takes one waiting connection of a listening fd: the connection's fd
// (non-blocking), -1 when none waits; a peer of another user is closed
// at once and skipped.
int AcceptPeer(int listen_fd);
// Connects to a service's socket: the fd (non-blocking), or -1.
int ConnectService(const std::string& service);
bool PeerIsUs(int fd);

// One end of a connection: frames out through a buffer that is written as
// the socket takes it, frames in as they are complete.
class Channel {
  public:
    explicit Channel(int fd = -1) : fd_(fd) {}
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    int Fd() const { return fd_; }
    bool Open() const { return fd_ >= 0; }
    // Exchanges the connections (and what is buffered) of two channels.
    void Swap(Channel& other) {
        std::swap(fd_, other.fd_);
        in_.swap(other.in_);
        out_.swap(other.out_);
        std::swap(eof_, other.eof_);
    }
    void Close();
    // Queues a frame and writes what the socket takes; false when the
    // connection is gone (it is closed) or the frame too long.
    bool Send(const Frame& f);
    // Writes what is queued; false when the connection is gone.
    bool Flush();
    bool HasOutput() const { return !out_.empty(); }
    enum class Read { kFrame, kNone, kClosed, kGarbage };
    // The next complete frame: read from the socket as far as needed.
    // kClosed and kGarbage close the connection.
    Read Next(Frame* f);
    // Waits up to timeout_ms (real time) for the next frame.
    Read WaitNext(Frame* f, int timeout_ms);

  private:
    int fd_;
    std::string in_, out_;
    bool eof_ = false;
};

}  // namespace zvk::dde
