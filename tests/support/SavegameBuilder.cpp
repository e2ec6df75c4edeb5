#include "SavegameBuilder.h"

namespace harlequay::test {

std::string LittleEndian16(std::uint16_t value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string LittleEndian32(std::uint32_t value) {
    return LittleEndian16(static_cast<std::uint16_t>(value & 0xFFFF)) +
           LittleEndian16(static_cast<std::uint16_t>(value >> 16));
}

std::uint16_t ReadLittleEndian16(const std::string& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes.at(offset)) |
                                      (static_cast<unsigned char>(bytes.at(offset + 1)) << 8));
}

SavegameBuilder& SavegameBuilder::Bytes(const std::string& bytes) {
    image_ += bytes;
    return *this;
}

SavegameBuilder& SavegameBuilder::Chunk(const std::string& name, std::uint32_t length,
                                        const std::string& body) {
    std::string header = name.substr(0, 16);
    header.resize(16, '\0');
    image_ += header + LittleEndian32(length) + body;
    return *this;
}

SavegameBuilder& SavegameBuilder::Island(std::uint8_t number) {
    std::string body(116, '\0');
    body[0] = static_cast<char>(number);
    return Chunk("INSEL5", 116, body);
}

std::string SavegameBuilder::Entry(const Tile& tile) {
    return LittleEndian16(tile.Id) + LittleEndian16(tile.Unused) + LittleEndian32(tile.Flags);
}

SavegameBuilder& SavegameBuilder::House(const std::vector<Tile>& tiles, const std::string& name) {
    std::string body;
    for (const Tile& tile : tiles) {
        body += Entry(tile);
    }
    return Chunk(name, static_cast<std::uint32_t>(body.size()), body);
}

} // namespace harlequay::test
