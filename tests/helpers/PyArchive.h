// The start of a Python script that reads the program's archive encoding with
// the struct module: take(fmt) unpacks little-endian values and text() reads
// a text (one-byte length, or 0xFF and a 16-bit length, or 0xFF 0xFFFF and a
// 32-bit length, then code page 1251) from the bytes b, which the rest of
// the script sets, at the position pos.
#pragma once
#include <string>

inline const std::string kPyArchiveReader = R"PY(
import struct, sys
pos = 0
def take(fmt):
    global pos
    v = struct.unpack_from('<' + fmt, b, pos)
    pos += struct.calcsize('<' + fmt)
    return v
def text():
    global pos
    (n,) = take('B')
    if n == 255:
        (n,) = take('H')
        if n == 0xFFFF:
            (n,) = take('I')
    s = b[pos:pos + n].decode('cp1251')
    pos += n
    return s
)PY";
