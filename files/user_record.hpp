// The host's per-caller record (USER.BBS and the last-user file). Only the
// fields below are used; every other byte is carried unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "util/little_endian.hpp"

namespace horasafe {

inline constexpr std::size_t kUserRecordBaseSize = 180;
// The largest size the size byte can give (255 x 20).
inline constexpr std::size_t kUserRecordMaxSize = 5100;
inline constexpr std::size_t kUserNameWidth = 36;
inline constexpr std::size_t kUserAliasWidth = 21;

class UserRecord {
 public:
  static constexpr std::size_t kUserNameOffset = 0;
  static constexpr std::size_t kUserAliasOffset = 72;
  static constexpr std::size_t kTimeRemainingOffset = 110;
  static constexpr std::size_t kUserOptionsOffset = 135;
  static constexpr std::size_t kUserVideoOffset = 138;
  static constexpr std::size_t kPrivilegeOffset = 140;
  static constexpr std::size_t kRecordSizeUnitsOffset = 161;
  static constexpr std::size_t kTimeOnTodayOffset = 162;
  static constexpr std::size_t kBaudRateOffset = 164;
  static constexpr std::size_t kDownloadsTodayOffset = 170;
  static constexpr std::size_t kScreenHeightOffset = 175;
  static constexpr std::size_t kDownloadsTodayCopyOffset = 210;
  // Of the host's longer record (460 bytes): its video mode, and the day's
  // downloads as a 32-bit count at the place of the copy.
  static constexpr std::size_t kVideoModeOffset = 133;
  static constexpr std::size_t kDownloadsTodayLongOffset = 210;
  // The date of the caller's last call, as the host's packed date word
  // (util/date_arith.hpp): the host sets it to the day at the caller's first
  // login of a new day, when it starts that day's time afresh.
  static constexpr std::size_t kLastCallDateOffset = 192;

  UserRecord() { bytes_.fill(0); }

  std::string UserName() const { return ReadFixedText(&bytes_[kUserNameOffset], kUserNameWidth); }
  const std::uint8_t* UserNameBytes() const { return &bytes_[kUserNameOffset]; }
  std::string UserAlias() const { return ReadFixedText(&bytes_[kUserAliasOffset], kUserAliasWidth); }
  const std::uint8_t* UserAliasBytes() const { return &bytes_[kUserAliasOffset]; }

  std::int16_t TimeRemaining() const { return ReadI16(&bytes_[kTimeRemainingOffset]); }
  void SetTimeRemaining(std::int16_t v) { WriteI16(&bytes_[kTimeRemainingOffset], v); }
  std::uint8_t UserOptions() const { return bytes_[kUserOptionsOffset]; }
  bool HotKeys() const { return (bytes_[kUserOptionsOffset] & 0x01) != 0; }
  std::uint8_t UserVideo() const { return bytes_[kUserVideoOffset]; }
  bool AvatarGraphics() const { return (bytes_[kUserVideoOffset] & 0x04) != 0; }
  bool AnsiGraphics() const { return (bytes_[kUserVideoOffset] & 0x20) != 0; }
  std::int16_t Privilege() const { return ReadI16(&bytes_[kPrivilegeOffset]); }
  std::uint8_t RecordSizeUnits() const { return bytes_[kRecordSizeUnitsOffset]; }
  void SetRecordSizeUnits(std::uint8_t v) { bytes_[kRecordSizeUnitsOffset] = v; }
  std::int16_t TimeOnToday() const { return ReadI16(&bytes_[kTimeOnTodayOffset]); }
  void SetTimeOnToday(std::int16_t v) { WriteI16(&bytes_[kTimeOnTodayOffset], v); }
  std::uint16_t BaudRate() const { return ReadU16(&bytes_[kBaudRateOffset]); }
  std::int16_t DownloadsToday() const { return ReadI16(&bytes_[kDownloadsTodayOffset]); }
  void SetDownloadsToday(std::int16_t v) { WriteI16(&bytes_[kDownloadsTodayOffset], v); }
  std::uint8_t ScreenHeight() const { return bytes_[kScreenHeightOffset]; }
  std::int16_t DownloadsTodayCopy() const { return ReadI16(&bytes_[kDownloadsTodayCopyOffset]); }
  void SetDownloadsTodayCopy(std::int16_t v) { WriteI16(&bytes_[kDownloadsTodayCopyOffset], v); }
  std::uint8_t VideoMode() const { return bytes_[kVideoModeOffset]; }
  std::int32_t DownloadsTodayLong() const { return ReadI32(&bytes_[kDownloadsTodayLongOffset]); }
  void SetDownloadsTodayLong(std::int32_t v) { WriteI32(&bytes_[kDownloadsTodayLongOffset], v); }
  std::uint16_t LastCallDate() const { return ReadU16(&bytes_[kLastCallDateOffset]); }
  void SetLastCallDate(std::uint16_t v) { WriteU16(&bytes_[kLastCallDateOffset], v); }

  // The buffer holds the largest record the size byte can describe.
  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  static constexpr std::size_t capacity() { return kUserRecordMaxSize; }

 private:
  std::array<std::uint8_t, kUserRecordMaxSize> bytes_;
};

// The door's size rule: with all 180 bytes read and a size byte above 9, the
// size byte x 20; otherwise 180.
inline std::size_t DoorRecordSize(std::uint8_t size_units, bool complete_read) {
  return (complete_read && size_units > 9) ? static_cast<std::size_t>(size_units) * 20 : kUserRecordBaseSize;
}

}  // namespace horasafe
