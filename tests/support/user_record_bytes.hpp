// Builds host user records byte by byte for tests: named fields at their
// offsets, every other byte a recognisable pattern so a test can see that
// unknown bytes come back unchanged.
#pragma once

#include <cstdint>
#include <string>

namespace horasafe::testing {

class UserBytes {
 public:
  explicit UserBytes(std::size_t size = 180) : bytes_(size, '\0') {
    for (std::size_t i = 0; i < size; ++i) bytes_[i] = static_cast<char>((i * 13 + 5) & 0xFF);
    Text(0, 36, "");
    Text(72, 21, "");
    if (size > 161) U8(161, size > 180 ? static_cast<std::uint8_t>(size / 20) : 0);
  }
  UserBytes& Text(std::size_t offset, std::size_t width, const std::string& text) {
    for (std::size_t i = 0; i < width; ++i) bytes_[offset + i] = i < text.size() ? text[i] : '\0';
    return *this;
  }
  UserBytes& U8(std::size_t offset, std::uint8_t v) {
    bytes_[offset] = static_cast<char>(v);
    return *this;
  }
  UserBytes& I16(std::size_t offset, int v) {
    bytes_[offset] = static_cast<char>(v & 0xFF);
    bytes_[offset + 1] = static_cast<char>((v >> 8) & 0xFF);
    return *this;
  }
  UserBytes& Name(const std::string& n) { return Text(0, 36, n); }
  UserBytes& Alias(const std::string& a) { return Text(72, 21, a); }
  UserBytes& TimeRemaining(int v) { return I16(110, v); }
  UserBytes& Options(std::uint8_t v) { return U8(135, v); }
  UserBytes& Video(std::uint8_t v) { return U8(138, v); }
  UserBytes& Privilege(int v) { return I16(140, v); }
  UserBytes& TimeOnToday(int v) { return I16(162, v); }
  UserBytes& BaudRate(int v) { return I16(164, v); }
  UserBytes& DownloadsToday(int v) { return I16(170, v); }
  UserBytes& ScreenHeight(std::uint8_t v) { return U8(175, v); }
  const std::string& str() const { return bytes_; }

 private:
  std::string bytes_;
};

inline int I16At(const std::string& bytes, std::size_t offset) {
  return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                   (static_cast<std::uint8_t>(bytes[offset + 1]) << 8));
}

}  // namespace horasafe::testing
