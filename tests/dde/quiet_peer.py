#!/usr/bin/env python3
"""Two services of a misbehaving program, for the exchange test: QUIET
answers a connect and then never answers anything; NOISE answers a connect
and sends garbage in reply to the first transaction.  Runs until killed.
Its sockets lie in $XDG_RUNTIME_DIR/zvk-dde, as the program's do."""
import os
import socket
import struct
import sys
import threading

KIND_CONNECT, KIND_ACK = 1, 2


def frame(kind, flags=0, ident=0, a=b"", b=b"", data=b""):
    body = struct.pack("<BBI", kind, flags, ident)
    for text in (a, b, data):
        body += struct.pack("<I", len(text)) + text
    return struct.pack("<I", len(body)) + body


def read_frame(conn, buf):
    while True:
        if len(buf) >= 4:
            (n,) = struct.unpack("<I", buf[:4])
            if len(buf) >= 4 + n:
                body, rest = buf[4:4 + n], buf[4 + n:]
                return body[0], rest
        chunk = conn.recv(4096)
        if not chunk:
            return None, b""
        buf += chunk


def serve(conn, noisy):
    buf = b""
    with conn:
        while True:
            kind, buf = read_frame(conn, buf)
            if kind is None:
                return
            if kind == KIND_CONNECT:
                conn.sendall(frame(KIND_ACK, 1))
            elif noisy:
                conn.sendall(b"\xff\xff\xff\xffgarbage")


def listen(path, noisy):
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.bind(path)
    os.chmod(path, 0o600)
    s.listen(8)
    while True:
        conn, _ = s.accept()
        threading.Thread(target=serve, args=(conn, noisy), daemon=True).start()


def main():
    folder = os.path.join(os.environ["XDG_RUNTIME_DIR"], "zvk-dde")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    threading.Thread(target=listen, args=(os.path.join(folder, "NOISE.dde"), True), daemon=True).start()
    listen(os.path.join(folder, "QUIET.dde"), False)


if __name__ == "__main__":
    sys.exit(main())
