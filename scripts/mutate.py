#!/usr/bin/env python3
"""The engine's mutation pass: applies each listed one-line edit to the
engine in turn, rebuilds the engine's tests, runs them and puts the file back.

A mutant is killed when it does not compile or a test fails (or hangs);
it survives when every test passes. Run it from the repository with the
default preset configured:

    scripts/mutate.py            # every mutant
    scripts/mutate.py W3 K2      # only these

It prints one line per mutant and a summary, and ends with status 1 when a
mutant survived that is not listed as equivalent below.
"""
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = ["cmake", "--build", "--preset", "default", "-j6", "--target", "EngineTest"]
TESTS = [os.path.join(ROOT, "build", "default", "tests", "engine", "EngineTest")]
# Far longer than the engine's tests take (under a second): a mutant that
# makes a walk loop for ever counts as killed.
TEST_SECONDS = 120

# (name, file, the text as it stands, the text of the mutant, what it breaks).
# Each text stands exactly once in its file.
MUTANTS = [
    ("W1", "engine/Walks.cpp",
     "constexpr std::size_t NewBadBefore = 6;", "constexpr std::size_t NewBadBefore = 7;",
     "a repair looks for the entry it turned bad at the wrong place"),
    ("W2", "engine/Walks.cpp",
     "constexpr std::size_t LengthFrom = ChunkHeaderSize - 1;",
     "constexpr std::size_t LengthFrom = ChunkHeaderSize - 2;",
     "a repaired id whose low byte lands on a length's top byte is missed"),
    ("W3", "engine/Walks.cpp",
     "constexpr std::size_t LengthTo = ChunkHeaderSize - 5;",
     "constexpr std::size_t LengthTo = ChunkHeaderSize - 4;",
     "a repaired id whose high byte lands on a length's low byte is missed"),
    ("W4", "engine/Walks.cpp",
     "(size - body) / EntrySize);", "(size - body + 7) / EntrySize);",
     "a chunk cut short by the end counts a partial entry"),
    ("W5", "engine/Walks.h",
     "return at <= size && size - at >= ChunkHeaderSize;",
     "return at <= size && size - at > ChunkHeaderSize;",
     "a header ending on the image's last byte does not fit"),
    ("W6", "engine/Walks.cpp",
     "if (window <= reached_ || heap_.size() < HeapArrivals) {",
     "if (window < reached_ || heap_.size() < HeapArrivals) {",
     "arrivals in the window being handed out wait in that window"),
    ("W7", "engine/Walks.cpp",
     "if (arrivals.size() <= WindowSlots / 16) {", "if (arrivals.size() >= WindowSlots / 16) {",
     "a window's arrivals are sorted or added up by the other way"),
    ("W8", "engine/Walks.cpp",
     "if (next_ >= windowCount_ || first >= bound || Front() < first) {",
     "if (next_ >= windowCount_ || first >= bound || Front() <= first) {",
     "a window is not reached when the heap's front is its first position"),
    ("W9", "engine/Walks.cpp",
     "arrivals_.FrontBefore(start < limit ? start + 1 : limit);",
     "arrivals_.FrontBefore(start < limit ? start : limit);",
     "arrivals at a start are taken after the walks starting there"),
    ("W10", "engine/Walks.cpp",
     "        if (end >= horizon) {", "        if (end > horizon) {",
     "walks go on alone past a chunk that ends on the horizon"),
    ("W11", "engine/Walks.cpp",
     "        total_ -= static_cast<std::int64_t>(walks);", "",
     "the entry inside a chunk header is not taken out"),
    ("W12", "engine/Walks.cpp",
     "const std::size_t first = at + ChunkHeaderSize % EntrySize;",
     "const std::size_t first = at + ChunkHeaderSize % EntrySize + EntrySize;",
     "an alignment is counted from the second entry inside the header"),
    ("W13", "engine/Walks.h",
     "landed - start >= HouseNameLength && !IsHouse(image_ + start)) {",
     "landed - start >= HouseNameLength - 1 && !IsHouse(image_ + start)) {",
     "a walk's first name is tested before its last letter has landed"),
    ("W14", "engine/Walks.cpp",
     "if (start < reach_ && !ends_) {", "if (start <= reach_ && !ends_) {",
     "the memory of walks that meet is made one position early"),
    ("W15", "engine/Walks.cpp",
     "reach_ = std::max(reach_, at + ChunkHeaderSize);", "reach_ = std::max(reach_, at);",
     "the reach of the walks leaves out the header they end on"),
    ("W16", "engine/Walks.cpp",
     "if (taken_ ? taken_->Has(header) : paths_->Known(header)) {",
     "if (taken_ && taken_->Has(header)) {",
     "a length changed on a remembered path is not noticed"),
    ("W17", "engine/Walks.cpp",
     "const bool walked = clean || Touched(alignment, block);", "const bool walked = clean;",
     "an entry turned bad in a block covered in part is not noticed"),
    ("W18", "engine/Walks.cpp",
     "        return std::max(changes_.FirstAfter(at, At(IdAt(at)).CleanAt), at);",
     "        return changes_.FirstAfter(at, At(IdAt(at)).CleanAt);",
     "a change before a remembered header is taken as one on its path"),
    ("W19", "engine/Walks.cpp",
     "        if (std::size_t{head} + tail >= BlockEntries) {",
     "        if (std::size_t{head} + tail > BlockEntries) {",
     "a block known clean from both ends is not taken as clean"),
    ("W20", "engine/Walks.cpp",
     "        changes_.Resolve(at);\n    }\n\n    // The path from `at` is clean now.",
     "    }\n\n    // The path from `at` is clean now.",
     "a header's changed length stays pending once followed"),
    ("K1", "engine/Kernels.cpp",
     "const __m128i keepA = _mm_set_epi32(FieldA, 0xFFFC, FieldA, 0xFFFC);",
     "const __m128i keepA = _mm_set_epi32(FieldA, 0xFFFF, FieldA, 0xFFFC);",
     "SSE2: only id 421 passes in the second lane with field A"),
    ("K2", "engine/Kernels.cpp",
     "    for (; k + Lanes <= count; k += Lanes) {\n        counts = _mm_sub_epi32(",
     "    for (; k + Lanes < count; k += Lanes) {\n        counts = _mm_sub_epi32(",
     "SSE2: the last pair of entries is left to the portable tail"),
    ("K3", "engine/Kernels.cpp",
     "lanes[3] + lanes[5] + lanes[7]", "lanes[3] + lanes[4] + lanes[7]",
     "AVX2: one lane's count is read from the wrong half"),
    ("K4", "engine/Kernels.cpp",
     "IslandMarker + 2, IslandMarkerLength - 2) == 0) {",
     "IslandMarker + 2, IslandMarkerLength - 3) == 0) {",
     "SSE2: the marker's last letter is not compared"),
    ("K5", "engine/Kernels.cpp",
     "std::memchr(data + at, IslandMarker[0], stop - at));",
     "std::memchr(data + at, IslandMarker[0], stop - at - 1));",
     "portable: a marker at the last position asked for is missed"),
    ("K6", "engine/Kernels.h",
     "const std::uint32_t badId = id - FirstBadId < BadIds;",
     "const std::uint32_t badId = id - FirstBadId <= BadIds;",
     "id 425 is taken as bad"),
    ("K7", "engine/Kernels.cpp",
     "    for (; stop >= Width && at <= stop - Width; at += Width) {\n"
     "        const std::uint32_t candidates",
     "    for (; stop >= Width && at < stop - Width; at += Width) {\n"
     "        const std::uint32_t candidates",
     "SSE2: the last whole block is left to the portable tail"),
    ("K8", "engine/Kernels.cpp",
     "    for (std::size_t k = 0; k < IslandMarkerLength; ++k) {",
     "    for (std::size_t k = 0; k + 1 < IslandMarkerLength; ++k) {",
     "AVX2: the marker's last letter is not compared"),
    ("A1", "engine/Analyser.cpp",
     "if (block[at - start] != original && block[at - start] != image[at]) {",
     "if (block[at - start] != original || block[at - start] != image[at]) {",
     "a repaired byte is taken as changed on the disk"),
    ("A2", "engine/Analyser.cpp",
     "if (std::size_t{repair->Offset} + 1 >= start + length) {",
     "if (std::size_t{repair->Offset} + 1 > start + length) {",
     "a repair that straddles a block of the check is not finished in the next"),
    ("A3", "engine/Analyser.cpp",
     "if (std::size_t{repair->Offset} + 2 <= end) {", "if (std::size_t{repair->Offset} + 2 < end) {",
     "a tile id that ends where a write stopped is mended as if cut"),
    ("A4", "engine/Analyser.cpp",
     "const std::size_t room = landed == size ? IslandMarkerLength : ChunkHeaderSize + 1;",
     "const std::size_t room = IslandMarkerLength;",
     "markers are searched for before their walks' first header has landed"),
    ("A5", "engine/Analyser.cpp",
     "(landed >= ChunkHeaderSize ? landed - ChunkHeaderSize + 1 : 0);",
     "(landed >= ChunkHeaderSize ? landed - ChunkHeaderSize + 2 : 0);",
     "the count reads a header whose last byte has not landed"),
    ("A6", "engine/Analyser.cpp",
     "count_.Run(std::min(counted, piece + ChunkHeaderSize + Insel::BodySize));",
     "count_.Run(counted);",
     "the count runs past walks whose markers are not yet found"),
    ("A7", "engine/Analyser.cpp",
     "if (count_ && (!apply || *count_ == 0)) {", "if (count_ && !apply) {",
     "a repair walks although the count known is 0"),
    ("A8", "engine/Analyser.cpp",
     "    count.Run(size + 1);", "    count.Run(size);",
     "walks whose chunks end at the image's end are not finished"),
    ("A9", "engine/Analyser.cpp",
     "    if (file.Length() != size) {", "    if (file.Length() < size) {",
     "a file that grew since it was loaded is written over"),
    ("A10", "engine/Analyser.cpp",
     "if (!BlockMatches(block.data(), range.Begin, length, image, repair, range.Last)) {",
     "if (false && !BlockMatches(block.data(), range.Begin, length, image, repair, range.Last)) {",
     "a range changed since the whole file was checked is written over"),
    ("A11", "engine/Analyser.cpp",
     "count += std::memcmp(block + (at - range.Begin), image + at, 2) != 0 ? 1 : 0;",
     "count += std::memcmp(block + (at - range.Begin), image + at, 2) != 0 || at > 0 ? 1 : 0;",
     "a tile already repaired on the disk is counted as written again"),
]

