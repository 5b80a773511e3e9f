#!/usr/bin/python3
"""The program as a screen reader sees it: its windows, menus and buttons
through the accessibility bus (AT-SPI), found by their role and name.

A program started with accessibility_environment() on a private session bus
registers with the accessibility bus that the session bus starts for it."""
import os
import subprocess
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from smoke_app import STUCK  # noqa: E402


def accessibility_environment(env, bus_address):
    """The environment of a program run that the accessibility bus sees."""
    env = dict(env)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus_address
    env.pop("NO_AT_BRIDGE", None)
    env["GTK_A11Y"] = "atk"
    return env


def application(pid):
    """The program's accessible application, or None."""
    Atspi.init()
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except gi.repository.GLib.Error:
            continue
    return None


def walk(node, depth=0, limit=40):
    """Every accessible under node (node first)."""
    if node is None or depth > limit:
        return
    yield node
    try:
        count = node.get_child_count()
    except gi.repository.GLib.Error:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except gi.repository.GLib.Error:
            continue
        yield from walk(child, depth + 1, limit)


def name_of(node):
    try:
        return (node.get_name() or "").replace("_", "")
    except gi.repository.GLib.Error:
        return ""


def role_of(node):
    try:
        return node.get_role_name()
    except gi.repository.GLib.Error:
        return ""


def find(root, role, name, showing=True):
    """The first accessible of that role whose name (mnemonics left out) is name."""
    for node in walk(root):
        if role_of(node) != role or name_of(node) != name:
            continue
        if showing:
            try:
                if not node.get_state_set().contains(Atspi.StateType.SHOWING):
                    continue
            except gi.repository.GLib.Error:
                continue
        return node
    return None


def wait_for(what, timeout=STUCK):
    """Polls what() until it gives something other than None or False."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = what()
        if found:
            return found
        time.sleep(0.2)
    return None


def click(node):
    """The accessible's first action (a menu item's or button's click)."""
    action = node.get_action_iface()
    return bool(action and action.do_action(0))


def menu_path(app, names):
    """Opens the menus of the path and clicks its last item; False when one is missing."""
    for i, name in enumerate(names):
        role = "menu item" if i == len(names) - 1 else "menu"
        # The menu bar's menu that shows (the bar changes with the active
        # window); the items of a menu just opened need not show yet.
        node = wait_for(lambda: (i == 0 and find(app, role, name, showing=True)) or find(app, role, name, showing=False))
        if not node or not click(node):
            return False
    return True


def click_menu_path(d, app, names):
    """Opens the menus of the path and clicks its last item with the mouse, as
    a user does (in the X display d): a click on the menu bar's menu, the
    pointer on each submenu; False when one is missing."""
    from Xlib import X
    from Xlib.ext import xtest
    for i, name in enumerate(names):
        role = "menu item" if i == len(names) - 1 else "menu"
        seen = []

        def settled():
            """The item's place on the screen once a menu that just opened
            has stopped moving (the same place twice in a row)."""
            node = find(app, role, name, showing=True)
            try:
                box = node.get_extents(Atspi.CoordType.SCREEN) if node else None
            except gi.repository.GLib.Error:
                box = None
            place = (box.x, box.y, box.width, box.height) if box and box.width > 0 and box.height > 0 else None
            seen.append(place)
            return place if place and seen[-2:] == [place, place] else None
        box = wait_for(settled)
        if not box:
            return False
        x, y, width, height = box
        d.screen().root.warp_pointer(x + width // 2, y + height // 2)
        d.sync()
        # A submenu opens under the pointer (a click there may close it again).
        if i == 0 or i == len(names) - 1:
            xtest.fake_input(d, X.ButtonPress, 1)
            xtest.fake_input(d, X.ButtonRelease, 1)
            d.sync()
    return True


def frames(app):
    """The names of the program's top-level windows that are showing."""
    names = []
    for i in range(app.get_child_count()):
        window = app.get_child_at_index(i)
        try:
            if window.get_state_set().contains(Atspi.StateType.SHOWING):
                names.append(name_of(window))
        except gi.repository.GLib.Error:
            continue
    return names


def page_tabs(app):
    """The names of the document tabs of the main window."""
    return [name_of(n) for n in walk(app) if role_of(n) == "page tab"]


class AccessibleProgram:
    """The program started in a home of its own on a private session bus, as
    the accessibility bus sees it. Inside `with`: error is None once its main
    window shows and it is on the accessibility bus; close() closes it as a
    user does and gives what went wrong, or None; a program still running at
    the end is killed and the bus ends. stderr: where the program's standard
    error goes (the test's own by default)."""

    def __init__(self, exe, home, cwd, args=(), stderr=None):
        self.exe, self.home, self.cwd, self.args, self.stderr = exe, home, cwd, list(args), stderr
        self.proc = self.display = self.window = self.app = self.pid = None
        self.error = None

    def __enter__(self):
        from smoke_app import home_environment, start_program
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--print-address", "--nofork"],
                                    stdout=subprocess.PIPE, text=True)
        self.address = self.bus.stdout.readline().strip()
        if not self.address:
            self.error = "dbus-daemon did not start"
            return self
        # This test's own accessibility bus is found through its session bus.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.address
        self.env = accessibility_environment(home_environment(self.home), self.address)
        self.proc, self.display, self.window = start_program([self.exe] + self.args, self.env, cwd=self.cwd,
                                                                stderr=self.stderr)
        if not self.window:
            self.error = "the program did not show its main window"
            return self
        # (The program, also when an opener started it.)
        from smoke_app import window_pid
        self.pid = window_pid(self.display, self.window)
        self.app = wait_for(lambda: application(self.pid))
        if not self.app:
            self.error = "the program is not on the accessibility bus"
        return self

    def close(self):
        from smoke_app import close_and_check_exit
        error = close_and_check_exit(self.proc, self.display, self.window)
        self.proc = None
        return error

    def __exit__(self, *exc):
        end_process(self.proc)
        self.bus.terminate()
        self.bus.wait()
        return False


def end_process(proc):
    """Kills a program of the test that is still running."""
    if proc and proc.poll() is None:
        proc.kill()
        proc.wait()
