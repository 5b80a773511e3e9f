#!/usr/bin/python3
"""Every window the menus open, with the program's standard error watched.

The program starts under a window manager with a chromatogram on its command
line and a device of every kind in its list, as a screen reader sees it (the
menus are clicked through the accessibility bus). Each menu item of the list
below opens its window (a dialog, a file dialog, a message box, a modeless
window); the test waits for it and closes it as a window manager does, with
every window that closing brings up, before the next item. The start, each
window and the end of the program must leave no line of GTK's criticals and
no pixman complaint on the standard error; a line names the window it came
with.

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
# (yet), a part is drawn before it was given its size, or a size is below zero.
BAD_LINE = re.compile(r"-CRITICAL \*\*|negative dimensions|pixman|Invalid rectangle")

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


def walk_one_start(exe, home, kinds, items, errors):
    """One start of the program with a device of each kind: the menu items and
    the devices' windows; the failures found."""
    os.environ["TALVERO_USER_CONFIG"] = write_settings(home, kinds)
    failures = []
    with open(errors, "wb") as err, \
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
        for path in items + device_items(names or []):
            where = " → ".join(path)
            print(where, file=sys.stderr, flush=True)
            problem = open_and_close(p, path)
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
