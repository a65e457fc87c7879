#include "tools/record_fields.hpp"

#include <cstdint>

#include "config/settings.hpp"
#include "files/bank_record.hpp"
#include "files/user_record.hpp"
#include "util/little_endian.hpp"
#include "util/program_exit.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

[[noreturn]] void Fail(const std::string& message) { throw ProgramExit(2, message); }

long Number(const RecordFields& f, const std::string& key, long fallback) {
  const auto it = f.find(key);
  if (it == f.end()) return fallback;
  const auto v = ParseInteger(it->second);
  if (!v) Fail("not a number: " + key + "=" + it->second);
  return static_cast<long>(*v);
}

std::string Text(const RecordFields& f, const std::string& key, const std::string& fallback = "") {
  const auto it = f.find(key);
  return it == f.end() ? fallback : it->second;
}

}  // namespace

std::string UserRecordBytes(const RecordFields& f) {
  const long size = Number(f, "size", 180);
  if (size < 1 || size > static_cast<long>(UserRecord::capacity())) Fail("size out of range");
  UserRecord r;
  std::uint8_t* b = r.data();
  WriteFixedText(b + UserRecord::kUserNameOffset, kUserNameWidth, Text(f, "name"));
  WriteFixedText(b + UserRecord::kUserAliasOffset, kUserAliasWidth, Text(f, "alias"));
  r.SetTimeRemaining(static_cast<std::int16_t>(Number(f, "time_remaining", 60)));
  b[UserRecord::kUserOptionsOffset] = static_cast<std::uint8_t>(Number(f, "options", 0));
  b[UserRecord::kUserVideoOffset] = static_cast<std::uint8_t>(Number(f, "video", 0x20));
  WriteI16(b + UserRecord::kPrivilegeOffset, static_cast<std::int16_t>(Number(f, "privilege", 2)));
  r.SetRecordSizeUnits(static_cast<std::uint8_t>(Number(f, "size_units", size > 180 ? size / 20 : 0)));
  r.SetTimeOnToday(static_cast<std::int16_t>(Number(f, "time_on_today", 0)));
  WriteU16(b + UserRecord::kBaudRateOffset, static_cast<std::uint16_t>(Number(f, "baud_rate", 0)));
  r.SetDownloadsToday(static_cast<std::int16_t>(Number(f, "downloads_today", 0)));
  b[UserRecord::kScreenHeightOffset] = static_cast<std::uint8_t>(Number(f, "screen_height", 24));
  // Today's host's longer record: its video mode and its 32-bit download count.
  if (f.count("video_mode") != 0)
    b[UserRecord::kVideoModeOffset] = static_cast<std::uint8_t>(Number(f, "video_mode", 0));
  if (f.count("downloads_long") != 0) {
    WriteI32(b + UserRecord::kDownloadsTodayLongOffset, static_cast<std::int32_t>(Number(f, "downloads_long", 0)));
  }
  return std::string(reinterpret_cast<const char*>(b), static_cast<std::size_t>(size));
}

std::string BankRecordBytes(const RecordFields& f, bool header) {
  static const std::map<std::string, LastKindValue> kinds = {{"deposit", LastKindValue::KindDeposit},
                                                             {"withdrawal", LastKindValue::KindWithdrawal},
                                                             {"bytebank", LastKindValue::KindByteBank},
                                                             {"transfer", LastKindValue::KindTransfer}};
  BankRecord r;
  r.SetName(Text(f, "name", header ? kBannerText : ""));
  r.SetLastVisit(Text(f, "last_visit", "01 Jan 26 12:00:00"));
  r.SetBalance(static_cast<std::int16_t>(Number(f, "balance", 0)));
  r.SetTodayNet(static_cast<std::int16_t>(Number(f, "today_net", 0)));
  r.SetTransferredToday(static_cast<std::uint8_t>(Number(f, "transferred", 0)));
  const auto kind = kinds.find(Text(f, "kind", "deposit"));
  if (kind == kinds.end()) Fail("unknown kind " + Text(f, "kind"));
  r.SetLastKind(kind->second);
  r.SetPrivLevel(static_cast<std::int16_t>(Number(f, "priv", header ? 0 : 2)));
  r.SetHidden(static_cast<std::uint8_t>(Number(f, "hidden", 0)));
  r.SetMarked(static_cast<std::uint8_t>(Number(f, "marked", 0)));
  return std::string(reinterpret_cast<const char*>(r.data()), r.size());
}

}  // namespace horasafe
