"""A virtual desktop for the smoke tests: a virtual X server with a window
manager (openbox) on it, so that placement, activation, resizing and
closing are the desktop's as a user meets them, and the tools that read
what the desktop shows (xdotool, xprop, xwininfo).

    with Desktop("run_x", "1024x768x24") as d:
        d.env   # the environment for programs on the display
        d.run(["xdotool", ...])

Missing programs: Desktop.missing() names the first one, so a test can
skip (exit 77) when the virtual server is absent and fail when only the
window manager or a tool is.
"""
import os
import select
import shutil
import subprocess
import struct
import tempfile
import time
import zlib

TOOLS = ("Xvfb", "openbox", "xdotool", "xprop", "xwininfo")


def missing():
    for tool in TOOLS:
        if shutil.which(tool) is None:
            return tool
    return None


def wait_for(what, seconds, step=0.1):
    end = time.time() + seconds
    while time.time() < end:
        if what():
            return True
        time.sleep(step)
    return False


# The share of a core (percent) a program that idles may take: a busy
# loop takes a whole core; a sanitizer build's timers and repaints cost
# several times what a plain build's do.
IDLE_LIMIT = 6.0 if "ASAN_OPTIONS" in os.environ else 2.0


def cpu_ticks(pid):
    """User and system clock ticks a process has used (from /proc)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return int(fields[11]) + int(fields[12])


class Picture:
    """A screenshot's pixels, read from the 8-bit RGB or RGBA PNG file scrot
    writes (no other program needed): pixel(x, y) is an (r, g, b) tuple."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            raise ValueError("%s is not a PNG file" % path)
        at, idat = 8, b""
        while at + 8 <= len(data):
            length, kind = struct.unpack(">I4s", data[at:at + 8])
            body = data[at + 8:at + 8 + length]
            if kind == b"IHDR":
                self.width, self.height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
                if depth != 8 or colour not in (2, 6) or interlace:
                    raise ValueError("%s: only 8-bit RGB or RGBA, not interlaced" % path)
                self.step = 3 if colour == 2 else 4
            elif kind == b"IDAT":
                idat += body
            at += 12 + length
        raw = zlib.decompress(idat)
        stride = self.width * self.step
        rows, prior = [], bytearray(stride)
        for y in range(self.height):
            start = y * (stride + 1)
            kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
            for i in range(stride):
                a = line[i - self.step] if i >= self.step else 0
                b = prior[i]
                c = prior[i - self.step] if i >= self.step else 0
                if kind == 1:
                    line[i] = (line[i] + a) & 0xFF
                elif kind == 2:
                    line[i] = (line[i] + b) & 0xFF
                elif kind == 3:
                    line[i] = (line[i] + (a + b) // 2) & 0xFF
                elif kind == 4:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            rows.append(bytes(line))
            prior = line
        self.rows = rows

    def pixel(self, x, y):
        at = x * self.step
        return tuple(self.rows[y][at:at + 3])


class DesktopError(Exception):
    pass


class Desktop:
    def __init__(self, name, screen="1024x768x24"):
        self.name = name
        self.screen = screen
        self.xvfb = None
        self.wm = None
        self.display = None
        self.env = None
        self.wm_log = None

    def __enter__(self):
        # The server takes the first free display number itself and names
        # it once it accepts programs: desktops started at the same moment
        # (tests run side by side) never share a display.
        read_end, write_end = os.pipe()
        # The patterned root shows where windows end.
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen, "-retro",
                                      "-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        end = time.time() + 30
        try:
            while not number.endswith(b"\n") and time.time() < end:
                ready, _, _ = select.select([read_end], [], [], max(0.0, end - time.time()))
                if not ready:
                    break
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        finally:
            os.close(read_end)
        if not number.strip().isdigit():
            self.__exit__(None, None, None)
            raise DesktopError("Xvfb did not start")
        self.display = ":" + number.strip().decode()
        self.env = dict(os.environ, DISPLAY=self.display)
        for var in ("QT_QPA_PLATFORM", "ZVK_CONSOLE", "WAYLAND_DISPLAY"):
            self.env.pop(var, None)
        # The window manager is the harness, not what is tested: one that
        # dies before it has taken the display is started once more, and a
        # failure says what became of it.
        why = self.start_wm()
        if why is not None and self.wm.poll() is not None:
            first = why
            why = self.start_wm()
            if why is not None:
                why += " (started twice; the first start: %s)" % first
        if why is not None:
            self.__exit__(None, None, None)
            raise DesktopError("openbox did not take the display %s: %s" % (self.display, why))
        return self

    # How long a window manager that still runs may take to announce
    # itself: a loaded machine of two cores was seen to need more than 30 s
    # (its first start may build the font caches).
    WM_SECONDS = 60

    def start_wm(self):
        """Starts openbox and waits until it announces itself on the root
        window or ends: None once it has, else why not (its exit status
        and what it wrote, or that it runs without announcing itself)."""
        if self.wm_log is not None:
            self.wm_log.close()
        # What it writes is kept for the failure's message.
        self.wm_log = tempfile.TemporaryFile()
        # A configuration of nobody's: the window manager's defaults.
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdout=self.wm_log,
                                   stderr=subprocess.STDOUT)
        if wait_for(lambda: self.wm.poll() is not None or self.wm_running(), self.WM_SECONDS, 0.2) and \
                self.wm.poll() is None:
            return None
        if self.wm.poll() is None:
            return "it still runs but did not announce itself within %d s (%s)%s" % (
                self.WM_SECONDS, self.wm_check_text(), self.wm_output())
        return "it exited with status %d%s" % (self.wm.returncode, self.wm_output())

    def wm_output(self):
        """What the window manager wrote (its last lines), for a message."""
        self.wm_log.seek(0)
        text = self.wm_log.read().decode(errors="replace").strip()
        return "; it wrote: " + " | ".join(text.splitlines()[-8:]) if text else "; it wrote nothing"

    def wm_check_text(self):
        try:
            out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], timeout=60)
        except subprocess.TimeoutExpired:
            return "xprop did not answer"
        return (out.stdout + out.stderr).strip() or "xprop said nothing"

    def wm_running(self):
        """Whether the window manager announces itself: the root window's
        _NET_SUPPORTING_WM_CHECK names a window of its own, which it sets
        once it manages the screen."""
        if self.wm is not None and self.wm.poll() is not None:
            return False
        try:
            out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout
        except subprocess.TimeoutExpired:
            # A loaded machine: asked again.
            return False
        return "window id" in out

    def run(self, args, timeout=20):
        return subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=timeout)

    def extents(self, wid):
        """The frame the window manager put around a window: left, right,
        top and bottom widths (all 0 when it has none)."""
        out = self.run(["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"]).stdout
        if "=" not in out:
            return (0, 0, 0, 0)
        return tuple(int(v) for v in out.split("=", 1)[1].split(","))

    def client(self, wid):
        """Where a window's client area is on the screen and its size:
        (x, y, width, height), None when the window is gone."""
        out = self.run(["xwininfo", "-id", str(wid)]).stdout
        values = {}
        for line in out.splitlines():
            if ":" in line:
                key, value = line.strip().split(":", 1)
                values[key] = value.strip()
        try:
            return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                    int(values["Width"]), int(values["Height"]))
        except (KeyError, ValueError):
            return None

    def frame(self, wid):
        """The corner of the window's frame and the size of its client
        area, as "x,y wxh" (what POS and SIZE of a window mean)."""
        c = self.client(wid)
        if c is None:
            return "gone"
        left, _, top, _ = self.extents(wid)
        return "%d,%d %dx%d" % (c[0] - left, c[1] - top, c[2], c[3])

    def largest(self, ids):
        """Of windows of one name (the toolkit keeps small ones of the
        program's name), the one with the largest client area."""
        sized = [(c[2] * c[3], wid) for wid, c in ((wid, self.client(wid)) for wid in ids) if c is not None]
        return max(sized)[1] if sized else None

    def states(self, wid):
        """The window's _NET_WM_STATE words (HIDDEN, MAXIMIZED_VERT ...)."""
        out = self.run(["xprop", "-id", str(wid), "_NET_WM_STATE"]).stdout
        if "=" not in out:
            return set()
        return {w.strip().replace("_NET_WM_STATE_", "") for w in out.split("=", 1)[1].split(",") if w.strip()}

    def active(self):
        """The window the window manager has active (its id, "" for none)."""
        return self.run(["xdotool", "getactivewindow"]).stdout.strip()

    def activate(self, wid, seconds=10):
        """Makes a window the active one once the window manager has it on
        the screen: a window a program has only just made may still be on
        its way there (a loaded machine shows it late), and an activation
        asked for before that is ignored.  Asks again until it holds;
        False when it did not within seconds."""
        def now_active():
            if "IsViewable" not in self.run(["xwininfo", "-id", str(wid)]).stdout:
                return False
            if self.active() != str(wid):
                self.run(["xdotool", "windowactivate", str(wid)])
            return self.active() == str(wid)
        return wait_for(now_active, seconds, 0.2)

    def close_by_desktop(self, wid, gone, seconds=10):
        """The window manager's close of a window, as a user gives it: the
        window made active, then Alt+F4 (the Alt let go after it).  True
        once gone() holds and the window manager has moved on from the
        window (it is no longer the active one), so that what is typed
        next goes where the next activation puts it."""
        if not self.activate(wid, seconds):
            return False
        self.run(["xdotool", "key", "alt+F4"])
        self.run(["xdotool", "keyup", "Alt_L"])
        return wait_for(lambda: gone() and self.active() != str(wid), seconds)

    def allowed_actions(self, wid):
        """What the window manager lets the user do with a window: its
        _NET_WM_ALLOWED_ACTIONS words (CLOSE, RESIZE, MAXIMIZE_VERT ...)."""
        out = self.run(["xprop", "-id", str(wid), "_NET_WM_ALLOWED_ACTIONS"]).stdout
        if "=" not in out:
            return set()
        return {a.strip().replace("_NET_WM_ACTION_", "") for a in out.split("=", 1)[1].split(",") if a.strip()}

    def dialog_faults(self, wid):
        """What the window manager was told of a dialog that a dialog does
        not say: its type (_NET_WM_WINDOW_TYPE, the first one it knows),
        its owner (WM_TRANSIENT_FOR), its buttons and functions
        (_MOTIF_WM_HINTS: no minimise, no maximise), and what the window
        manager then lets the user do (_NET_WM_ALLOWED_ACTIONS: close, but
        neither resize nor maximise).  An empty list when all hold.  The
        window manager of the tests offers minimising for every window
        whatever it is told (and so draws that button, and the maximise
        one beside it greyed), so that action is not asked about."""
        props = {}
        for line in self.run(["xprop", "-id", str(wid), "_NET_WM_WINDOW_TYPE", "WM_TRANSIENT_FOR"]).stdout.splitlines():
            name, _, value = line.partition("(")
            props[name.strip()] = value.split("=", 1)[1].strip() if "=" in value else \
                value.split(":", 1)[1].strip() if ":" in value else ""
        faults = []
        types = [t.strip() for t in props.get("_NET_WM_WINDOW_TYPE", "").split(",") if t.strip()]
        if not types or types[0] != "_NET_WM_WINDOW_TYPE_DIALOG":
            faults.append("type %s, not a dialog" % (types or "none"))
        if "window id" not in props.get("WM_TRANSIENT_FOR", ""):
            faults.append("no owner (WM_TRANSIENT_FOR)")
        buttons = self.motif_buttons(wid)
        if buttons is None:
            faults.append("no _MOTIF_WM_HINTS")
        elif buttons:
            faults.append("the motif hints ask for %s" % ", ".join(sorted(buttons)))
        allowed = self.allowed_actions(wid)
        if "CLOSE" not in allowed:
            faults.append("it cannot be closed")
        more = allowed & {"RESIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"}
        if more:
            faults.append("the window manager lets it %s" % ", ".join(sorted(more)).lower())
        return faults

    def motif_buttons(self, wid):
        """The title-bar buttons a window asks the window manager for in
        its _MOTIF_WM_HINTS (functions and decorations alike): a set of
        "minimise" and "maximise", None without the property."""
        out = self.run(["xprop", "-id", str(wid), "_MOTIF_WM_HINTS"]).stdout
        try:
            flags, functions, decorations = [int(v, 16) for v in out.split("=", 1)[1].split(",")[:3]]
        except (IndexError, ValueError):
            return None
        buttons = set()
        # Bit 0 of each word: "all but those named"; functions 8 and 16 and
        # decorations 32 and 64 are the minimise and maximise buttons.
        for word, present, minimise, maximise in ((functions, flags & 1, 8, 16), (decorations, flags & 2, 32, 64)):
            if not present:
                continue
            everything = word & 1
            if bool(word & minimise) != bool(everything):
                buttons.add("minimise")
            if bool(word & maximise) != bool(everything):
                buttons.add("maximise")
        return buttons

    def stop_server(self):
        """Ends the X server at once (the display goes away under its
        programs)."""
        if self.xvfb is not None and self.xvfb.poll() is None:
            self.xvfb.kill()
            self.xvfb.wait()

    def __exit__(self, *exc):
        for proc in (self.wm, self.xvfb):
            if proc is None or proc.poll() is not None:
                continue
            proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        if self.wm_log is not None:
            self.wm_log.close()
        return False


