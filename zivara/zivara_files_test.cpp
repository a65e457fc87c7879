#include "zivara/zivara_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "tests/support/vedira_fixtures.hpp"
#include "util/program_exit.hpp"
#include "util/text.hpp"

namespace horasafe::zivara {
namespace {

using horasafe::testing::FakeClock;
using horasafe::testing::ScratchDir;
using namespace horasafe::zivara::testing;

const std::string kBellStamp = std::string("\a! ") + kStamp;

class ZivaraFiles : public ::testing::Test {
 protected:
  ScratchDir dir;
  FakeClock clock{TestTime()};
  StringSink out;
  ZivaraContext run{out, clock, ZivaraOptions{}};
};

TEST_F(ZivaraFiles, StampIsDayMonthAndTime) {
  EXPECT_EQ(ZivaraStamp(clock), "05 Mar 09:07:03");
  clock.Set(LocalTime{2005, 12, 31, 23, 59, 58});
  EXPECT_EQ(ZivaraStamp(clock), "31 Dec 23:59:58");
}

// A missing name, and names under which no plain file stands: a pipe would
// hold the run up for ever and /dev/zero never ends.
TEST_F(ZivaraFiles, UserFileThatCannotBeOpenedEndsTheRun) {
  ASSERT_EQ(mkfifo((dir / "PIPE.BBS").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir / "ZERO.BBS").c_str()), 0);
  ASSERT_EQ(mkdir((dir / "DIR.BBS").c_str(), 0700), 0);
  for (const std::string& name : {dir / "No\\Such.Bbs", dir / "PIPE.BBS", dir / "ZERO.BBS", dir / "DIR.BBS"}) {
    out.text.clear();
    EXPECT_EQ(ExitCodeOf([&] { OpenUserFile(run, name); }), 1) << name;
    EXPECT_EQ(out.text, kBellStamp + " ERROR: Opening File ` " + name + "'.\r\n+ " + kStamp +
                            " BANK MANAGER v2.14\xE1   --  Finished.\r\n");
  }
}

TEST_F(ZivaraFiles, UserFileFoundWhateverTheCaseOfItsName) {
  dir.Write("USER.BBS", UserFile({{"Sysop"}}));
  UniqueFd fd = OpenUserFile(run, dir / "User.Bbs");
  CloseUserFile(run, std::move(fd));
  EXPECT_EQ(out.text, "");
}

TEST_F(ZivaraFiles, ReadsAndWritesWholeRecordsAtOffsets) {
  dir.Write("USER.BBS", UserFile({{"Sysop"}, {"John Doe", "", 50}}) + std::string(100, 'x'));
  UniqueFd file = OpenUserFile(run, dir / "USER.BBS");
  const int fd = file.get();
  UserRecord buffer;
  EXPECT_EQ(ReadUserRecordAt(run, fd, buffer, 180), ReadResult::Complete);
  EXPECT_EQ(buffer.UserName(), "John Doe");
  EXPECT_EQ(buffer.TimeOnToday(), 50);
  buffer.SetTimeOnToday(20);
  WriteUserRecordAt(run, fd, buffer, 180);

  // The tail of 100 bytes arrives into the buffer; the rest keeps what it held.
  EXPECT_EQ(ReadUserRecordAt(run, fd, buffer, 360), ReadResult::Short);
  EXPECT_EQ(buffer.data()[99], 'x');
  EXPECT_EQ(buffer.data()[100], UserBytes({"John Doe", "", 20})[100]);
  EXPECT_EQ(ReadUserRecordAt(run, fd, buffer, 460), ReadResult::Short);
  EXPECT_EQ(ReadUserRecordAt(run, fd, buffer, 10000), ReadResult::Short);
  CloseUserFile(run, std::move(file));
  EXPECT_EQ(out.text, "");
  EXPECT_EQ(dir.Read("USER.BBS").substr(180, 180), Join({UserBytes({"John Doe", "", 20})}));
}

TEST_F(ZivaraFiles, FailuresOnTheUserFileEndTheRun) {
  UserRecord buffer;
  // A pipe has no file pointer to move.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  EXPECT_EQ(ExitCodeOf([&] { static_cast<void>(ReadUserRecordAt(run, ends[0], buffer, 0)); }), 1);
  EXPECT_EQ(ExitCodeOf([&] { WriteUserRecordAt(run, ends[1], buffer, 180); }), 1);
  const auto moving = [](int handle) {
    return kBellStamp + " ERROR: Moving Pointer (Handle # " + std::to_string(handle) + ")\r\n";
  };
  EXPECT_EQ(out.text, moving(ends[0]) + moving(ends[1]));

  out.text.clear();
  dir.Write("USER.BBS", UserFile({{"Sysop"}}));
  const int read_only = ::open((dir / "USER.BBS").c_str(), O_RDONLY);
  EXPECT_EQ(ExitCodeOf([&] { WriteUserRecordAt(run, read_only, buffer, 0); }), 1);
  EXPECT_EQ(out.text, kBellStamp + " ERROR: Writing to file. (Handle # " + std::to_string(read_only) + ")\r\n");
  ::close(read_only);

  out.text.clear();
  EXPECT_EQ(ExitCodeOf([&] { CloseUserFile(run, UniqueFd(read_only)); }), 1);
  EXPECT_EQ(out.text, kBellStamp + " ERROR: Closing file (Handle # " + std::to_string(read_only) + ")\r\n");
}

// A read that fails is no end of the user file: a holder behind it would be
// taken as not there and the day's minutes dropped.
TEST_F(ZivaraFiles, AUserRecordThatCannotBeReadEndsTheRun) {
  run.options.UserFile = "USER.BBS";
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);  // every read gives EISDIR
  ASSERT_GE(folder, 0);
  UserRecord buffer;
  EXPECT_EQ(ExitCodeOf([&] { static_cast<void>(ReadUserRecordAt(run, folder, buffer, 180)); }), 1);
  ::close(folder);
  EXPECT_EQ(out.text, kBellStamp + " ERROR: Reading File ` USER.BBS': is a directory.\r\n");
}

