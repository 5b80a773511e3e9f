#!/usr/bin/python3
"""A run lost to a crash comes back at the next start. The program records on
its demo device (started over a private session bus, as remote_app.py does)
and is killed (SIGKILL) once its recovery file holds some seconds of points,
or once the run ended and the work log says the run is on disk (automatic
saving off: the finished run was not saved yet). The next start opens the
run from its recovery file: the work log names the file and the points (all
of them when the run had ended); closing the program asks to save the
modified chromatogram, which is saved under its proposed name and read back
with olefile; the recovery file is gone afterwards.
While the run records, strace watches the program: the recovery file's folder
is flushed to disk once the file is made, by a thread other than the window's,
which made the file and does not wait for the disk. Where strace cannot attach (no
strace, or tracing not allowed) that check is skipped with a message.

Usage: recovery_app.py <talvero executable> <home folder prepared by the test>
       <kill> <points per second> [<points of the whole run>]
<kill> is the seconds of points the recovery file holds at the kill, or "end"
for a kill after the run's end."""
import glob
import os
import re
import signal
import struct
import subprocess
import sys
import time

import olefile
from Xlib import X

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from first_use_app import press_return  # noqa: E402
from remote_app import Controller, Monitor, NAME, work_log  # noqa: E402
from smoke_app import STUCK, close_window, home_environment, start_program  # noqa: E402


def program_windows(d, pid):
    """The viewable top-level windows of the process."""
    net_pid = d.intern_atom("_NET_WM_PID")
    found = []
    for w in d.screen().root.query_tree().children:
        try:
            owner = w.get_full_property(net_pid, X.AnyPropertyType)
            if owner and owner.value and owner.value[0] == pid and w.get_attributes().map_state == X.IsViewable:
                found.append(w)
        except Exception:
            continue
    return found


def close_answering_yes(proc, d, main):
    """Closes the main window and answers every window that comes up with
    Return: the save question ("Да") and the save dialog (its proposed name)."""
    close_window(d, main)
    answered = 0
    pressed = {}
    deadline = time.time() + STUCK
    while proc.poll() is None and time.time() < deadline:
        for w in program_windows(d, proc.pid):
            if w.id != main.id and time.time() - pressed.get(w.id, 0) > 3:
                pressed[w.id] = time.time()
                answered += 1
                press_return(d, w)
        time.sleep(0.2)
    if proc.poll() is None:
        proc.kill()
        proc.wait()
        return "the program did not end after its window was closed", answered
    return None, answered


def recovery_points(path):
    """The points of the whole blocks of a recovery file (its head, then
    blocks "PNTS", first point, count, the points and a CRC-32); 0 while it
    is too short to tell."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return 0
    if len(data) < 12 or data[:8] != b"TLVRCV01":
        return 0
    at = 12 + struct.unpack_from("<I", data, 8)[0] + 4
    points = 0
    while len(data) - at >= 12 and data[at:at + 4] == b"PNTS":
        count = struct.unpack_from("<I", data, at + 8)[0]
        end = at + 12 + 4 * count + 4
        if end > len(data):
            break
        points += count
        at = end
    return points


def wait_for_points(folder, least):
    """Waits until the one recovery file of folder holds least points; their
    number then (0 when it never did)."""
    deadline = time.time() + STUCK
    while time.time() < deadline:
        files = glob.glob(os.path.join(folder, "*.rcv"))
        points = recovery_points(files[0]) if len(files) == 1 else 0
        if points >= least:
            return points
        time.sleep(0.05)
    return 0


def wait_for_log(home, pattern):
    """Waits until the work log has a line matching pattern; the match, or
    None when it never came."""
    deadline = time.time() + STUCK
    while time.time() < deadline:
        found = re.search(pattern, work_log(home))
        if found:
            return found
        time.sleep(0.05)
    return None


def traced_by(pid, tracer):
    """Whether every thread of process pid is traced by process tracer."""
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
        for task in tasks:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
            if int(fields["TracerPid"]) != tracer:
                return False
        return bool(tasks)
    except (OSError, KeyError, ValueError):
        return False


def syscalls(trace):
    """The calls of an strace -f output as (thread, text) in their order, a
    call cut by another thread's ("<unfinished ...>") joined with its end."""
    calls, open_calls = [], {}
    for line in open(trace, errors="replace").read().splitlines():
        # strace pads the thread id to five places: "812   openat(...".
        thread, _, text = line.partition(" ")
        text = text.lstrip()
        if text.endswith("<unfinished ...>"):
            open_calls[thread] = len(calls)
            calls.append((thread, text[:-len("<unfinished ...>")].rstrip()))
        elif text.startswith("<... ") and thread in open_calls:
            i = open_calls.pop(thread)
            calls[i] = (thread, calls[i][1] + text.split("resumed>", 1)[-1])
        else:
            calls.append((thread, text))
    return calls


