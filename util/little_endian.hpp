// Record fields are stored little-endian at fixed offsets; these read and
// write them byte by byte, whatever the machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace horasafe {

inline std::uint16_t ReadU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::int16_t ReadI16(const std::uint8_t* p) { return static_cast<std::int16_t>(ReadU16(p)); }
inline void WriteU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void WriteI16(std::uint8_t* p, std::int16_t v) { WriteU16(p, static_cast<std::uint16_t>(v)); }
inline std::uint32_t ReadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(ReadU16(p)) | (static_cast<std::uint32_t>(ReadU16(p + 2)) << 16);
}
inline std::int32_t ReadI32(const std::uint8_t* p) { return static_cast<std::int32_t>(ReadU32(p)); }
inline void WriteU32(std::uint8_t* p, std::uint32_t v) {
  WriteU16(p, static_cast<std::uint16_t>(v & 0xFFFF));
  WriteU16(p + 2, static_cast<std::uint16_t>(v >> 16));
}
inline void WriteI32(std::uint8_t* p, std::int32_t v) { WriteU32(p, static_cast<std::uint32_t>(v)); }
inline std::uint64_t ReadU64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(ReadU32(p)) | (static_cast<std::uint64_t>(ReadU32(p + 4)) << 32);
}
inline void WriteU64(std::uint8_t* p, std::uint64_t v) {
  WriteU32(p, static_cast<std::uint32_t>(v & 0xFFFFFFFFu));
  WriteU32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

// A fixed text field: the characters before the first NUL; a field without a
// NUL reads as an empty text.
inline std::string ReadFixedText(const std::uint8_t* p, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    if (p[i] == 0) return std::string(reinterpret_cast<const char*>(p), i);
  }
  return std::string();
}
// Clears the field and writes the text from byte 0, cut so that a NUL fits.
inline void WriteFixedText(std::uint8_t* p, std::size_t width, std::string_view text) {
  for (std::size_t i = 0; i < width; ++i) p[i] = 0;
  const std::size_t n = text.size() < width ? text.size() : width - 1;
  for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(text[i]);
}

}  // namespace horasafe
