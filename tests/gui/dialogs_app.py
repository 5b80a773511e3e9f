#!/usr/bin/python3
"""Every window the menus open, and the report tabs, with the program's
standard error watched.

The program starts under a window manager with a chromatogram on its command
line and a device of every kind in its list, as a screen reader sees it (the
menus are clicked through the accessibility bus), with a system bus and the
network's service browser on it as a lab computer has them. Each menu item of the list
below opens its window (a dialog, a file dialog, a message box, a modeless
window); the test waits for it and closes it as a window manager does, with
every window that closing brings up, before the next item. Then the reports
are made as a user makes them: the chromatogram's report and two journal
reports, each dialog answered with Enter, each report shown in its tab and
closed again. The start, each window, each report and the end of the
program must leave no warning of GTK or GLib (critical or not) and no pixman
complaint on the standard error; a line names the window it came with.

Usage: dialogs_app.py <talvero executable> <sample.stg>"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from Xlib import X

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_app as a11y  # noqa: E402
from smoke_app import STUCK, close_window  # noqa: E402

# What GTK, GLib and pixman print when a call gets a window that is not there
# (yet), a part is drawn before it was given its size, or a size is below
# zero: any warning of theirs ("Gtk-WARNING **", "GLib-GObject-CRITICAL **",
# a warning without a domain).
BAD_LINE = re.compile(r"(WARNING|CRITICAL) \*\*|negative dimensions|pixman|Invalid rectangle")

# The device lists of the program's starts: a device of every kind that has a
# settings window (by the ids of the kinds: not the demo device, 7, nor the
# fluorimeter, 12), at most ten to a list.
DEVICE_LISTS = [[0, 1, 2, 3, 4, 5, 6, 8, 9, 10], [11, 13, 14, 15]]

CHROMATOGRAM = "проба"

# The menu items that open a window, with a chromatogram window active.
# Left out: items that only act (save, delete, print at once, zoom, peaks),
# those that leave the program (exit, the help and the work log's viewer,
# which start other programs, the upload to the maker's server) and the
# device commands that connect or record.
MENU_ITEMS = [
    ["Хроматограмма", "Открыть..."],
    ["Хроматограмма", "Открыть отчет..."],
    ["Хроматограмма", "Сохранить как..."],
    ["Хроматограмма", "Крит. значения"],
    ["Хроматограмма", "Паспорт..."],
    ["Хроматограмма", "Экспорт хроматограммы"],
    ["Хроматограмма", "Печать..."],
    ["Хроматограмма", "Статистика..."],
    ["Хроматограмма", "Поверка..."],
    ["Хроматограмма", "Пакетная обработка"],
    ["Хроматограмма", "Установки печати..."],
    ["Хроматограмма", "Опции ..."],
    ["Правка", "Фильтрация..."],
    ["Пики", "Автоматически ..."],
    ["Пики", "Изменение компонента"],
    ["Пики", "Добавить внешний компонент"],
    ["Метод", "Открыть..."],
    ["Метод", "Новый"],
    ["Приборы", "Подключение..."],
    ["Данные", "Объединить..."],
    ["Данные", "Объемные/массовые проценты", "Настройка"],
    ["База данных", "Компоненты"],
    ["База данных", "Точки отбора"],
    ["База данных", "Анализы"],
    ["База данных", "Новый анализ"],
    ["База данных", "Отчёт для", "точки отбора"],
    ["База данных", "Отчёт для", "компонента"],
    ["База данных", "Отчёт для", "даты"],
    ["База данных", "Сжатие БД"],
    ["База данных", "Реставрация БД"],
    ["Справка", "Журнал работы", "Сохранить"],
    ["Справка", "О программе..."],
]


# The reports, each made from its menu item with Enter in the dialog that
# comes first (the chromatogram's "Параметры отчёта", the journal report's
# choices), and the beginning of its tab's name.
REPORTS = [
    (["Хроматограмма", "Отчёт по хроматограмме"], "Отчёт по " + CHROMATOGRAM),
    (["База данных", "Отчёт для", "даты"], "Отчёт для даты"),
    (["База данных", "Отчёт для", "точки отбора"], "Отчёт для точки отбора"),
]


def device_items(names):
    """Each device's settings window (the devices of kinds without one are left out)."""
    return [["Приборы", "%d. %s" % (i + 1, name), "Установки..."] for i, name in enumerate(names)]


def write_settings(home, kinds):
    """The user's settings: the device list, nothing asked at the exit."""
    lines = ["[Software/Orvanix/Talvero]", "ADCCount=dword:%d" % len(kinds), "ConfirmDisconnect=dword:0"]
    for i, kind in enumerate(kinds):
        lines += ["[Software/Orvanix/Talvero/ADC_%d]" % i, "ID=dword:%d" % kind]
    path = os.path.join(home, "user.conf")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return path


