// Builds savegame images chunk by chunk for the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace harlequay::test {

struct Tile {
    std::uint16_t Id = 0;
    std::uint32_t Flags = 0;
    std::uint16_t Unused = 0;
};

// The flag word with field A and field B set to the given values.
constexpr std::uint32_t TileFlags(std::uint32_t a, std::uint32_t b) {
    return ((a & 7u) << 14) | ((b & 15u) << 22);
}

std::string LittleEndian16(std::uint16_t value);
std::string LittleEndian32(std::uint32_t value);
std::uint16_t ReadLittleEndian16(const std::string& bytes, std::size_t offset);

class SavegameBuilder {
public:
    // Appends raw bytes.
    SavegameBuilder& Bytes(const std::string& bytes);
    // Appends a chunk: its name padded with NULs to 16 bytes, `length` as its
    // declared body length, then `body` (which may differ from `length`).
    SavegameBuilder& Chunk(const std::string& name, std::uint32_t length, const std::string& body);
    // Appends an island chunk with a 116-byte body starting with `number`.
    SavegameBuilder& Island(std::uint8_t number = 0);
    // Appends a building chunk holding `tiles`.
    SavegameBuilder& House(const std::vector<Tile>& tiles, const std::string& name = "INSELHAUS");

    // Offset at which the next appended byte will stand.
    std::size_t Offset() const { return image_.size(); }
    const std::string& Build() const { return image_; }

    static std::string Entry(const Tile& tile);

private:
    std::string image_;
};

} // namespace harlequay::test
