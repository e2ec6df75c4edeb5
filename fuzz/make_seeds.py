#!/usr/bin/env python3
"""Writes the hand-made seed inputs of the fuzz targets into corpus/<target>/.

Run it from anywhere; it rewrites the files it owns and leaves others alone.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def chunk(name, body, length=None):
    """A chunk: 16-byte name, little-endian 32-bit length, body."""
    raw = name.encode("latin-1").ljust(16, b"\0")[:16]
    return raw + struct.pack("<I", len(body) if length is None else length) + body


def island(number):
    return chunk("INSEL5", bytes([number]) + bytes(range(1, 116)))


def flags(a, b, other=0):
    return (other & ~((7 << 14) | (15 << 22))) | ((a & 7) << 14) | ((b & 15) << 22)


def entry(tile, a=0, b=0, unused=0x1234, other=0):
    return struct.pack("<HHI", tile, unused, flags(a, b, other))


def house(entries, name="INSELHAUS", length=None):
    return chunk(name, b"".join(entries), length)


def savegames():
    mixed = [
        entry(423, 7, 7),  # both fields: counts once
        entry(421, 3, 2),  # neither field is 7
        entry(425, 7, 0),  # not a bad id
        entry(422, 7, 0),
        entry(424, 0, 7),
        entry(421, 0, 15),  # field B all ones is not 7
        entry(2631, 7, 7),  # already repaired
        entry(100, 1, 1, other=0xFFFFFFFF),
    ]
    seeds = {}
    seeds["one_island"] = chunk("SZENE", b"\x01" * 24) + island(3) + house(mixed) + chunk("SHIP4", b"\0" * 16)
    seeds["two_houses"] = (
        island(0)
        + house([])
        + house([entry(421, 7, 0)] * 3, name="INSELHAUS2")
        + house([entry(424, 0, 7)], length=12)
        + b"\0\0\0\0"
        + chunk("inselhaus", b"".join([entry(423, 7, 7)]))
        + island(1)
        + chunk("KONTOR2", b"".join([entry(423, 7, 7)] * 2))
    )
    # Entries declared past the end; an island marker too close to the end.
    seeds["truncated"] = island(7) + house([entry(422, 7, 7)] * 4, length=800) + b"INSEL5" + b"\0" * 10
    # A marker inside a building chunk's body, so that two walks reach the
    # same chunk; the repair must change each tile once.
    shared_first = house([entry(423, 7, 7)] * 2)
    inner = b"INSEL5".ljust(16, b"\0") + struct.pack("<I", 116) + bytes(116)
    seeds["shared_chunk"] = island(2) + chunk("INSELHAUS", inner) + shared_first
    seeds["marker_at_end"] = b"\x00INSEL" + b"INSEL4INSEL5"
    many = b""
    for n in range(12):
        tiles = [entry(421 + (k % 5), 7 if k % 3 == 0 else 1, 7 if k % 4 == 0 else 2) for k in range(n + 1)]
        many += island(n) + house(tiles) + house(tiles[: n // 2]) + chunk("MARKT", bytes([n]) * 12)
    seeds["many_islands"] = many
    return seeds


def catalogues():
    return {
        "three_names": (
            b"; catalogue\r\n"
            b"Objekt:   SPIELNAME\r\n"
            b"  Name:     \"Erstes Spiel\",  0\r\n"
            b"  Name:     \"Br\xfccke \"Nord\"\", 1\r\n"
            b"  Name:     \"\",  2\r\n"
            b"EndObj\r\n"
            b"Objekt:   SPIELNAME\r\n"
            b"  Name:     \"after the end\",  3\r\n"
            b"EndObj\r\n"
        ),
        "mixed_endings": (
            b"  Objekt:   SPIELNAME  \n"
            b"Name: \"a\",\r"
            b"\tName:\"b\" \"c\",\r\n"
            b"Name: no quote comma\n"
            b"Name:\n"
            b"\n"
            b"Name: \"d\", \"e\",\n"
        ),
        "no_object": b"OBJEKT:   SPIELNAME\nName: \"x\",\nEndObj\n",
        "nul_inside": b"Objekt:   SPIELNAME\nName: \"x\",\n\0Name: \"y\",\nEndObj\n",
        "lone_line_end": b"\r\n",
        "leading_nul": b"\0Objekt:   SPIELNAME\n",
    }


def registries():
    header = (
        "WINE REGISTRY Version 2\n"
        ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
        "\n"
        "#arch=win64\n"
        "\n"
    )

    def key(name, values, stamp="1797312381"):
        return "[%s] %s\n#time=1dd8c54d1b59726\n%s\n" % (name, stamp, "".join(v + "\n" for v in values))

    def text(body):
        return (header + body).encode("latin-1")

    return {
        "wine_example": text(
            key("Software\\\\ANNO1602", [
                '"DW"=dword:00000005',
                '"EMPTY"=""',
                '"INSTALL_DIR"="C:\\\\Games\\\\ANNO1602\\\\"',
                '"OTHER"=str(2):"%ProgramFiles%\\\\x"',
                '"UML"="D:\\\\Br\\xfccke \\"q\\""',
            ])
        ),
        "other_case": text(
            key("Software\\\\Other", ['"INSTALL_DIR"="C:\\\\nowhere"'])
            + key("software\\\\anno1602", ['@="default"', '"install_dir"=str(2):"c:\\\\games\\\\anno1602"'])
        ),
        "hex_text": text(
            key("Software\\\\ANNO1602", [
                '"INSTALL_DIR"=hex(1):43,00,3a,00,5c,00,47,00,61,00,6d,00,65,00,73,00,5c,00,\\\n'
                '  41,00,4e,00,4e,00,4f,00,31,00,36,00,30,00,32,00,00,00',
            ])
        ),
        "dword_value": text(key("Software\\\\ANNO1602", ['"INSTALL_DIR"=dword:0000002a'])),
        "escapes": text(
            key("Software\\\\ANNO1602", ['"INSTALL_DIR"="\\\\Games\\x41\\101NNO\\n\\t1602"'])
        ),
        "key_below_only": text(key("Software\\\\ANNO1602\\\\Sub", ['"INSTALL_DIR"="C:\\\\x"'])),
        "not_a_registry": b"REGEDIT4\n[Software\\\\ANNO1602]\n\"INSTALL_DIR\"=\"C:\\\\Games\"\n",
        # Section lines written every way the parse accepts, among others.
        "written_sections": text(
            key("Software\\\\Wine\\\\Drives", ['"c:"="hd"'])
            + " \t[SOFTWARE\\\\\\x41nno1602\\\\\\\\Sub] 1\r\n\"B\"=\"b\"\r\n\n"
            + key("\\\\software\\\\\\101NNO1602\\\\", ['"INSTALL_DIR"="C:\\\\Games\\\\ANNO1602"'])
            + key("Software\\\\ANNO1602\\]", ['"INSTALL_DIR"="C:\\\\bracket"'])
            + key("Software\\\\Br\\x00fcck\\x65", ['"\\x00c4"="umlaut"'])
        ),
        # A section line that continues a binary value is none; the real
        # one follows after lines that all hold a backslash.
        "swallowed_section": text(
            key("Software\\\\Other", [
                '"BIN"=hex:01,02,\\\n[Software\\\\ANNO1602]',
                '"INSTALL_DIR"="C:\\\\wrong"',
                '"P"="C:\\\\a"',
            ])
            + key("Software\\\\ANNO1602", ['"INSTALL_DIR"="C:\\\\Games\\\\ANNO1602"'])
        ),
    }


def main():
    for target, seeds in (
        ("fuzz_savegame", savegames()),
        ("fuzz_catalogue", catalogues()),
        ("fuzz_registry", registries()),
    ):
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)


if __name__ == "__main__":
    main()
