// One 64-byte record of the bank data file. Record 0 is the header record;
// records 1 and up are accounts. Fields are read and written at their offsets,
// little-endian.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/little_endian.hpp"

namespace horasafe {

inline constexpr std::size_t kBankRecordSize = 64;
inline constexpr std::size_t kNameWidth = 36;
inline constexpr std::size_t kLastVisitWidth = 19;

enum class LastKindValue : std::uint8_t { KindDeposit = 0, KindWithdrawal = 1, KindByteBank = 2, KindTransfer = 3 };

class BankRecord {
 public:
  static constexpr std::size_t kNameOffset = 0;
  static constexpr std::size_t kLastVisitOffset = 36;
  static constexpr std::size_t kBalanceOffset = 55;
  static constexpr std::size_t kTodayNetOffset = 57;
  static constexpr std::size_t kActivityOffset = 59;
  static constexpr std::size_t kPrivLevelOffset = 60;
  static constexpr std::size_t kHiddenOffset = 62;
  static constexpr std::size_t kMarkedOffset = 63;

  BankRecord() { bytes_.fill(0); }
  // The record of these 64 bytes, as read from the file.
  explicit BankRecord(const std::uint8_t* bytes) { std::copy(bytes, bytes + kBankRecordSize, bytes_.begin()); }

  // The text of the name field; empty when the field holds no NUL.
  std::string Name() const { return ReadFixedText(&bytes_[kNameOffset], kNameWidth); }
  // Clears the field and writes at most 35 characters from byte 0.
  void SetName(std::string_view text) { WriteFixedText(&bytes_[kNameOffset], kNameWidth, text); }
  // True when the name field holds a NUL and the characters before it are
  // exactly the text (letter case counts). A field without a NUL holds no
  // text, so it equals nothing.
  bool NameEquals(std::string_view text) const {
    for (std::size_t i = 0; i < kNameWidth; ++i) {
      if (bytes_[kNameOffset + i] == 0) {
        return std::string_view(reinterpret_cast<const char*>(&bytes_[kNameOffset]), i) == text;
      }
    }
    return false;
  }
  // Copies raw bytes over the start of the name field (the caller's 36-byte
  // user name, or the 21-byte alias); the bytes after them stay as they are.
  void CopyIntoName(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count && i < kNameWidth; ++i) bytes_[kNameOffset + i] = bytes[i];
  }
  // The header record's banner: bytes 0 to 34 of the name field cleared and
  // the banner written from byte 0; byte 35 is left alone.
  void SetBanner(std::string_view banner) {
    for (std::size_t i = 0; i + 1 < kNameWidth; ++i) {
      bytes_[kNameOffset + i] = i < banner.size() ? static_cast<std::uint8_t>(banner[i]) : 0;
    }
  }

  std::string LastVisit() const { return ReadFixedText(&bytes_[kLastVisitOffset], kLastVisitWidth); }
  // The same text, seen in the record's own bytes.
  std::string_view LastVisitView() const { return FixedTextView(&bytes_[kLastVisitOffset], kLastVisitWidth); }
  std::string_view NameView() const { return FixedTextView(&bytes_[kNameOffset], kNameWidth); }
  // All 19 bytes of another record's last-visit field, as they are.
  void CopyLastVisitFrom(const BankRecord& other) {
    for (std::size_t i = 0; i < kLastVisitWidth; ++i) {
      bytes_[kLastVisitOffset + i] = other.bytes_[kLastVisitOffset + i];
    }
  }
  void SetLastVisit(std::string_view text) { WriteFixedText(&bytes_[kLastVisitOffset], kLastVisitWidth, text); }

  std::int16_t Balance() const { return ReadI16(&bytes_[kBalanceOffset]); }
  void SetBalance(std::int16_t v) { WriteI16(&bytes_[kBalanceOffset], v); }
  std::int16_t TodayNet() const { return ReadI16(&bytes_[kTodayNetOffset]); }
  void SetTodayNet(std::int16_t v) { WriteI16(&bytes_[kTodayNetOffset], v); }

  std::uint8_t Activity() const { return bytes_[kActivityOffset]; }
  void SetActivity(std::uint8_t v) { bytes_[kActivityOffset] = v; }
  std::uint8_t TransferredToday() const { return bytes_[kActivityOffset] & 0x3F; }
  void SetTransferredToday(std::uint8_t v) {
    bytes_[kActivityOffset] = static_cast<std::uint8_t>((bytes_[kActivityOffset] & 0xC0) | (v & 0x3F));
  }
  LastKindValue LastKind() const { return static_cast<LastKindValue>(bytes_[kActivityOffset] >> 6); }
  void SetLastKind(LastKindValue kind) {
    bytes_[kActivityOffset] =
        static_cast<std::uint8_t>((bytes_[kActivityOffset] & 0x3F) | (static_cast<std::uint8_t>(kind) << 6));
  }

  std::int16_t PrivLevel() const { return ReadI16(&bytes_[kPrivLevelOffset]); }
  void SetPrivLevel(std::int16_t v) { WriteI16(&bytes_[kPrivLevelOffset], v); }
  std::uint8_t Hidden() const { return bytes_[kHiddenOffset]; }
  void SetHidden(std::uint8_t v) { bytes_[kHiddenOffset] = v; }
  std::uint8_t Marked() const { return bytes_[kMarkedOffset]; }
  void SetMarked(std::uint8_t v) { bytes_[kMarkedOffset] = v; }

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  static constexpr std::size_t size() { return kBankRecordSize; }
  bool operator==(const BankRecord&) const = default;

 private:
  // The characters before the first NUL of the `width` bytes of a field,
  // given by its first byte as ReadFixedText takes it; empty without a NUL.
  static std::string_view FixedTextView(const std::uint8_t* field_start, std::size_t width) {
    const std::string_view field(reinterpret_cast<const char*>(field_start), width);
    const std::size_t nul = field.find('\0');
    return nul == std::string_view::npos ? std::string_view() : field.substr(0, nul);
  }

  std::array<std::uint8_t, kBankRecordSize> bytes_;
};

}  // namespace horasafe
