#!/usr/bin/env python3
"""Writes the hand-made component stream fixtures of the model tests.

Each file holds a TSampleModel (see tests/model/TestClasses.h) with one value
of one tag, laid out byte by byte from the published form of the stream; the
tests read them and check the values. Run from this folder to rebuild them."""
import struct
import zlib


def ss(text):
    data = text.encode("latin-1") if isinstance(text, str) else text
    return bytes([len(data)]) + data


def model(props, name=""):
    return b"TPF0" + ss("TSampleModel") + ss(name) + props + b"\x00" + b"\x00"


def prop(name, value):
    return ss(name) + value


def i32(v):
    return struct.pack("<i", v)


FIXTURES = {
    "vaInt8": prop("Settings.Count", b"\x02" + struct.pack("<b", -5)),
    "vaInt16": prop("Settings.Count", b"\x03" + struct.pack("<h", -300)),
    "vaInt32": prop("Settings.Count", b"\x04" + i32(100000)),
    "vaInt64": prop("Settings.Big", b"\x13" + struct.pack("<q", (1 << 40) + 1)),
    # 1.5: mantissa 1100..0, exponent 16383
    "vaExtended": prop("Settings.Ratio", b"\x05" + struct.pack("<QH", 0xC000000000000000, 0x3FFF)),
    # code page 1252: 0xE9 e acute, 0x80 euro sign
    "vaString": prop("Title", b"\x06" + ss(b"Caf\xe9 \x80")),
    "vaIdent": prop("Settings.Colour", b"\x07" + ss("coBlue")) + prop("Settings.Colour2", b"\x07" + ss("clWhite")),
    "vaFalse": prop("Settings.Flag", b"\x09") + prop("Settings.Flag", b"\x08"),
    "vaTrue": prop("Settings.Flag", b"\x09"),
    "vaBinary": prop("Settings.Thumb", b"\x0A" + i32(3) + b"\x01\x02\x03"),
    "vaSet": prop("Settings.Style", b"\x0B" + ss("fsBold") + ss("fsUnderline") + b"\x00"),
    "vaLString": prop("Title", b"\x0C" + i32(300) + b"a" * 300),
    "vaNil": prop("Settings.Kids", b"\x0D") + prop("Settings.Count", b"\x02\x01"),
    "vaCollection": prop(
        "Samples",
        b"\x0E"
        + b"\x02\x07" + b"\x01" + prop("Count", b"\x02\x09") + b"\x00"  # item with order value 7
        + b"\x01" + prop("Text", b"\x06" + ss("x")) + b"\x00"
        + b"\x00",
    ),
    "vaSingle": prop("Settings.Gamma", b"\x0F" + struct.pack("<f", 0.75)),
    "vaCurrency": prop("Settings.Price", b"\x10" + struct.pack("<q", 123456)),
    "vaDate": prop("Settings.Taken", b"\x11" + struct.pack("<d", 38000.5)),
    "vaWString": prop("Title", b"\x12" + i32(3) + "\u03a9x\u20ac".encode("utf-16-le")),
    "vaUTF8String": prop("Title", b"\x14" + i32(len("Grüße".encode())) + "Grüße".encode()),
    "vaDouble": prop("Settings.Ratio", b"\x15" + struct.pack("<d", 2.25)),
    "vaList": prop("Settings.Lines.Strings", b"\x01" + b"\x06" + ss("a") + b"\x06" + ss("b") + b"\x00"),
}

if __name__ == "__main__":
    for tag, props in FIXTURES.items():
        with open(f"{tag}.bin", "wb") as f:
            f.write(model(props))
    # A whole model with a prefix byte and a name, plain and compressed at level 1.
    whole = b"TPF0" + b"\xF0" + ss("TSampleModel") + ss("Model1") + FIXTURES["vaCollection"] + \
        prop("Title", b"\x06" + ss("Zipped")) + b"\x00\x00"
    with open("whole.bin", "wb") as f:
        f.write(whole)
    with open("whole.zlib", "wb") as f:
        f.write(zlib.compress(whole, 1))
