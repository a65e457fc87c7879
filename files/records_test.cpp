/*
 * Pins the byte layout of the user and bank records, then checks how a caller's record is sized,
 * read, changed and written back. Layout tests set raw bytes and read them through the accessors,
 * or the other way round, so a wrong offset or byte order shows up. The file tests write a
 * patterned last-user file, load it with ReadCallerRecord and compare sizes, results or bytes. The
 * video and download tests set the size by hand and need no file.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "files/bank_record.hpp"
#include "files/caller_record.hpp"
#include "files/user_record.hpp"
#include "tests/support/door_files.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/scratch_dir.hpp"

namespace horasafe {
namespace {

using testing::CaptureConsole;
using testing::FakeClock;
using testing::ScratchDir;

TEST(UserRecord, FieldsAtTheirOffsetsLittleEndian) {
  UserRecord r;
  std::uint8_t* b = r.data();
  // The count of 11 takes in the closing NUL, which the name needs to be read back.
  std::memcpy(b + 0, "John Smith", 11);
  std::memcpy(b + 72, "Johnny", 7);
  b[110] = 0x2C;
  b[111] = 0x01;  // 300
  b[135] = 0x01;
  // 0x20 is the ANSI bit and 0x04 the AVATAR bit, so both getters below must answer true.
  b[138] = 0x24;
  b[140] = 0xFE;
  b[141] = 0xFF;  // -2
  b[161] = 12;
  b[162] = 0xFF;
  b[163] = 0xFF;  // -1
  b[164] = 0x80;
  b[165] = 0x25;  // 9600
  b[170] = 0xF4;
  b[171] = 0x01;  // 500
  b[175] = 25;
  EXPECT_EQ(r.UserName(), "John Smith");
  EXPECT_EQ(r.UserAlias(), "Johnny");
  EXPECT_EQ(r.TimeRemaining(), 300);
  EXPECT_TRUE(r.HotKeys());
  EXPECT_TRUE(r.AvatarGraphics());
  EXPECT_TRUE(r.AnsiGraphics());
  EXPECT_EQ(r.Privilege(), -2);
  EXPECT_EQ(r.RecordSizeUnits(), 12);
  EXPECT_EQ(r.TimeOnToday(), -1);
  EXPECT_EQ(r.BaudRate(), 9600);
  EXPECT_EQ(r.DownloadsToday(), 500);
  EXPECT_EQ(r.ScreenHeight(), 25);
  // 258 is 0x0102, so the low byte 0x02 belongs at 162 and 0x01 at 163.
  r.SetTimeOnToday(258);
  // -3 is 0xFFFD in 16 bits, giving 0xFD at 210 and 0xFF at 211.
  r.SetDownloadsTodayCopy(-3);
  EXPECT_EQ(b[162], 0x02);
  EXPECT_EQ(b[163], 0x01);
  EXPECT_EQ(b[210], 0xFD);
  EXPECT_EQ(b[211], 0xFF);
}

TEST(BankRecord, FieldsAtTheirOffsets) {
  BankRecord r;
  r.SetName("Mary Jones");
  r.SetLastVisit("05 Mar 93 14:07:09");
  r.SetBalance(-5);
  r.SetTodayNet(300);
  r.SetTransferredToday(20);
  r.SetLastKind(LastKindValue::KindTransfer);
  r.SetPrivLevel(-2);
  r.SetHidden(1);
  r.SetMarked(1);
  const std::uint8_t* b = r.data();
  // Comparing 11 bytes checks the closing NUL as well as the text.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), 11), std::string("Mary Jones\0", 11));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 36), 19), std::string("05 Mar 93 14:07:09\0", 19));
  EXPECT_EQ(b[55], 0xFB);
  EXPECT_EQ(b[56], 0xFF);
  EXPECT_EQ(b[57], 0x2C);
  EXPECT_EQ(b[58], 0x01);
  // One byte holds two fields: the kind in the top two bits and the amount in the lower six, here
  // 0xC0 + 20 = 0xD4.
  EXPECT_EQ(b[59], 0xC0 | 20);
  EXPECT_EQ(b[60], 0xFE);
  EXPECT_EQ(b[61], 0xFF);
  EXPECT_EQ(b[62], 1);
  EXPECT_EQ(b[63], 1);
  // Changing the kind must leave the 20 in the lower bits alone.
  r.SetLastKind(LastKindValue::KindWithdrawal);
  EXPECT_EQ(r.TransferredToday(), 20);
  EXPECT_EQ(r.LastKind(), LastKindValue::KindWithdrawal);
}

TEST(BankRecord, NameWithoutNulReadsEmpty) {
  BankRecord r;
  // Fills the whole 36-byte name field, leaving no NUL in it; the name must then read as empty
  // instead of running on into the next field.
  std::memset(r.data(), 'A', 36);
  EXPECT_EQ(r.Name(), "");
  // The field keeps 35 characters, since its last byte is needed for the NUL.
  r.SetName(std::string(40, 'B'));
  EXPECT_EQ(r.Name(), std::string(35, 'B'));
}

using CallerFixture = testing::DoorFiles;

std::string UserBytes(std::size_t length, std::uint8_t size_units) {
  std::string bytes(length, '\0');
  // Neighbouring bytes differ by 7 and the pattern repeats only after 256 bytes (byte 0 is 3, byte
  // 1 is 10, byte 37 is 6 after wrapping), so shifted or lost bytes are noticed.
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  // The size byte replaces the pattern at 161, provided the file is long enough to have one.
  if (length > 161) bytes[161] = static_cast<char>(size_units);
  return bytes;
}

// The size byte counts units of 20 bytes: 12 gives 240, and 255 gives 5100. Values 0 and 9 both
// end at 180. With 170 bytes in the file the first read is already Short, so the 12 is not used
// and the size stays 180. With 300 bytes and 18 units the first read succeeds, but the second
// finds 120 of its 180 bytes; the size is still 360.
TEST(CallerRecord, SizeRule) {
  const struct {
    std::size_t file_length;
    std::uint8_t size_units;
    std::size_t size;
    ReadResult read;
  } cases[] = {
      {180, 0, 180, ReadResult::Complete},  {180, 9, 180, ReadResult::Complete},
      {240, 12, 240, ReadResult::Complete}, {360, 18, 360, ReadResult::Complete},
      {400, 20, 400, ReadResult::Complete}, {5100, 255, 5100, ReadResult::Complete},
      {170, 12, 180, ReadResult::Short},    {300, 18, 360, ReadResult::Short},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.Write("LASTUS02.BBS", UserBytes(c.file_length, c.size_units));
    CallerFixture f;
    CallerRecord caller;
    UniqueFd h = f.access.OpenHandle(dir / "Lastus02.Bbs");
    ASSERT_TRUE(h);
    EXPECT_EQ(ReadCallerRecord(f.access, h.get(), caller), c.read) << c.file_length << "/" << int(c.size_units);
    EXPECT_EQ(caller.size, c.size) << c.file_length << "/" << int(c.size_units);
  }
}

TEST(CallerRecord, WholeRecordRoundTripsEveryByte) {
  // These give files of 180, 360 and 800 bytes: one that needs a single read and two that need the
  // second read as well.
  for (std::uint8_t units : {0, 18, 40}) {
    ScratchDir dir;
    const std::string original = UserBytes(units > 9 ? units * 20u : 180u, units);
    dir.Write("lastuser.bbs", original);
    CallerFixture f;
    CallerRecord caller;
    UniqueFd h = f.access.OpenHandle(dir / "LASTUSER.BBS");
    ASSERT_TRUE(h);
    EXPECT_EQ(ReadCallerRecord(f.access, h.get(), caller), ReadResult::Complete);
    // The record goes back unchanged, so a part read to the wrong place or a wrong length would
    // alter the file.
    WriteCallerRecord(f.access, h.get(), caller);
    f.access.CloseHandle(std::move(h));
    EXPECT_EQ(dir.Read("lastuser.bbs"), original);
  }
}

TEST(CallerRecord, Version201WriteBackKeepsTheHostsTimeOnToday) {
  ScratchDir dir;
  dir.Write("lastuser.bbs", UserBytes(180, 0));
  CallerFixture f;
  CallerRecord caller;
  const UniqueFd held = f.access.OpenHandle(dir / "lastuser.bbs");
  ASSERT_TRUE(held);
  ASSERT_EQ(ReadCallerRecord(f.access, held.get(), caller), ReadResult::Complete);
  // Stands for the door's own time, which must differ from the host's 12 for the swap to be seen.
  caller.record.SetTimeOnToday(77);
  WriteBackCallerRecord(f.access, held.get(), caller, true, 12);
  // The host's value is only lent to the record for the write; memory must hold 77 again.
  EXPECT_EQ(caller.record.TimeOnToday(), 77);
  const std::string bytes = dir.Read("lastuser.bbs");
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[162]), 12);
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[163]), 0);
  // Without the version flag the 12 is ignored and the door's own 77 reaches the file.
  WriteBackCallerRecord(f.access, held.get(), caller, false, 12);
  EXPECT_EQ(static_cast<std::uint8_t>(dir.Read("lastuser.bbs")[162]), 77);
}

// Today's host writes 460 bytes (size byte 23): the colour of a caller whose
// bits at 138 are clear comes from the video mode at 133, and the day's
// downloads are the 32-bit count at 210; shorter records keep 138 and 170.
TEST(CallerRecord, TheLongRecordsVideoModeAndDownloads) {
  struct Case {
    std::size_t size;
    std::uint8_t video_bits;  // at 138
    std::uint8_t video_mode;  // at 133
    CallerVideo video;
  };
  // The 440-byte row is one size step below the long record, so its mode 1 is ignored. At 460
  // bytes with 0x20 and mode 2, the bit wins and gives ANSI. Mode 4 is not a known one and falls
  // back to Plain.
  const Case cases[] = {
      {180, 0, 1, CallerVideo::Plain},   {360, 0, 1, CallerVideo::Plain},     {440, 0, 1, CallerVideo::Plain},
      {180, 0x20, 0, CallerVideo::Ansi}, {180, 0x04, 0, CallerVideo::Avatar}, {460, 0, 0, CallerVideo::Plain},
      {460, 0, 1, CallerVideo::Ansi},    {460, 0, 2, CallerVideo::Avatar},    {460, 0, 3, CallerVideo::Ansi},
      {460, 0, 4, CallerVideo::Plain},   {460, 0x20, 2, CallerVideo::Ansi},   {480, 0x04, 0, CallerVideo::Avatar},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " bytes, 138 = " << int{c.video_bits}
                                      << ", 133 = " << int{c.video_mode});
    CallerRecord caller;
    caller.size = c.size;
    caller.record.data()[138] = c.video_bits;
    caller.record.data()[133] = c.video_mode;
    EXPECT_EQ(caller.Video(), c.video);
  }
  struct Downloads {
    std::size_t size;
    std::int32_t set;
    int at_170;      // the 16-bit word at 170 afterwards (300 before)
    int at_210_low;  // the 16-bit word at 210
    int at_212;      // the high word of the long count
  };
  // 100000 does not fit in 16 bits: it is 1 * 65536 + 34464, so the low word at 210 is 34464 and
  // the high word at 212 is 1.
  const Downloads downloads[] = {
      {180, 91, 91, 0, 0},    // only 170
      {240, 91, 91, 91, 0},   // and its copy at 210
      {460, 91, 300, 91, 0},  // only the 32-bit count; 170 counts messages read
      {460, 100000, 300, 100000 & 0xFFFF, 1},
  };
  for (const Downloads& d : downloads) {
    SCOPED_TRACE(::testing::Message() << d.size << " bytes, " << d.set << " Kbytes");
    CallerRecord caller;
    caller.size = d.size;
    // A known value at 170 first, so that a long record that wrongly changed it would no longer
    // show 300.
    caller.record.SetDownloadsToday(300);
    caller.SetDownloadsToday(d.set);
    // Reading back must choose the same field as setting did, for each size.
    EXPECT_EQ(caller.DownloadsToday(), d.set);
    EXPECT_EQ(caller.record.DownloadsToday(), d.at_170);
    EXPECT_EQ(ReadU16(caller.record.data() + 210), d.at_210_low);
    EXPECT_EQ(ReadU16(caller.record.data() + 212), d.at_212);
  }
}

TEST(CallerRecord, MissingFileIsReported) {
  ScratchDir dir;
  CallerFixture f;
  EXPECT_FALSE(f.access.OpenHandle(dir / "LASTUS02.BBS"));
  // The reported name includes the scratch folder's path, so only the fixed part of the message is
  // looked for.
  EXPECT_NE(f.console.screen.find(" ERROR: Opening File ` "), std::string::npos);
}

}  // namespace
}  // namespace horasafe
