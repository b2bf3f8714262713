// The disc read protocol's datagram kinds, sizes and field layout.
#pragma once

#include <cstdint>

namespace tarnwick {

// Datagram kinds of the disc read protocol. The kind field (bytes 0-1) is
// little-endian; every other field is big-endian.
enum class PacketKind : uint16_t {
  ReadRequest = 0,
  Data = 1,
  End = 2,
  Resend = 255,
};

inline constexpr int32_t kBlockSize = 1024;  // payload of a full Data datagram
inline constexpr int32_t kHeaderSize = 4;    // kind + block number
inline constexpr int32_t kDatagramSize = kHeaderSize + kBlockSize;
inline constexpr int32_t kReadRequestSize = 12;

inline uint16_t ReadLittle16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline uint16_t ReadBig16(const uint8_t* bytes) {
  return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

inline uint32_t ReadBig32(const uint8_t* bytes) {
  return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
         (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
}

inline void WriteKind(uint8_t* bytes, PacketKind kind) {
  const auto value = static_cast<uint16_t>(kind);
  bytes[0] = static_cast<uint8_t>(value & 0xFF);
  bytes[1] = static_cast<uint8_t>(value >> 8);
}

inline void WriteBig16(uint8_t* bytes, uint16_t value) {
  bytes[0] = static_cast<uint8_t>(value >> 8);
  bytes[1] = static_cast<uint8_t>(value & 0xFF);
}

}  // namespace tarnwick