# Mutants that survive because no savegame can tell them from the engine,
# and why (docs/development.md, "The mutation pass").
EQUIVALENT = {
    "W2": "below 1.1 GiB: the length runs past the end before and after",
    "W5": "a header that ends on the last byte has no entries",
    "W7": "both ways build the same sorted run",
    "W8": "the walks at one position, handed out in two groups, go on as one",
    "W9": "the walks at one position, handed out in two groups, go on as one",
    "W14": "the memory of walks is right from whenever it is made",
    "W15": "a walk from the header another ended on writes nothing that walk read",
    "W18": "no header of the path lies before its first, which Covering returns",
    "W19": "the block is looked at again and found clean: a look too many",
    "W20": "the path is looked at again from the change: a look too many",
    "K1": "the id is tested again beside field B, with the full mask",
    "K2": "the portable tail counts the last pair the same",
    "K7": "the portable tail searches the last block the same",
    "A4": "starts found early lie beyond the count's limit; numbers are read at the end",
    "A7": "a known count of 0 means no walk meets a bad tile: the repair changes nothing",
}


def run(command, seconds=None):
    try:
        done = subprocess.run(command, cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=seconds)
        return done.returncode, done.stdout.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return None, ""


def failed_tests(output):
    return sorted({line.split()[3].rstrip(",") for line in output.splitlines()
                   if line.startswith("[  FAILED  ]") and len(line.split()) > 3
                   and "." in line.split()[3]})


