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
    seeds.update(savegames_where_walks_meet())
    return seeds


class Canvas:
    """An image put together at given offsets, zeros elsewhere."""

    def __init__(self, size):
        self.bytes = bytearray(size)

    def put(self, at, data):
        self.bytes[at:at + len(data)] = data

    def marker(self, at):
        self.put(at, b"INSEL5")

    def house(self, at, length):
        self.put(at, chunk("INSELHAUS", b"", length))

    def island(self, at, to):
        """A marker whose island's first building chunk ends at `to`."""
        self.marker(at)
        self.house(at + FIRST_HOUSE, to - at - FIRST_HOUSE - 20)

    def changing_chunk(self, at):
        """Two entries; repairing the second (id 422) turns the entry six
        bytes before it (id 421, in the first) bad."""
        self.house(at, 16)
        self.put(at + 20, b"\x00\x00\xA5\x01\x00\x00\x00\xC0\xA6\x01\x00\x00\x00\xC0\x01\x00")


FIRST_HOUSE = 136  # from an island's marker to its first building chunk


def merging_chains(islands=12, shared=3):
    """Each island's chunk ends on the next island's first chunk; the last
    one's on a chain that every walk then runs along."""
    stride = FIRST_HOUSE + 20
    image = Canvas(islands * stride + FIRST_HOUSE + shared * (20 + 64) + 16)
    for i in range(islands):
        at = i * stride
        image.marker(at)
        image.put(at + 24, entry(421 + i % 4, 7, 0))
        image.put(at + 32, entry(423, 6, 6))
        image.house(at + FIRST_HOUSE, FIRST_HOUSE)
    at = islands * stride + FIRST_HOUSE
    for c in range(shared):
        image.house(at, 64)
        for k in range(8):
            image.put(at + 20 + 8 * k, entry(422, 0, 7) if (k + c) % 3 == 0 else entry(424, 1, 1))
        at += 20 + 64
    return bytes(image.bytes)


def overlapping_chunks(size=3000):
    """Islands packed as tightly as their markers and headers fit, the
    entries of each at the next of the eight alignments, each chunk running
    to the end, past it or nearly to it; bad tiles at every alignment."""
    image = Canvas(size)
    taken = bytearray(size)

    def free(at, length):
        return at + length <= size and not any(taken[at:at + length])

    def take(at, length):
        taken[at:at + length] = b"\1" * length

    alignment = kind = 0
    at = 0
    while at + FIRST_HOUSE + 20 + 64 <= size:
        body = at + FIRST_HOUSE + 20
        if body % 8 == alignment and free(at, 6) and free(at + FIRST_HOUSE, 20):
            image.marker(at)
            take(at, 6)
            image.house(at + FIRST_HOUSE, [size - body, 0xFFFFFFFF, size - body - 40][kind])
            take(at + FIRST_HOUSE, 20)
            alignment = (alignment + 1) % 8
            kind = (kind + 1) % 3
        at += 1
    n = 0
    at = 0
    while at + 8 <= size:
        if free(at, 8):
            image.put(at, [entry(421, 7, 0), entry(424, 0, 7), entry(423, 6, 6)][n % 3])
            take(at, 8)
            n += 1
        at += 1 + (at * 7) % 12
    return bytes(image.bytes)


def meeting(target, a_marker, a_length, size=2048):
    """Island C walks one long chunk to `target`; D joins it on the way; A's
    chunk, at another alignment, holds a bad tile whose repair writes into
    what C and D read; B's walk starts at `target` last."""
    image = Canvas(size)
    image.island(0, target)
    image.island(160, target)
    image.marker(a_marker)
    image.house(a_marker + FIRST_HOUSE, a_length)
    image.marker(target - FIRST_HOUSE)
    return image


def changes_ahead(pairs=8, after=3):
    """Pairs of islands 64 bytes apart: the first walks along a chain of
    empty chunks to one long chunk at alignment 4 (and `after` empty chunks
    beyond it); the second to a chunk of its own inside the long chunk's
    reach, whose repair turns the long chunk's entry 6 bytes before it bad."""
    chain = 64 * pairs + 200
    covering = chain + 6 * 20
    region = covering + 32 * 20 + 6
    region_end = region + 40 * pairs + 6
    image = Canvas(region_end + (after + 2) * 20 + 64)
    for at in range(chain, covering, 20):
        image.house(at, 0)
    image.house(covering, region_end - covering - 20)
    for k in range(after):
        image.house(region_end + 20 * k, 0)
    for k in range(pairs):
        walker, target = 4 + 64 * k, region + 40 * k
        image.island(walker, chain)
        image.island(walker + 30, target)
        image.changing_chunk(target)
    return bytes(image.bytes)


def lanes(misaligned, count=4, rounds=4):
    """`count` lanes, separate paths each with a long chunk over each of
    `count` regions (an empty chunk between two of a lane's long ones keeps
    their alignment), then rounds of islands: a walk along every lane, then a
    changing chunk per region whose repair turns a tile at alignment 6 bad.
    The lanes are at that alignment, or, `misaligned`, at 2, after a first
    island whose chunk at 6 goes over all regions."""
    first = 1 if misaligned else 0
    islands = first + rounds * 2 * count
    islands_end = 40 * islands + FIRST_HOUSE + 20 + 8
    lane_at = 6 if misaligned else 2
    gap_at = (lane_at - 20) % 8
    gaps_start = islands_end + (gap_at - islands_end) % 8
    region_length = 40 * rounds + 8
    target_from = -gap_at % 8

    def gap(j):
        return gaps_start + j * (48 * count + region_length)

    image = Canvas(gap(count) + 48 * count + 64)
    for j in range(count):
        for k in range(count):
            at, end = gap(j) + 48 * k + 20, gap(j + 1) + 48 * k
            image.house(at, end - at - 20)
            if j + 1 < count:
                image.house(end, 0)

    if misaligned:
        image.island(2, gap(count) + 48 * count + 4)
    at = 40 * first
    for r in range(rounds):
        for k in range(count):
            image.island(at + (lane_at - 4) % 8, gap(0) + 48 * k + 20)
            at += 40
        for j in range(count):
            target = gap(j) + 48 * count + target_from + 40 * r
            image.island(at + 4, target)
            image.changing_chunk(target)
            at += 40
    return bytes(image.bytes)


