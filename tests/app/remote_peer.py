#!/usr/bin/python3
"""A controlling program on a D-Bus bus, driven line by line on stdin.

Usage: remote_peer.py <bus address> [--uid N]   (--uid: runs as that user)

Prints "ready" once it listens, then every reply and announcement on the
program's interface (requests of other peers are left out), one per line:
"<member> <uint32> <int32>".
Commands on stdin, one per line:
  send <member> <wParam> <lParam> <mode> [count]
      mode "all": emitted to every listener with body (ui); "name": addressed
      to the program's name with body (ui); "ii": to all with body (ii).
      wParam may be hexadecimal (0x...); lParam "crc:<name>" is the CRC-32 of
      the name's code-page-1251 bytes. count: that many times (default 1).
      Answers "sent" once it is on the bus.
  quit"""
import os
import sys
import zlib

import dbus
import dbus.lowlevel
import dbus.mainloop.glib
from gi.repository import GLib

NAME = "org.orvanix.Talvero"
PATH = "/org/orvanix/Talvero"
INTERFACE = "org.orvanix.Talvero"


def to_int32(value):
    value &= 0xFFFFFFFF
    return value - 0x100000000 if value >= 0x80000000 else value


def parse_lparam(text):
    if text.startswith("crc:"):
        return to_int32(zlib.crc32(text[4:].encode("cp1251")))
    return to_int32(int(text, 0))


def main():
    address = sys.argv[1]
    if "--uid" in sys.argv:
        uid = int(sys.argv[sys.argv.index("--uid") + 1])
        os.setgid(uid)
        os.setuid(uid)
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)
    own = bus.get_unique_name()
    loop = GLib.MainLoop()

    def on_signal(*args, member=None, sender=None):
        if sender == own or member == "TalveroPrepareMessage" or member.endswith("RequestMessage"):
            return
        print(member, " ".join(str(int(a)) for a in args), flush=True)

    bus.add_signal_receiver(on_signal, dbus_interface=INTERFACE, path=PATH, member_keyword="member",
                            sender_keyword="sender")

    pending = b""

    def on_input(fd, condition):
        nonlocal pending
        data = os.read(fd, 4096)
        if not data:
            loop.quit()
            return False
        pending += data
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            words = line.decode("utf-8").split()
            if not words:
                continue
            if words[0] == "quit":
                loop.quit()
                return False
            _, member, wparam, lparam, mode = words[:5]
            for _ in range(int(words[5]) if len(words) > 5 else 1):
                message = dbus.lowlevel.SignalMessage(PATH, INTERFACE, member)
                if mode == "ii":
                    message.append(dbus.Int32(to_int32(int(wparam, 0))), dbus.Int32(parse_lparam(lparam)),
                                   signature="ii")
                else:
                    message.append(dbus.UInt32(int(wparam, 0) & 0xFFFFFFFF), dbus.Int32(parse_lparam(lparam)),
                                   signature="ui")
                if mode == "name":
                    message.set_destination(NAME)
                bus.send_message(message)
            bus.flush()
            print("sent", flush=True)
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)
    # The match rule is in place once the bus has answered a call after it.
    bus.get_name_owner("org.freedesktop.DBus")
    print("ready", flush=True)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
