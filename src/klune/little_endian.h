#ifndef KLUNE_LITTLE_ENDIAN_H_
#define KLUNE_LITTLE_ENDIAN_H_

// Field helpers for the game's fixed-layout binary records: little-endian integers, IEEE 754
// doubles, and blank-padded text fields. Each writes into / reads from a byte string at an
// offset, so a record codec reads like its layout table.

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace klune {

inline void EncodeInt16(std::string& out, size_t offset, int16_t value) {
  uint16_t v = static_cast<uint16_t>(value);
  out[offset] = static_cast<char>(v & 0xFF);
  out[offset + 1] = static_cast<char>(v >> 8);
}

inline int16_t DecodeInt16(std::string_view in, size_t offset) {
  uint16_t v = static_cast<uint16_t>(static_cast<unsigned char>(in[offset]) |
                                     (static_cast<unsigned char>(in[offset + 1]) << 8));
  return static_cast<int16_t>(v);
}

inline void EncodeDouble(std::string& out, size_t offset, double value) {
  uint64_t bits = std::bit_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) out[offset + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

inline double DecodeDouble(std::string_view in, size_t offset) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) {
    bits |= static_cast<uint64_t>(static_cast<unsigned char>(in[offset + i])) << (8 * i);
  }
  return std::bit_cast<double>(bits);
}

// Left-justified, blank-padded, cut to `width`.
inline void EncodeText(std::string& out, size_t offset, size_t width, std::string_view text) {
  for (size_t i = 0; i < width; ++i) out[offset + i] = i < text.size() ? text[i] : ' ';
}

// The field as stored, blanks included.
inline std::string DecodeText(std::string_view in, size_t offset, size_t width) {
  return std::string(in.substr(offset, width));
}

}  // namespace klune

#endif  // KLUNE_LITTLE_ENDIAN_H_