def folder_synced_after_creation(trace, folder):
    """None when the trace (strace -f) shows a recovery file made in folder
    and, after it, the folder opened and flushed to disk by a thread other
    than the one that made the file (the window's, which does not wait for
    the disk); else what it shows instead."""
    calls = syscalls(trace)
    made = next((i for i, (_, text) in enumerate(calls)
                 if '"%s/' % folder in text and ".rcv" in text and "O_CREAT" in text), None)
    if made is None:
        return "no recovery file was made in %s: %r" % (folder, calls[-20:])
    maker = calls[made][0]
    opened = {}
    for who, text in calls[made + 1:]:
        found = re.match(r'openat\(AT_FDCWD, "%s", [^)]*O_DIRECTORY[^)]*\)\s*= (\d+)' % re.escape(folder), text)
        if found:
            opened[who] = found.group(1)
        elif who in opened and re.match(r"fsync\(%s\)" % opened[who], text):
            if who == maker:
                return "the thread that made the recovery file waited for the disk: %r" % calls[made:made + 20]
            return None
    return "the folder %s was not flushed after the recovery file was made: %r" % (folder, calls[made:made + 20])


def start_tracer(pid, trace):
    """strace -f on the process, once it traces every thread; None, with the
    reason printed, when strace cannot attach."""
    try:
        tracer = subprocess.Popen(["strace", "-f", "-qq", "-e", "trace=openat,fsync,fdatasync", "-o", trace,
                                   "-p", str(pid)], stderr=subprocess.PIPE, text=True)
    except OSError as e:
        print("strace cannot be started (%s): the folder's flush is not checked" % e)
        return None
    deadline = time.time() + STUCK
    while not traced_by(pid, tracer.pid) and tracer.poll() is None and time.time() < deadline:
        time.sleep(0.05)
    if tracer.poll() is not None or not traced_by(pid, tracer.pid):
        if tracer.poll() is None:
            tracer.kill()
        why = tracer.communicate()[1].strip()
        print("strace cannot attach (%s): the folder's flush is not checked" % (why or "no reason given"))
        return None
    return tracer


