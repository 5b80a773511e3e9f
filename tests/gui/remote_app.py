#!/usr/bin/python3
"""The program in the X display on a private session bus, controlled by
another program: a connect request for its demo device and a start request
for the device's first channel (sent from python3-dbus); dbus-monitor sees the
replies, the start of the run and, at its end, its stop. Then the window is
closed and the program must end cleanly with the run saved.

Usage: remote_app.py <talvero executable> <home folder prepared by the test>"""
import os
import subprocess
import sys
import threading
import time

import dbus
import dbus.lowlevel

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from smoke_app import STUCK, close_and_check_exit, home_environment, start_program  # noqa: E402

NAME = "org.orvanix.Talvero"
PATH = "/org/orvanix/Talvero"
INTERFACE = "org.orvanix.Talvero"


class Monitor:
    """dbus-monitor on the program's interface; collects (member, wParam, lParam)."""

    def __init__(self, address):
        self.signals = []
        self.lock = threading.Lock()
        self.proc = subprocess.Popen(["dbus-monitor", "--address", address,
                                      "type='signal',interface='%s'" % INTERFACE],
                                     stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        member, values = None, []
        for line in self.proc.stdout:
            words = line.split()
            if line.startswith("signal "):
                member = next((w[len("member="):] for w in words if w.startswith("member=")), None)
                values = []
            elif member and len(words) == 2 and words[0] in ("uint32", "int32"):
                values.append(int(words[1]))
                if len(values) == 2:
                    with self.lock:
                        self.signals.append((member, values[0], values[1]))
                    member = None

    def wait_for(self, wanted, timeout):
        deadline = time.time() + timeout
        while time.time() < deadline:
            with self.lock:
                if wanted in self.signals:
                    return True
            time.sleep(0.05)
        return False


class Controller:
    """The controlling program: stays on the bus while its requests are taken."""

    def __init__(self, address):
        self.bus = dbus.bus.BusConnection(address)

    def request(self, member, wparam, lparam, addressed=False):
        message = dbus.lowlevel.SignalMessage(PATH, INTERFACE, member)
        message.append(dbus.UInt32(wparam), dbus.Int32(lparam), signature="ui")
        if addressed:
            message.set_destination(NAME)
        self.bus.send_message(message)
        self.bus.flush()


def work_log(home):
    try:
        with open(os.path.join(home, "data", "talvero", "Talvero.log"), "rb") as f:
            return f.read().decode("cp1251")
    except OSError:
        return "(no work log)"


def run(exe, home, address, monitor, controller):
    env = home_environment(home)
    env["NO_AT_BRIDGE"] = "1"  # no accessibility bus: only the program on this bus
    env["TALVERO_USER_CONFIG"] = os.path.join(home, "user.conf")
    env["DBUS_SESSION_BUS_ADDRESS"] = address
    proc, d, win = start_program(exe, env, cwd=home)
    if not win:
        return 1
    try:
        deadline = time.time() + STUCK
        while not controller.bus.name_has_owner(NAME):
            if time.time() > deadline:
                print("the program did not take its name on the bus")
                return 1
            time.sleep(0.1)

        controller.request("TalveroConnectRequestMessage", 0, 1, addressed=True)
        if not monitor.wait_for(("TalveroConnectMessage", 0, 1), STUCK):
            print("no connect reply: %r\n%s" % (monitor.signals, work_log(home)))
            return 1
        controller.request("TalveroStartRequestMessage", 0, 0)
        if not monitor.wait_for(("TalveroStartMessage", 0, 0), STUCK):
            print("the run did not start: %r" % monitor.signals)
            return 1
        if not monitor.wait_for(("TalveroStopMessage", 0, 0), STUCK):
            print("the run did not stop: %r" % monitor.signals)
            return 1
        starts = [s for s in monitor.signals if s[0] == "TalveroStartMessage"]
        if starts != [("TalveroStartMessage", 0, 0)]:
            print("unexpected starts: %r" % starts)
            return 1
        saved = os.path.join(home, "open", "Быстрый.stg")
        deadline = time.time() + STUCK
        while not os.path.exists(saved) and time.time() < deadline:
            time.sleep(0.1)
        if not os.path.exists(saved):
            print("the run was not saved as %s" % saved)
            return 1

        error = close_and_check_exit(proc, d, win)
        if error:
            print(error)
            return 1
        return 0
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def main():
    exe, home = os.path.abspath(sys.argv[1]), sys.argv[2]
    bus = subprocess.Popen(["dbus-daemon", "--session", "--print-address", "--nofork"],
                           stdout=subprocess.PIPE, text=True)
    monitor = None
    try:
        address = bus.stdout.readline().strip()
        if not address:
            print("dbus-daemon did not start")
            return 1
        monitor = Monitor(address)
        controller = Controller(address)
        # The monitor listens once it sees a signal of ours (not a request).
        deadline = time.time() + STUCK
        while True:
            controller.request("MonitorCheck", 0, 0)
            if monitor.wait_for(("MonitorCheck", 0, 0), 0.2):
                break
            if time.time() > deadline:
                print("dbus-monitor sees nothing")
                return 1
        return run(exe, home, address, monitor, controller)
    finally:
        if monitor:
            monitor.proc.terminate()
            monitor.proc.wait()
        bus.terminate()
        bus.wait()


if __name__ == "__main__":
    sys.exit(main())