TEST_F(ZivaraFiles, LogIsCreatedWhenMissingAndAppendedToNeverTruncated) {
  run.options.LogFile = dir / "Max.Log";
  for (const char* line : {"first", "second"}) {
    auto log = OpenLogForAppend(run, LogVariant::Reporting);
    ASSERT_TRUE(log.has_value());
    log->WriteLine(line);
    log->Close();
  }
  EXPECT_EQ(dir.Read("Max.Log"), "first\r\nsecond\r\n");

  dir.Write("OLD.LOG", "kept\r\n");
  run.options.LogFile = dir / "old.log";
  auto log = OpenLogForAppend(run, LogVariant::Quiet);
  ASSERT_TRUE(log.has_value());
  log->Close();
  EXPECT_EQ(dir.Read("OLD.LOG"), "kept\r\n");
  EXPECT_EQ(out.text, "");
}

TEST_F(ZivaraFiles, LogThatCannotBeOpened) {
  const std::string missing = dir / "nodir/max.log";
  run.options.LogFile = missing;
  EXPECT_FALSE(OpenLogForAppend(run, LogVariant::Quiet).has_value());
  EXPECT_EQ(out.text, "");
  EXPECT_EQ(run.options.LogFile, missing);

  EXPECT_FALSE(OpenLogForAppend(run, LogVariant::Reporting).has_value());
  EXPECT_EQ(out.text, "\r\n" + kBellStamp + " ERROR: `" + ProperCase(missing) + "', Can't be created.");
  EXPECT_EQ(run.options.LogFile, "");

  // A log that exists but cannot be written to.
  out.text.clear();
  ASSERT_EQ(mkdir((dir / "MAX.LOG").c_str(), 0700), 0);
  run.options.LogFile = dir / "MAX.LOG";
  EXPECT_FALSE(OpenLogForAppend(run, LogVariant::Reporting).has_value());
  EXPECT_EQ(out.text, "\r\n" + kBellStamp + " ERROR: `" + ProperCase(dir / "MAX.LOG") + "', Can't be appended.");
}

}  // namespace
}  // namespace horasafe::zivara