def bad_id_in_a_header(offset):
    """As repair_changes_a_length, with A's bad tile standing `offset` bytes
    into the target's header (0 to 19): over its name, which then names no
    building chunk, over the name's unexamined bytes, or over its length,
    which the repair then changes for B's walk (from byte 17 on, a length
    longer than the fuzzer's inputs before and after). Beyond the old length
    a bad tile, and one at the end at the target's own alignment."""
    target = 700
    image = meeting(target, 184 + offset, 368, size=target + 1348)
    header = bytearray(chunk("INSELHAUS", b"", 0x101))
    header[offset:offset + 2] = b"\xA5\x01"
    image.put(target, bytes(header))
    flags = bytearray(image.bytes[target + offset + 4:target + offset + 8])
    flags[1] |= 0xC0
    flags[2] |= 0x01
    image.put(target + offset + 4, bytes(flags))
    image.put(target + 20 + 256, entry(424, 0, 7))
    image.put(len(image.bytes) - 8, entry(422, 0, 7))
    return bytes(image.bytes)


def savegames_where_walks_meet():
    seeds = {"merging_chains": merging_chains(), "overlapping_chunks": overlapping_chunks()}
    markers = b"INSEL5" * 400
    tail = Canvas(64)
    tail.house(0, 24)
    tail.put(20, entry(421, 7, 0) + entry(424, 0, 7) + entry(423, 6, 6))
    seeds["back_to_back_markers"] = markers + b"\0" * 4 + bytes(tail.bytes)
    # A's repair at 1206 turns the target chunk's entry at 1200 bad, deep
    # in a long chunk that D walked clean before.
    turns_bad = meeting(604, 202, 1200 + 6 + 8 - 358, size=2200)
    turns_bad.house(604, 8 * 180)
    turns_bad.put(1200, b"\xA5\x01\x00\x00\x00\xC0")
    turns_bad.put(1206, b"\xA6\x01\x00\x00\x00\xC0\x01\x00")
    seeds["repair_turns_a_tile_bad"] = bytes(turns_bad.bytes)
    # A's repair at 716 turns the target's length 421 into 2631.
    length = meeting(700, 200, 368)
    length.house(700, 421)  # the length field's low half is the tile id 421
    length.put(720, b"\x00\xC0\x01\x00")
    length.house(700 + 20 + 416, 0)
    length.put(1600, entry(424, 0, 7))
    seeds["repair_changes_a_length"] = bytes(length.bytes)
    # A header whose bytes from 12 read as a bad tile, inside a chunk that
    # covers it at the same alignment.
    header = Canvas(1200)
    header.marker(400 - FIRST_HOUSE)
    header.put(400, b"INSELHAUS" + b"\0" * 3 + b"\xA5\x01\0\0" + struct.pack("<I", 0x1C008))
    header.put(400 + 20 + 24, entry(421, 7, 0))
    header.marker(0)
    header.house(FIRST_HOUSE, 400 - FIRST_HOUSE)
    seeds["header_reads_as_a_bad_tile"] = bytes(header.bytes)
    for offset in range(20):
        seeds["bad_id_in_a_header_at_%02d" % offset] = bad_id_in_a_header(offset)
    seeds["changes_ahead"] = changes_ahead()
    seeds["lanes"] = lanes(False)
    seeds["misaligned_lanes"] = lanes(True)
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


def keyvalues():
    return {
        "libraryfolders": (
            b'"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"/home/player/.local/share/Steam"\n'
            b'\t\t"label"\t\t""\n\t\t"contentid"\t\t"4117806040785417728"\n'
            b'\t\t"apps"\n\t\t{\n\t\t\t"228980"\t\t"29212173"\n\t\t}\n\t}\n'
            b'\t"1"\n\t{\n\t\t"path"\t\t"/run/media/mmcblk0p1"\n\t\t"label"\t\t"SD card"\n\t}\n}\n'
        ),
        "older_form": (
            b'"LibraryFolders"\n{\n\t"TimeNextStatsReport"\t\t"1700000000"\n'
            b'\t"ContentStatsID"\t\t"-1"\n\t"1"\t\t"/media/games/SteamLibrary"\n}\n'
        ),
        "escapes_and_conditions": (
            b'// a comment\n"a" "C:\\\\Program Files\\\\Steam" [$WIN32]\n'
            b'bare { "quote" "say \\"hi\\"\\n" "tab" "\\t" }\n"#base" "other.vdf"\n'
        ),
        "unclosed": b'"libraryfolders" { "0" { "path" "/x" }',
    }


def main():
    for target, seeds in (
        ("fuzz_savegame", savegames()),
        ("fuzz_catalogue", catalogues()),
        ("fuzz_registry", registries()),
        ("fuzz_keyvalues", keyvalues()),
    ):
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)


if __name__ == "__main__":
    main()
