/*
 * Checks how the time already spent online is taken from file stamps and then subtracted from the
 * caller's record, in memory and on disk. The record tests write a last-user file into a scratch
 * folder, run ReadCallersRecord and compare the flags, the record or the bytes left behind. The
 * shared fixture's clock stands at 14:03:09, so the expected figures follow from the stamp a test
 * gives its file.
 */
#include "door/call_time.hpp"

#include <utime.h>

#include <ctime>

#include <gtest/gtest.h>

#include "door/startup.hpp"
#include "tests/support/capture_console.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/file_stamp.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/user_record_bytes.hpp"
#include "util/program_exit.hpp"

namespace horasafe {
namespace {

using testing::CaptureConsole;
using testing::FakeClock;
using testing::I16At;
using testing::ScratchDir;
using testing::StampLocal;
using testing::UserBytes;

// The door is built on references to the clock and the console, so both are declared before it and
// outlive it.
struct CallFixture {
  CallFixture() { door.SettingsToDecide().UserFile = dir.path().string() + "\\MAX\\LASTUS02.BBS"; }
  ScratchDir dir;
  FakeClock clock{LocalTime{2026, 12, 20, 14, 3, 9}};
  CaptureConsole console;
  DoorContext door{{}, clock, console, [](int) { return std::make_unique<NoLine>(); }};
};

TEST(CallTime, CallThatBeganBeforeMidnight) {
  FakeClock clock{LocalTime{2026, 12, 21, 0, 10, 0}};
  Timing timing(clock);
  // Now is 600 and the stamp 85800, so a day is added: 87000 - 85800 is 1200 seconds, 20 minutes,
  // 40 halves. The next call gives 20 and not 2900, which shows that the added day does not carry
  // over.
  EXPECT_EQ(HalfMinutesSince(timing, 23 * 3600 + 50 * 60), 40);
  EXPECT_EQ(HalfMinutesSince(timing, 0), 20);
  EXPECT_EQ(HalfMinutesSince(timing, 599), 0);
}

TEST(CallTime, ActivityFileCorrection) {
  // The 13:40 stamp gives 46 half-minutes, so 23 minutes come off: 50 becomes 27, and 10 would
  // become -13. "corrected" is the record in memory, "on_disk" the figure in the file afterwards.
  const struct {
    bool version201;
    int on_today;
    int corrected;
    int on_disk;
  } cases[] = {
      {false, 50, 27, 27},
      {false, 10, 0, 0},   // raised to 0: no negative time online today reaches the host
      {true, 50, 27, 50},  // the host's version 2.01 record keeps its own figure
      {true, 10, 0, 10},
  };
  for (const auto& c : cases) {
    CallFixture f;
    const std::string original = UserBytes().Name("John Smith").TimeOnToday(c.on_today).str();
    f.dir.Write("MAX/LASTUS02.BBS", original);
    f.dir.Write("MAX/ACTIVE02.BBS", "");
    ASSERT_TRUE(StampLocal(f.dir / "MAX/ACTIVE02.BBS", 13, 40));
    f.door.SettingsToDecide().Version201 = c.version201;
    ReadCallersRecord(f.door);
    EXPECT_EQ(f.door.flags.OnlineHalfMinutes, 46);
    EXPECT_EQ(f.door.caller.record.TimeOnToday(), c.corrected);
    const std::string on_disk = f.dir.Read("MAX/LASTUS02.BBS");
    // The figure fills bytes 162 and 163; the two comparisons after it show that the bytes on both
    // sides stay as written.
    EXPECT_EQ(I16At(on_disk, 162), c.on_disk);
    EXPECT_EQ(on_disk.substr(0, 162), original.substr(0, 162));
    EXPECT_EQ(on_disk.substr(164), original.substr(164));
    if (c.version201) {
      EXPECT_EQ(f.door.flags.HostTimeOnToday, c.on_today);
    }
  }
}

TEST(CallTime, StartTimeFileCorrectionIsRaisedToZero) {
  CallFixture f;
  f.dir.Write("MAX/LASTUS02.BBS", UserBytes().Name("John Smith").TimeOnToday(10).str());
  f.dir.Write("START02.BBS", "");
  // From 13:43:00 to 14:03:09 is 1209 seconds, 20 whole minutes. There is no activity file here,
  // so the 40 taken from this stamp is what brings 10 down to 0.
  ASSERT_TRUE(StampLocal(f.dir / "START02.BBS", 13, 43));
  f.door.SettingsToDecide().StartTimeFileEnabled = true;
  f.door.SettingsToDecide().StartTimeFile = f.dir / "Start02.Bbs";
  TakeStartTimeFile(f.door);
  EXPECT_EQ(f.door.flags.OnlineHalfMinutes, 40);
  ReadCallersRecord(f.door);
  EXPECT_EQ(f.door.caller.record.TimeOnToday(), 0);
  EXPECT_EQ(I16At(f.dir.Read("MAX/LASTUS02.BBS"), 162), 0);
}

TEST(CallTime, MissingStartTimeFileIsNotedLocally) {
  CallFixture f;
  f.door.SettingsToDecide().StartTimeFileEnabled = true;
  // Longer than six characters, so the name gets past the length test and it is the file lookup
  // that fails.
  f.door.SettingsToDecide().StartTimeFile = "NOSUCH02.BBS";
  TakeStartTimeFile(f.door);
  EXPECT_EQ(f.console.screen, "+ 20 Dec 26 14:03:09 NOTE : `Nosuch02.Bbs' Does not exist.\r\n");
  EXPECT_EQ(f.door.flags.OnlineHalfMinutes, 0);
}

TEST(CallTime, WithoutAFolderNoActivityFileIsConsulted) {
  CallFixture f;
  std::filesystem::current_path(f.dir.path());
  f.door.SettingsToDecide().UserFile = "Lastuser.Bbs";
  f.dir.Write("LASTUSER.BBS", UserBytes().Name("John Smith").TimeOnToday(50).str());
  f.dir.Write("ACTIVE00.BBS", "");
  // Used, this stamp would give 46 and leave 27 of the 50 minutes; both figures must stay
  // untouched.
  ASSERT_TRUE(StampLocal(f.dir / "ACTIVE00.BBS", 13, 40));
  ReadCallersRecord(f.door);
  EXPECT_EQ(f.door.flags.OnlineHalfMinutes, 0);
  EXPECT_EQ(f.door.caller.record.TimeOnToday(), 50);
  // Later tests in the same process must not start inside this test's scratch folder.
  std::filesystem::current_path("/");
}

TEST(CallTime, FlagsAndColoursFromTheRecord) {
  const struct {
    std::uint8_t options, video;
    bool hot_keys, avatar, colours;
  } cases[] = {
      {0x01, 0x20, true, false, true},
      {0x00, 0x04, false, true, true},
      {0x00, 0x00, false, false, false},
  };
  for (const auto& c : cases) {
    CallFixture f;
    f.dir.Write("MAX/LASTUS02.BBS", UserBytes().Name("John Smith").Options(c.options).Video(c.video).str());
    ReadCallersRecord(f.door);
    EXPECT_EQ(f.door.flags.HotKeys, c.hot_keys);
    EXPECT_EQ(f.door.terminal().AvatarMode, c.avatar);
    // Colour texts are empty when colours are off. The second case shows that the avatar bit alone
    // is enough to turn them on.
    EXPECT_EQ(f.door.screen.Colour(4).empty(), !c.colours);
    EXPECT_EQ(f.door.screen.Colour(1).empty(), !c.colours);
  }
}

TEST(CallTime, LongRecordIsReadAndWrittenWhole) {
  CallFixture f;
  const std::string original = UserBytes(400).Name("John Smith").TimeOnToday(50).str();
  f.dir.Write("MAX/LASTUS02.BBS", original);
  f.dir.Write("MAX/ACTIVE02.BBS", "");
  ASSERT_TRUE(StampLocal(f.dir / "MAX/ACTIVE02.BBS", 13, 40));
  ReadCallersRecord(f.door);
  EXPECT_EQ(f.door.caller.size, 400u);
  const std::string on_disk = f.dir.Read("MAX/LASTUS02.BBS");
  ASSERT_EQ(on_disk.size(), 400u);
  EXPECT_EQ(on_disk.substr(164), original.substr(164));
}

}  // namespace
}  // namespace horasafe