def windows(d, pid):
    """The program's viewable top-level windows (managed or not), by id."""
    net_pid = d.intern_atom("_NET_WM_PID")
    found = {}
    stack = [d.screen().root]
    while stack:
        w = stack.pop()
        try:
            owner = w.get_full_property(net_pid, X.AnyPropertyType)
            if owner and owner.value and owner.value[0] == pid:
                attrs = w.get_attributes()
                if attrs.map_state == X.IsViewable and not attrs.override_redirect:
                    found[w.id] = w
                continue
            stack.extend(w.query_tree().children)
        except Exception:
            continue
    return found


class Stderr:
    """The program's standard error, read as it grows."""

    def __init__(self, path):
        self.path, self.pos = path, 0

    def bad_lines(self):
        with open(self.path, "rb") as f:
            f.seek(self.pos)
            text = f.read()
        self.pos += len(text)
        return [l for l in text.decode("utf-8", "replace").splitlines() if BAD_LINE.search(l)]


def device_names(app):
    """The device entries of the menu "Приборы" ("1. name", ...), without the number."""
    menu = a11y.find(app, "menu", "Приборы", showing=False)
    if not menu:
        return None
    found = []
    for node in a11y.walk(menu):
        m = re.match(r"(\d+)\. (.*)$", a11y.name_of(node))
        if a11y.role_of(node) == "menu" and m:
            found.append((int(m.group(1)), m.group(2)))
    return [name for _, name in sorted(found)]


def settle(p):
    """Waits until the program has answered the accessibility bus twice, so
    that what closing a window left for later (its destruction) has run."""
    for _ in range(2):
        a11y.wait_for(lambda: a11y.frames(p.app) is not None)


def close_menus(d):
    """Closes the menus a click left open (a disabled item keeps them open)."""
    from Xlib import XK
    from Xlib.ext import xtest
    code = d.keysym_to_keycode(XK.string_to_keysym("Escape"))
    for _ in range(4):
        xtest.fake_input(d, X.KeyPress, code)
        xtest.fake_input(d, X.KeyRelease, code)
    d.sync()


def open_and_close(p, path):
    """Clicks the menu item and closes what it opened: None, or what went wrong."""
    d, pid = p.display, p.pid
    before = set(windows(d, pid))
    if not a11y.click_menu_path(d, p.app, path):
        close_menus(d)
        return "no menu item"
    if not a11y.wait_for(lambda: set(windows(d, pid)) - before):
        close_menus(d)
        return "no window opened"
    # Closed as a window manager closes them, the newest first, with every
    # question or window that closing brings up, until none of them is left.
    deadline = time.time() + STUCK
    while time.time() < deadline:
        left = [w for i, w in windows(d, pid).items() if i not in before]
        if not left:
            settle(p)
            return None
        for w in reversed(left):
            close_window(d, w)
        a11y.wait_for(lambda: set(windows(d, pid)) - before != {w.id for w in left}, timeout=5)
    return "its windows did not close"


def press_keys(d, win, keys):
    """Gives the window the keyboard and presses the keys (X key names; a
    modifier held with "Control_L+a")."""
    from Xlib import XK
    from Xlib.ext import xtest
    win.set_input_focus(X.RevertToParent, X.CurrentTime)
    d.sync()
    for key in keys:
        codes = [d.keysym_to_keycode(XK.string_to_keysym(k)) for k in key.split("+")]
        for code in codes:
            xtest.fake_input(d, X.KeyPress, code)
        for code in reversed(codes):
            xtest.fake_input(d, X.KeyRelease, code)
        d.sync()


def make_report(p, path, tab):
    """Makes a report from its menu item, the dialog before it answered with
    Enter, and closes its tab again: None, or what went wrong."""
    d, pid = p.display, p.pid
    tabs = a11y.page_tabs(p.app)
    before = set(windows(d, pid))
    if not a11y.click_menu_path(d, p.app, path):
        close_menus(d)
        return "no menu item"
    dialog = a11y.wait_for(lambda: [w for i, w in windows(d, pid).items() if i not in before])
    if not dialog:
        return "no dialog opened"
    # (The dialog has the keyboard once it is mapped; the window manager
    # gives it the focus when it is shown.)
    press_keys(d, dialog[0], ["Return"])
    shown = a11y.wait_for(lambda: [t for t in a11y.page_tabs(p.app) if t.startswith(tab)])
    if not shown:
        return "no report tab after Enter (tabs %r, windows %d)" % (a11y.page_tabs(p.app), len(windows(d, pid)))
    settle(p)
    # Closed from its own menu, so that the main window's menus come back.
    if not a11y.click_menu_path(d, p.app, ["Отчёт", "Закрыть"]):
        close_menus(d)
        return "no menu item Отчёт → Закрыть in the report's window"
    if not a11y.wait_for(lambda: a11y.page_tabs(p.app) == tabs):
        return "the report's tab did not close (tabs %r)" % a11y.page_tabs(p.app)
    settle(p)
    return None