def record_and_kill(exe, home, env, kill, rate, recovery, trace):
    """Records and kills the program; (error, points the recovery file held
    at the kill, whether strace watched)."""
    bus = subprocess.Popen(["dbus-daemon", "--session", "--print-address", "--nofork"],
                           stdout=subprocess.PIPE, text=True)
    monitor = None
    proc = None
    tracer = None
    try:
        address = bus.stdout.readline().strip()
        monitor = Monitor(address)
        controller = Controller(address)
        deadline = time.time() + STUCK
        while time.time() < deadline:
            controller.request("MonitorCheck", 0, 0)
            if monitor.wait_for(("MonitorCheck", 0, 0), 0.2):
                break
        env = dict(env, DBUS_SESSION_BUS_ADDRESS=address, NO_AT_BRIDGE="1")
        proc, d, win = start_program(exe, env, cwd=home)
        if not win:
            return "the program did not start", 0, False
        deadline = time.time() + STUCK
        while not controller.bus.name_has_owner(NAME) and time.time() < deadline:
            time.sleep(0.1)
        controller.request("TalveroConnectRequestMessage", 0, 1, addressed=True)
        if not monitor.wait_for(("TalveroConnectMessage", 0, 1), STUCK):
            return "no connect reply: %s" % work_log(home), 0, False
        tracer = start_tracer(proc.pid, trace)
        controller.request("TalveroStartRequestMessage", 0, 0)
        if not monitor.wait_for(("TalveroStartMessage", 0, 0), STUCK):
            return "the run did not start", 0, tracer is not None
        if kill == "end":
            if not monitor.wait_for(("TalveroStopMessage", 0, 0), STUCK):
                return "the run did not end", 0, tracer is not None
            # The program says so once the ended run's points are on disk.
            if not wait_for_log(home, r"\. Канал 1 прибора 1 \(.*\): запись \(\d+ точек\) сохранена на диске"):
                return "the work log never said the ended run is on disk: %r" % work_log(home), 0, tracer is not None
        points = wait_for_points(recovery, int(float(kill) * rate) if kill != "end" else 1)
        if not points:
            return "the recovery file did not get its points: %r" % os.listdir(recovery), 0, tracer is not None
        proc.send_signal(signal.SIGKILL)
        proc.wait()
        return None, points, tracer is not None
    finally:
        if proc and proc.poll() is None:
            proc.kill()
            proc.wait()
        if tracer:
            tracer.wait()
        if monitor:
            monitor.proc.terminate()
            monitor.proc.wait()
        bus.terminate()
        bus.wait()


def main():
    exe, home, kill, rate = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3], float(sys.argv[4])
    whole = int(sys.argv[5]) if len(sys.argv) > 5 else None
    env = home_environment(home)
    env["TALVERO_USER_CONFIG"] = os.path.join(home, "user.conf")
    recovery = os.path.join(home, "data", "talvero", "Recovery")
    trace = os.path.join(home, "strace.txt")

    error, held, traced = record_and_kill(exe, home, env, kill, rate, recovery, trace)
    if error:
        print(error)
        return 1
    error = folder_synced_after_creation(trace, recovery) if traced else None
    if error:
        print(error)
        return 1
    left = glob.glob(os.path.join(recovery, "*.rcv"))
    if len(left) != 1:
        print("recovery files after the kill: %r" % left)
        return 1

    # The next start.
    proc, d, main_window = start_program(exe, env, cwd=home)
    if not main_window:
        return 1
    log = work_log(home)
    found = re.search(r"\. Восстановлена запись из файла (.*): (\d+) точек, метод (\S+)", log)
    if not found or found.group(1) != left[0]:
        proc.kill()
        print("the work log does not name the recovery file %s: %r" % (left[0], log))
        return 1
    points, method = int(found.group(2)), found.group(3)
    # Every point of the file at the kill comes back.
    least = whole if whole is not None else held
    if points < least or (whole is not None and points != whole):
        proc.kill()
        print("%d points recovered, %s expected" % (points, whole if whole is not None else "at least %d" % least))
        return 1
    error, answered = close_answering_yes(proc, d, main_window)
    if error:
        print(error)
        return 1
    if answered < 2:
        print("closing asked %d questions; the recovered chromatogram was not modified" % answered)
        return 1

    saved = os.path.join(home, "open", method + ".stg")
    if not os.path.exists(saved):
        print("the recovered run was not saved as %s: %r" % (saved, os.listdir(os.path.join(home, "open"))))
        return 1
    with olefile.OleFileIO(saved) as ole:
        names = ["/".join(s) for s in ole.listdir()]
        if "Raw_data" not in names:
            print("no signal stream in %s: %r" % (saved, names))
            return 1
        data = ole.openstream("Raw_data").read()
    values = struct.unpack("<%df" % (len(data) // 4), data)
    if len(values) != points:
        print("%d points saved, %d in the work log" % (len(values), points))
        return 1
    if os.path.exists(left[0]):
        print("the recovery file %s is still there after the save" % left[0])
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
