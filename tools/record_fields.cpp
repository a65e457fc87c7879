/*
 * Builds the raw bytes of a user record or a bank record from a map of named text fields. Both
 * builders read their fields through the lookup functions, which put a default in place of a
 * missing key, and store the values in a fresh local record by setter or at a byte offset. A bad
 * number, date, size or kind throws before bytes are returned, so a caller gets a complete string
 * or an exception.
 */
#include "tools/record_fields.hpp"

#include <cstdint>

#include "config/settings.hpp"
#include "files/bank_record.hpp"
#include "files/user_record.hpp"
#include "util/date_arith.hpp"
#include "util/little_endian.hpp"
#include "util/program_exit.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

[[noreturn]] void Fail(const std::string& message) { throw ProgramExit(2, message); }

}  // namespace

long FieldNumber(const RecordFields& f, const std::string& key, long fallback) {
  const auto it = f.find(key);
  if (it == f.end()) return fallback;
  const auto v = ParseInteger(it->second);
  // Fail does not return, so the dereference below is reached only with a parsed number.
  if (!v) Fail("not a number: " + key + "=" + it->second);
  return static_cast<long>(*v);
}

std::string FieldText(const RecordFields& f, const std::string& key, const std::string& fallback) {
  const auto it = f.find(key);
  // A key given with an empty value yields the empty text; only a missing key takes the fallback.
  return it == f.end() ? fallback : it->second;
}

std::uint16_t FieldPackedDate(const RecordFields& f, const std::string& key, std::uint16_t fallback) {
  const auto it = f.find(key);
  if (it == f.end()) return fallback;
  const std::string& text = it->second;
  // For 2026-01-05 the three parts are 2026, 1 and 5. Text of another length, or without dashes at
  // positions 4 and 7, makes each part 0, which the year check below then rejects. The length is
  // tested first, so the dash lookups stay inside the text.
  const auto part = [&](std::size_t at, std::size_t count) {
    return text.size() == 10 && text[4] == '-' && text[7] == '-' ? ParseInteger(text.substr(at, count)).value_or(0) : 0;
  };
  const std::int64_t year = part(0, 4);
  const std::int64_t month = part(5, 2);
  const std::int64_t day = part(8, 2);
  if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1 || day > 31)
    Fail("not a date YYYY-MM-DD: " + key + "=" + text);
  return PackedDate(day, month, year);
}

std::string UserRecordBytes(const RecordFields& f) {
  const long size = FieldNumber(f, "size", 180);
  // The fields are written into the full-capacity buffer whatever the size, which only sets how
  // many bytes are returned; this bound keeps that copy inside the buffer.
  if (size < 1 || size > static_cast<long>(UserRecord::capacity())) Fail("size out of range");
  UserRecord r;
  std::uint8_t* b = r.data();
  WriteFixedText(b + UserRecord::kUserNameOffset, kUserNameWidth, FieldText(f, "name"));
  WriteFixedText(b + UserRecord::kUserAliasOffset, kUserAliasWidth, FieldText(f, "alias"));
  r.SetTimeRemaining(static_cast<std::int16_t>(FieldNumber(f, "time_remaining", 60)));
  b[UserRecord::kUserOptionsOffset] = static_cast<std::uint8_t>(FieldNumber(f, "options", 0));
  b[UserRecord::kUserVideoOffset] = static_cast<std::uint8_t>(FieldNumber(f, "video", 0x20));
  WriteI16(b + UserRecord::kPrivilegeOffset, static_cast<std::int16_t>(FieldNumber(f, "privilege", 2)));
  // Unless given, the units follow from the size: 460 / 20 = 23, while 180 or less gives 0.
  r.SetRecordSizeUnits(static_cast<std::uint8_t>(FieldNumber(f, "size_units", size > 180 ? size / 20 : 0)));
  r.SetTimeOnToday(static_cast<std::int16_t>(FieldNumber(f, "time_on_today", 0)));
  WriteU16(b + UserRecord::kBaudRateOffset, static_cast<std::uint16_t>(FieldNumber(f, "baud_rate", 0)));
  r.SetDownloadsToday(static_cast<std::int16_t>(FieldNumber(f, "downloads_today", 0)));
  b[UserRecord::kScreenHeightOffset] = static_cast<std::uint8_t>(FieldNumber(f, "screen_height", 24));
  // Today's host's longer record: its video mode and its 32-bit download count.
  if (f.count("video_mode") != 0)
    b[UserRecord::kVideoModeOffset] = static_cast<std::uint8_t>(FieldNumber(f, "video_mode", 0));
  if (f.count("last_call") != 0) r.SetLastCallDate(FieldPackedDate(f, "last_call", 0));
  if (f.count("downloads_long") != 0) {
    WriteI32(b + UserRecord::kDownloadsTodayLongOffset, static_cast<std::int32_t>(FieldNumber(f, "downloads_long", 0)));
  }
  // Fields past the size are cut off here: with size 180, downloads_long at byte 210 is not
  // returned. The explicit length keeps zero bytes in the string.
  return std::string(reinterpret_cast<const char*>(b), static_cast<std::size_t>(size));
}

std::string BankRecordBytes(const RecordFields& f, bool header) {
  static const std::map<std::string, LastKindValue> kinds = {{"deposit", LastKindValue::KindDeposit},
                                                             {"withdrawal", LastKindValue::KindWithdrawal},
                                                             {"bytebank", LastKindValue::KindByteBank},
                                                             {"transfer", LastKindValue::KindTransfer}};
  BankRecord r;
  // The header flag changes only two defaults, this name and the privilege below; given fields
  // still win.
  r.SetName(FieldText(f, "name", header ? kBannerText : ""));
  r.SetLastVisit(FieldText(f, "last_visit", "01 Jan 26 12:00:00"));
  r.SetBalance(static_cast<std::int16_t>(FieldNumber(f, "balance", 0)));
  r.SetTodayNet(static_cast<std::int16_t>(FieldNumber(f, "today_net", 0)));
  r.SetTransferredToday(static_cast<std::uint8_t>(FieldNumber(f, "transferred", 0)));
  const auto kind = kinds.find(FieldText(f, "kind", "deposit"));
  // The default kind is in the table, so this is reached only with a kind that was given; the
  // match is exact, including letter case.
  if (kind == kinds.end()) Fail("unknown kind " + FieldText(f, "kind"));
  r.SetLastKind(kind->second);
  r.SetPrivLevel(static_cast<std::int16_t>(FieldNumber(f, "priv", header ? 0 : 2)));
  r.SetHidden(static_cast<std::uint8_t>(FieldNumber(f, "hidden", 0)));
  r.SetMarked(static_cast<std::uint8_t>(FieldNumber(f, "marked", 0)));
  return std::string(reinterpret_cast<const char*>(r.data()), r.size());
}

}  // namespace horasafe