# The part of the network's service browser (Avahi) that GTK's printing asks
# for printers: browsers made on request, which find none.
AVAHI_XML = """<node>
  <interface name="org.freedesktop.Avahi.Server">
    <method name="ServiceBrowserNew">
      <arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="o" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.Avahi.ServiceBrowser">
    <method name="Free"/>
  </interface>
</node>"""


def serve_avahi(address):
    """Serves the service browser on the bus at address until killed."""
    from gi.repository import Gio, GLib
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    node = Gio.DBusNodeInfo.new_for_xml(AVAHI_XML)
    made = []

    def call(connection, sender, path, interface, method, params, invocation):
        if method == "ServiceBrowserNew":
            made.append("/Client1/ServiceBrowser%d" % (len(made) + 1))
            connection.register_object(made[-1], node.interfaces[1], call)
            invocation.return_value(GLib.Variant("(o)", (made[-1],)))
        else:
            invocation.return_value(None)
    bus.register_object("/", node.interfaces[0], call)
    bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                  GLib.Variant("(su)", ("org.freedesktop.Avahi", 0)), None, Gio.DBusCallFlags.NONE, -1, None)
    print("ready", flush=True)
    GLib.MainLoop().run()


class SystemBus:
    """A system bus of the test's own with the network's service browser on
    it, as a lab computer has them (GTK's printing asks them for the
    network's printers and warns when they are not there)."""

    def __enter__(self):
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--print-address", "--nofork"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = self.bus.stdout.readline().strip()
        self.avahi = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--avahi", address],
                                      stdout=subprocess.PIPE, text=True)
        self.avahi.stdout.readline()  # once it has its name
        os.environ["DBUS_SYSTEM_BUS_ADDRESS"] = address
        return self

    def __exit__(self, *exc):
        os.environ.pop("DBUS_SYSTEM_BUS_ADDRESS", None)
        for proc in (self.avahi, self.bus):
            proc.terminate()
            proc.wait()
        return False


def walk_one_start(exe, home, kinds, items, errors):
    """One start of the program with a device of each kind: the menu items and
    the devices' windows; the failures found."""
    os.environ["TALVERO_USER_CONFIG"] = write_settings(home, kinds)
    failures = []
    with open(errors, "wb") as err, SystemBus(), \
            a11y.AccessibleProgram(exe, home, cwd=home, args=[CHROMATOGRAM + ".stg"], stderr=err) as p:
        if p.error:
            return [p.error]
        stderr = Stderr(errors)
        if not a11y.wait_for(lambda: any(CHROMATOGRAM in t for t in a11y.page_tabs(p.app))):
            return ["the chromatogram's window did not open"]
        settle(p)
        for line in stderr.bad_lines():
            failures.append("at the start: " + line)
        names = device_names(p.app)
        if names is None or len(names) != len(kinds):
            failures.append("the menu Приборы lists the devices %r, not one of each kind of %r" % (names, kinds))
        steps = [(path, open_and_close) for path in items + device_items(names or [])]
        if items:
            steps += [(path, lambda p, path, tab=tab: make_report(p, path, tab)) for path, tab in REPORTS]
        for path, step in steps:
            where = " → ".join(path)
            print(where, file=sys.stderr, flush=True)
            problem = step(p, path)
            if problem:
                failures.append("%s: %s" % (where, problem))
            for line in stderr.bad_lines():
                failures.append("%s: %s" % (where, line))
            if p.proc.poll() is not None:
                failures.append("%s: the program ended (status %s)" % (where, p.proc.returncode))
                return failures
        problem = p.close()
        if problem:
            failures.append(problem)
        for line in stderr.bad_lines():
            failures.append("at the end: " + line)
    return failures


def walk(exe, sample, work, n):
    """The start with the device list n (the menus with the first)."""
    home = os.path.join(work, "home%d" % n)
    os.makedirs(home)
    shutil.copy(sample, os.path.join(home, CHROMATOGRAM + ".stg"))
    items = MENU_ITEMS if n == 0 else []
    return walk_one_start(exe, home, DEVICE_LISTS[n], items, os.path.join(work, "stderr%d.txt" % n))


def main():
    if sys.argv[1] == "--avahi":
        serve_avahi(sys.argv[2])
        return 0
    exe, sample = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if len(sys.argv) > 3:
        # One start, in a process of its own: the accessibility bus a process
        # has seen first stays its bus.
        with tempfile.TemporaryDirectory() as work:
            failures = walk(exe, sample, work, int(sys.argv[3]))
        for f in failures:
            print(f, flush=True)
        return 1 if failures else 0
    failed = False
    for n in range(len(DEVICE_LISTS)):
        failed |= subprocess.run([sys.executable, os.path.abspath(__file__), exe, sample, str(n)]).returncode != 0
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
