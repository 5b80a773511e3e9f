#!/usr/bin/python3
"""A second start of the program while it runs, in the X display:

- on a private session bus: the second start with a chromatogram (a name
  relative to its folder) hands it to the running program and ends with
  status 0; the running program opens it (its document tabs, as a screen
  reader sees them, show one window) and the work log has one start line:
  one program holds the journal;
- with the running program stopped (it cannot answer), the second start
  says so in a message box and ends with status 1; the program, once it
  runs again, does not open the file behind the user's back;
- without a session bus, the second start says that the program runs and
  ends, opening nothing.

Usage: second_start_app.py <talvero executable> <sample.stg>"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from Xlib import display

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from first_use_app import press_return, read_log  # noqa: E402
from smoke_app import STUCK, close_and_check_exit, find_window, home_environment, start_program  # noqa: E402

NAME = "org.orvanix.Talvero"


def wait_until(condition):
    deadline = time.time() + STUCK
    while time.time() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    return False


def name_has_owner(address):
    rc = subprocess.run(["dbus-send", "--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus",
                         "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + NAME],
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return "boolean true" in rc.stdout


def second_start_refused(exe, env, cwd, files):
    """Starts the program again; its message box is answered with Return.
    (exit status, whether a message box showed) or an error text."""
    proc = subprocess.Popen([exe] + files, env=env, cwd=cwd)
    d = display.Display()
    box = None
    deadline = time.time() + STUCK
    while time.time() < deadline and proc.poll() is None and not box:
        box = find_window(d, proc.pid)
        time.sleep(0.2)
    if box:
        press_return(d, box)
    try:
        return proc.wait(timeout=STUCK), box is not None
    except subprocess.TimeoutExpired:
        proc.kill()
        return "the second start did not end", False


def hand_over_on_the_bus(exe, sample, work):
    import atspi_app as a11y
    home = os.path.join(work, "bus-home")
    samples = os.path.join(work, "Пробы")
    os.makedirs(home)
    os.makedirs(samples)
    shutil.copy(sample, os.path.join(samples, "проба 1.stg"))
    opened = ". Открыт файл " + os.path.join(samples, "проба 1.stg")
    with a11y.AccessibleProgram(exe, home, cwd=home) as first:
        if first.error:
            return "the first program: " + first.error
        if not wait_until(lambda: name_has_owner(first.address)):
            return "the first program did not take its name on the bus"
        app = first.app
        if a11y.page_tabs(app):
            return "document windows before the second start: %r" % a11y.page_tabs(app)

        second = subprocess.run([exe, "проба 1.stg"], env=first.env, cwd=samples, timeout=STUCK)
        if second.returncode != 0:
            return "the second start ended with %s" % second.returncode
        if not wait_until(lambda: opened in read_log(home)):
            return "the running program did not open the file: %r" % read_log(home)
        tabs = a11y.wait_for(lambda: a11y.page_tabs(app))
        if not tabs or len(tabs) != 1:
            return "document tabs after the second start: %r" % tabs
        log = read_log(home)
        if log.count(". Программа запущена") != 1:
            return "more than one program started on the journal: %r" % log

        # A program that does not answer.
        first.proc.send_signal(signal.SIGSTOP)
        try:
            status, boxed = second_start_refused(exe, first.env, samples, ["проба 1.stg"])
        finally:
            first.proc.send_signal(signal.SIGCONT)
        if status != 1 or not boxed:
            return "second start to a stopped program: status %r, message box %r" % (status, boxed)
        given_up = "* Повторный запуск не дождался ответа программы, его файлы не открыты"
        if not wait_until(lambda: given_up in read_log(home)):
            return "the program did not note the start that gave up: %r" % read_log(home)
        if read_log(home).count(opened) != 1:
            return "the file of the start that gave up was opened"
        return first.close()


def no_session_bus(exe, sample, work):
    from atspi_app import end_process
    home = os.path.join(work, "no-bus-home")
    os.makedirs(home)
    env = home_environment(home)
    env["NO_AT_BRIDGE"] = "1"
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(home, "no-bus")
    first, d, win = start_program(exe, env, cwd=home)
    try:
        if not win:
            return "the program did not start without a bus"
        status, boxed = second_start_refused(exe, env, home, [sample])
        if status != 1 or not boxed:
            return "second start without a bus: status %r, message box %r" % (status, boxed)
        log = read_log(home)
        if log.count(". Программа запущена") != 1 or ". Открыт файл" in log:
            return "the second start without a bus opened something: %r" % log
        return close_and_check_exit(first, d, win)
    finally:
        end_process(first)


def main():
    exe, sample = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as work:
        failures = [f for f in (hand_over_on_the_bus(exe, sample, work), no_session_bus(exe, sample, work)) if f]
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