class MSession:
    """zvkgui on a desktop with a pty as its standard input (device 1 is
    terminal window #1), and M lines run in direct mode.

        s = MSession(desktop, zvkgui, work)   # starts it, finds window #1
        s.m(['S o=1+1'])                      # "2": what the lines left in o
        s.close()
    """

    def __init__(self, desktop, zvkgui, work, env=None):
        import fcntl
        import termios

        self.desktop = desktop
        self.work = work
        master, slave = os.openpty()
        self.master = master

        def controlling_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen([zvkgui], stdin=slave, stdout=slave, stderr=subprocess.DEVNULL, cwd=work,
                                     env=env or desktop.env, start_new_session=True,
                                     preexec_fn=controlling_terminal)
        os.close(slave)
        found = desktop.run(["xdotool", "search", "--sync", "--name", "^zvk$"]).stdout.split()
        self.terminal = desktop.largest(found)
        if self.terminal is None:
            raise DesktopError("terminal window #1 did not show")
        time.sleep(1.0)

    def m(self, lines, meanwhile=None, seconds=30):
        """Runs M lines in direct mode and answers what they left in o (None
        when they did not end within seconds).  The lines go through a
        host file that one line typed into window #1 reads and executes
        (windows that open take the keyboard, so nothing more is typed
        until it has ended); meanwhile() runs while they do."""
        lines = lines + ['O 52:("o":"W") U 52 W $G(o),!,"END",! C 52 U 0']
        # Host-file records end in CR LF.
        with open(os.path.join(self.work, "c"), "w", newline="") as f:
            f.write("".join(line + "\r\n" for line in lines))
        out = os.path.join(self.work, "o")
        if os.path.exists(out):
            os.remove(out)
        self.desktop.activate(self.terminal)
        self.desktop.run(["xdotool", "type", "--delay", "4", 'C 51 K o O 51:("c":"R") F  U 51 R zL Q:$ZC  U 0 X zL'])
        self.desktop.run(["xdotool", "key", "Return"])
        if meanwhile is not None:
            meanwhile()

        def done():
            try:
                with open(out) as f:
                    return f.read().endswith("END\n")
            except OSError:
                return False

        if not wait_for(done, seconds):
            return None
        with open(out) as f:
            return f.read()[:-len("END\n")].rstrip("\n")

    def ids_of(self, title):
        """The desktop's windows of a title."""
        return self.desktop.run(["xdotool", "search", "--name", "^%s$" % title]).stdout.split()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)