def mutate(name, path, before, after):
    full = os.path.join(ROOT, path)
    with open(full, encoding="utf-8") as source:
        original = source.read()
    if original.count(before) != 1:
        return "not applied: the text stands %d times" % original.count(before)
    try:
        with open(full, "w", encoding="utf-8") as source:
            source.write(original.replace(before, after))
        status, output = run(BUILD)
        if status != 0:
            return "killed by the compiler"
        status, output = run(TESTS, TEST_SECONDS)
        if status is None:
            return "killed: the tests hang"
        if status != 0:
            failed = failed_tests(output)
            return "killed by " + (", ".join(failed) if failed else "a crash")
        return "survived"
    finally:
        with open(full, "w", encoding="utf-8") as source:
            source.write(original)


def main(names):
    chosen = [m for m in MUTANTS if not names or m[0] in names]
    status, output = run(BUILD)
    if status != 0 or run(TESTS, TEST_SECONDS)[0] != 0:
        print(output)
        sys.exit("the engine's tests must build and pass before the pass")
    unexpected = []
    for name, path, before, after, what in chosen:
        outcome = mutate(name, path, before, after)
        if outcome == "survived" and name in EQUIVALENT:
            outcome = "survived, equivalent: " + EQUIVALENT[name]
        elif outcome == "survived" or outcome.startswith("not applied"):
            unexpected.append(name)
        print("%-4s %-20s %s: %s" % (name, path, what, outcome), flush=True)
    run(BUILD)
    print("%d mutants, %d survived unexplained%s" %
          (len(chosen), len(unexpected), (": " + " ".join(unexpected)) if unexpected else ""))
    sys.exit(1 if unexpected else 0)


if __name__ == "__main__":
    main(sys.argv[1:])
