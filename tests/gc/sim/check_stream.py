"""Reads a captured stream of the gas chromatograph and checks it on its own.

Usage: check_stream.py <file> <mains V> <zone:temp,...> <slot:flow,...>
Every packet must have its type's length and a correct checksum; the
sequence numbers of types 0, 1 and 3 run on by one and wrap at 255; the
scaled fields read back as given. Prints the packet count; exits 1 on a fault.
"""
import struct
import sys

LENGTHS = {0: 138, 1: 138, 2: 11, 3: 151, 4: 120}


def fail(text):
    print(text)
    sys.exit(1)


def main():
    data = open(sys.argv[1], "rb").read()
    mains = float(sys.argv[2])
    zones = {int(k): float(v) for k, v in (p.split(":") for p in sys.argv[3].split(","))}
    flows = {int(k): float(v) for k, v in (p.split(":") for p in sys.argv[4].split(","))}
    entry_of_slot = {0: 0, 1: 1, 2: 2, 3: 3, 8: 4, 9: 5}
    pos = 0
    last = None
    count = 0
    wrapped = False
    while pos < len(data):
        if data[pos:pos + 2] != b"\xde\xde":
            fail("no sync at %d" % pos)
        kind = data[pos + 2]
        if kind not in LENGTHS:
            fail("type %d at %d" % (kind, pos))
        length = LENGTHS[kind]
        packet = data[pos:pos + length]
        if len(packet) != length:
            fail("short packet at %d" % pos)
        if sum(packet[:-1]) % 256 != packet[-1]:
            fail("checksum at %d" % pos)
        if kind in (0, 1, 3):
            seq = packet[3]
            if last is not None and seq != (last + 1) % 256:
                fail("sequence %d after %d" % (seq, last))
            wrapped = wrapped or (last == 255 and seq == 0)
            last = seq
        if kind in (0, 1):
            (volts,) = struct.unpack_from("<H", packet, 78)
            if abs(volts * 0.1 - mains) > 0.05:
                fail("mains %g" % (volts * 0.1))
            temps = struct.unpack_from("<5f", packet, 49)
            for zone, want in zones.items():
                if abs(temps[zone] - want) > 0.1:
                    fail("zone %d reads %g" % (zone, temps[zone]))
            flow_entries = struct.unpack_from("<6h", packet, 7)
            for slot, want in flows.items():
                got = flow_entries[entry_of_slot[slot]] * 0.1
                if abs(got - want) > 0.15:
                    fail("flow of slot %d reads %g" % (slot, got))
            count += 1
        pos += length
    if not wrapped:
        fail("the sequence never wrapped")
    print(count)


main()
