#!/usr/bin/python3
"""Starts the program in a fresh home folder in the X display and checks its
start-up and its end: the main window fills the screen with its menus,
toolbars and status bar (a screenshot of it is saved as a PNG and must not be
blank), the work log gets its start line, and after the window is closed the
log has its stop line and the settings hold the options, the device list and
the toolbar layout.

Usage: startup_app.py <talvero executable> <screenshot.png>"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from Xlib import X

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from smoke_app import STUCK, close_window, home_environment, start_program  # noqa: E402


def write_png(path, width, height, rows, channels):
    """rows: list of bytes, each width * channels (1 grey, 3 RGB)."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\x00" + r for r in rows)
    colour = 2 if channels == 3 else 0
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def screenshot(win, width, height):
    """The window's pixels as PNG rows and the number of distinct pixel values."""
    image = win.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF)
    data = image.data if isinstance(image.data, bytes) else bytes(image.data)
    depth = image.depth
    bpp = len(data) // (width * height)
    stride = len(data) // height
    rows = []
    values = set()
    for y in range(height):
        line = data[y * stride:y * stride + width * bpp]
        if bpp >= 3 and depth >= 24:
            rows.append(b"".join(bytes((line[i + 2], line[i + 1], line[i])) for i in range(0, len(line), bpp)))
            values.update(line[i:i + 3] for i in range(0, len(line), bpp * 7))
        else:
            rows.append(bytes(line[i] for i in range(0, len(line), bpp)))
            values.update(line[i:i + 1] for i in range(0, len(line), bpp * 7))
    return rows, (3 if bpp >= 3 and depth >= 24 else 1), len(values)


def fail(message, proc=None):
    if proc and proc.poll() is None:
        proc.kill()
    print(message)
    return 1


def look_at(d, win):
    """(what is wrong with the main window or None, its screenshot as
    (width, height, rows, channels) or None)."""
    screen = d.screen()
    geometry = win.get_geometry()
    if geometry.width < 0.9 * screen.width_in_pixels or geometry.height < 0.85 * screen.height_in_pixels:
        return ("main window is %dx%d on a %dx%d screen, not maximized"
                % (geometry.width, geometry.height, screen.width_in_pixels, screen.height_in_pixels)), None
    state = win.get_full_property(d.intern_atom("_NET_WM_STATE"), X.AnyPropertyType)
    maximized = {d.intern_atom("_NET_WM_STATE_MAXIMIZED_VERT"), d.intern_atom("_NET_WM_STATE_MAXIMIZED_HORZ")}
    if not state or not maximized.issubset(set(state.value)):
        return "the main window did not ask to be maximized", None
    rows, channels, distinct = screenshot(win, geometry.width, geometry.height)
    shot = (geometry.width, geometry.height, rows, channels)
    if distinct < 8:
        return "the screenshot looks blank (%d distinct pixel values)" % distinct, shot
    # The menu bar, the toolbars and the status bar draw something at the
    # top and at the bottom, the empty client area in between does not.
    top = set(rows[5]) | set(rows[12]) | set(rows[40])
    bottom = set(rows[-8])
    if len(top) < 3 or len(bottom) < 2:
        return "menus, toolbars or status bar missing in the screenshot", shot
    return None, shot


def main():
    exe, png = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as home:
        user_conf = os.path.join(home, "user.conf")
        env = home_environment(home)
        env["TALVERO_USER_CONFIG"] = user_conf
        log = os.path.join(home, "data", "talvero", "Talvero.log")
        proc, d, win = start_program(exe, env, cwd=home)
        if not win:
            return 1
        # Laid out and painted: looked at until it is, or the program is stuck.
        deadline = time.time() + STUCK
        while True:
            problem, shot = look_at(d, win)
            if not problem or time.time() > deadline:
                break
            time.sleep(0.2)
        if shot:
            write_png(png, *shot)
        if problem:
            return fail(problem, proc)

        with open(log, "rb") as f:
            started = f.read().decode("cp1251")
        if not re.search(r"\. Программа запущена - версия \d+\.\d+\.\d+[^\r\n]* от ", started):
            return fail("no start line in the work log: %r" % started, proc)

        close_window(d, win)
        try:
            rc = proc.wait(timeout=STUCK)
        except subprocess.TimeoutExpired:
            return fail("program did not end after its window was closed", proc)
        if rc != 0:
            return fail("program ended with exit code %d" % rc)

        with open(log, "rb") as f:
            text = f.read().decode("cp1251")
        stop = text.find(". Программа остановлена\r\n" + "-" * 49)
        if stop < text.find(". Программа запущена"):
            return fail("no stop line after the start line in the work log: %r" % text)
        with open(user_conf, encoding="utf-8") as f:
            settings = f.read()
        for expected in ("ConfirmDisconnect=dword:1", "NumZnakovC=dword:3", "ADCCount=dword:0", "ToolBars",
                         "Layout=sz:"):
            if expected not in settings:
                return fail("settings lack %r after exit:\n%s" % (expected, settings))
        if not os.path.exists(os.path.join(home, "data", "talvero", "Talvero.db")):
            return fail("the first start made no journal")
    return 0


if __name__ == "__main__":
    sys.exit(main())
