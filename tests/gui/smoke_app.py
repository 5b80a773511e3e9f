#!/usr/bin/python3
"""Starts the program in the X display, waits for its main window "Талверо",
closes it the way a window manager does (WM_DELETE_WINDOW) and expects the
process to end cleanly."""
import os
import subprocess
import sys
import tempfile
import time

from Xlib import X, display, protocol

TITLE = "Талверо"
# The one limit on waiting for the program: only a program that is really
# stuck runs out of it, however busy the machine. Nothing waits on less.
STUCK = 120


def find_window(d, pid):
    """The viewable window titled TITLE that belongs to process pid or to a
    process it started (other tests may show windows of the same title in the
    same display)."""
    windows = find_windows(d, pid)
    return windows[0] if windows else None


def process_tree(pid):
    """The process and every process under it (a program started through an
    opener such as xdg-open is the opener's child)."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(parent, []).append(int(entry))
    tree, stack = set(), [pid]
    while stack:
        p = stack.pop()
        tree.add(p)
        stack.extend(children.get(p, []))
    return tree


def window_pid(d, win):
    """The process that shows the window (its _NET_WM_PID), or None."""
    owner = win.get_full_property(d.intern_atom("_NET_WM_PID"), X.AnyPropertyType)
    return owner.value[0] if owner and owner.value else None


def find_windows(d, pid):
    """Every viewable window titled TITLE of process pid (or of a process it
    started), the topmost first."""
    pids = process_tree(pid)
    found = []
    root = d.screen().root
    net_name = d.intern_atom("_NET_WM_NAME")
    net_pid = d.intern_atom("_NET_WM_PID")
    utf8 = d.intern_atom("UTF8_STRING")
    stack = [root]
    while stack:
        w = stack.pop()
        try:
            prop = w.get_full_property(net_name, utf8)
            name = prop.value.decode("utf-8") if prop else None
            if name is None:
                wm = w.get_wm_name()
                name = wm.decode("utf-8", "replace") if isinstance(wm, bytes) else wm
            attrs = w.get_attributes()
            owner = w.get_full_property(net_pid, X.AnyPropertyType)
            if (name == TITLE and attrs.map_state == X.IsViewable and owner
                    and owner.value and owner.value[0] in pids):
                found.append(w)
                continue
            stack.extend(w.query_tree().children)
        except Exception:
            continue
    return found


def close_window(d, win):
    """Closes the window the way a window manager does (WM_DELETE_WINDOW)."""
    wm_protocols = d.intern_atom("WM_PROTOCOLS")
    wm_delete = d.intern_atom("WM_DELETE_WINDOW")
    ev = protocol.event.ClientMessage(window=win, client_type=wm_protocols,
                                      data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
    win.send_event(ev, event_mask=X.NoEventMask)
    d.flush()


def close_and_check_exit(proc, d, win):
    """Closes the window and waits for the program to end cleanly: None, or
    what went wrong (the program is killed when it does not end)."""
    close_window(d, win)
    try:
        rc = proc.wait(timeout=STUCK)
    except subprocess.TimeoutExpired:
        proc.kill()
        return "program did not end after its window was closed"
    return None if rc == 0 else "program ended with exit code %d" % rc


def home_environment(home):
    """The environment of a program run whose home and settings are in home."""
    env = dict(os.environ)
    env.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config"),
                "XDG_DATA_HOME": os.path.join(home, "data"), "XDG_STATE_HOME": os.path.join(home, "state"),
                "LANG": "ru_RU.UTF-8",
                "TALVERO_MACHINE_CONFIG": os.path.join(home, "machine")})
    return env


def start_program(exe, env, cwd=None, stderr=None):
    """Starts the program (exe: its file, or its command line as a list) and
    waits for its main window: (process, display,
    window); the window is None (and the process killed) when it did not appear.
    stderr: where its standard error goes (the test's own by default)."""
    proc = subprocess.Popen(exe if isinstance(exe, list) else [exe], env=env, cwd=cwd, stderr=stderr)
    d = display.Display()
    deadline = time.time() + STUCK
    while time.time() < deadline and proc.poll() is None:
        win = find_window(d, proc.pid)
        if win:
            return proc, d, win
        time.sleep(0.2)
    if proc.poll() is None:
        proc.kill()
    print("main window did not appear (exit code %s)" % proc.poll())
    return proc, d, None


def main():
    exe = sys.argv[1]
    with tempfile.TemporaryDirectory() as home:
        env = home_environment(home)
        env.update({k: v for k, v in (a.split("=", 1) for a in sys.argv[2:])})
        proc, d, win = start_program(exe, env)
        if not win:
            return 1
        time.sleep(0.5)
        error = close_and_check_exit(proc, d, win)
        if error:
            print(error)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
