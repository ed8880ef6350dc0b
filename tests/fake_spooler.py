"""A print spooler of the tests' own: a small server of the printing
protocol (IPP over HTTP) on a loopback port, offering one printer and
keeping each document it is sent, so the printing layer's road to the
host spooler is tested without a real spooler or printer.

    with FakeSpooler("Office") as s:
        env["CUPS_SERVER"] = s.address      # the spooler library asks it
        ...
        s.documents   # [(job name, document bytes)], in the order they came

It answers the operations the spooler library uses to list printers,
read a printer's attributes, create a job and send its document; any
other operation gets "operation not supported".
"""
import socket
import struct
import threading

# Operations.
PRINT_JOB = 0x0002
CREATE_JOB = 0x0005
SEND_DOCUMENT = 0x0006
GET_JOB_ATTRIBUTES = 0x0009
GET_PRINTER_ATTRIBUTES = 0x000B
GET_DEFAULT = 0x4001
GET_PRINTERS = 0x4002

# Groups and value tags.
OPERATION, JOB, END, PRINTER = 0x01, 0x02, 0x03, 0x04
INTEGER, BOOLEAN, ENUM = 0x21, 0x22, 0x23
TEXT, NAME, KEYWORD, URI, CHARSET, LANGUAGE, MIME = 0x41, 0x42, 0x44, 0x45, 0x47, 0x48, 0x49


def attr(tag, name, *values):
    out = b""
    for i, v in enumerate(values):
        if isinstance(v, bool):
            data = b"\x01" if v else b"\x00"
        elif isinstance(v, int):
            data = struct.pack(">i", v)
        else:
            data = v.encode()
        n = name.encode() if i == 0 else b""
        out += struct.pack(">BH", tag, len(n)) + n + struct.pack(">H", len(data)) + data
    return out


def parse(body):
    """The operation, request id, attributes (name: first value) and the
    document data after the attributes."""
    _, op, req = struct.unpack(">HHI", body[:8])
    at, attrs, name = 8, {}, None
    while at < len(body):
        tag = body[at]
        at += 1
        if tag == END:
            break
        if tag < 0x10:
            continue
        (nl,) = struct.unpack(">H", body[at:at + 2])
        at += 2
        n = body[at:at + nl].decode(errors="replace")
        at += nl
        (vl,) = struct.unpack(">H", body[at:at + 2])
        at += 2
        v = body[at:at + vl]
        at += vl
        if nl:
            name = n
            attrs[name] = v
    return op, req, attrs, body[at:]


class FakeSpooler:
    def __init__(self, printer):
        self.printer = printer
        self.documents = []
        self.operations = []
        self.jobs = {}
        self.next_job = 1
        self.lock = threading.Lock()
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        self.address = "127.0.0.1:%d" % self.port
        self.thread = threading.Thread(target=self._serve, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.sock.close()

    def _printer_group(self):
        uri = "ipp://127.0.0.1:%d/printers/%s" % (self.port, self.printer)
        return (bytes([PRINTER]) + attr(NAME, "printer-name", self.printer) +
                attr(URI, "printer-uri-supported", uri) + attr(URI, "device-uri", "file:///dev/null") +
                attr(ENUM, "printer-state", 3) + attr(KEYWORD, "printer-state-reasons", "none") +
                attr(BOOLEAN, "printer-is-accepting-jobs", True) + attr(ENUM, "printer-type", 0x1004) +
                attr(TEXT, "printer-info", "The tests' printer") + attr(TEXT, "printer-make-and-model", "Test") +
                attr(MIME, "document-format-supported", "application/pdf", "application/octet-stream") +
                attr(MIME, "document-format-default", "application/octet-stream") +
                attr(KEYWORD, "ipp-versions-supported", "1.1", "2.0") +
                attr(ENUM, "operations-supported", PRINT_JOB, CREATE_JOB, SEND_DOCUMENT, GET_JOB_ATTRIBUTES,
                     GET_PRINTER_ATTRIBUTES) +
                attr(KEYWORD, "compression-supported", "none") +
                attr(KEYWORD, "uri-security-supported", "none") +
                attr(KEYWORD, "uri-authentication-supported", "none"))

    def _answer(self, body):
        op, req, attrs, data = parse(body)
        status, groups = 0x0000, b""
        with self.lock:
            self.operations.append(op)
            if op in (GET_PRINTERS, GET_PRINTER_ATTRIBUTES, GET_DEFAULT):
                groups = self._printer_group()
            elif op in (CREATE_JOB, PRINT_JOB):
                job = self.next_job
                self.next_job += 1
                name = attrs.get("job-name", b"").decode(errors="replace")
                self.jobs[job] = name
                if op == PRINT_JOB:
                    self.documents.append((name, data))
                groups = (bytes([JOB]) + attr(INTEGER, "job-id", job) +
                          attr(URI, "job-uri", "ipp://127.0.0.1:%d/jobs/%d" % (self.port, job)) +
                          attr(ENUM, "job-state", 3))
            elif op == SEND_DOCUMENT:
                job = struct.unpack(">i", attrs.get("job-id", b"\0\0\0\0"))[0]
                self.documents.append((self.jobs.get(job, ""), data))
                groups = bytes([JOB]) + attr(INTEGER, "job-id", job) + attr(ENUM, "job-state", 5)
            elif op == GET_JOB_ATTRIBUTES:
                job = struct.unpack(">i", attrs.get("job-id", b"\0\0\0\0"))[0]
                groups = bytes([JOB]) + attr(INTEGER, "job-id", job) + attr(ENUM, "job-state", 9)
            else:
                status = 0x0501  # server-error-operation-not-supported
        return (struct.pack(">BBHI", 2, 0, status, req) + bytes([OPERATION]) +
                attr(CHARSET, "attributes-charset", "utf-8") +
                attr(LANGUAGE, "attributes-natural-language", "en") + groups + bytes([END]))

    def _serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self._connection, args=(conn,), daemon=True).start()

    def _connection(self, conn):
        f = conn.makefile("rb")
        try:
            while True:
                line = f.readline()
                if not line:
                    return
                if not line.strip():
                    continue
                method = line.split()[0]
                headers = {}
                while True:
                    h = f.readline()
                    if not h or h in (b"\r\n", b"\n"):
                        break
                    k, _, v = h.decode(errors="replace").partition(":")
                    headers[k.strip().lower()] = v.strip()
                if headers.get("expect", "").lower() == "100-continue":
                    conn.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
                body = b""
                if headers.get("transfer-encoding", "").lower() == "chunked":
                    while True:
                        size = int(f.readline().split(b";")[0].strip() or b"0", 16)
                        if size == 0:
                            while f.readline() not in (b"\r\n", b"\n", b""):
                                pass
                            break
                        body += f.read(size)
                        f.readline()
                else:
                    body = f.read(int(headers.get("content-length", "0")))
                if method != b"POST" or len(body) < 8:
                    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")
                    continue
                answer = self._answer(body)
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: %d\r\n\r\n"
                             % len(answer) + answer)
        except (OSError, ValueError, struct.error):
            return
        finally:
            conn.close()
