// Calls of build/HoraSafe under the rules of today's host (build/hshost):
// the host hands the caller's 460-byte record over in the node's last-user
// file, takes it back after the door, and writes it to USER.BBS at logoff.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/door_call.hpp"

namespace horasafe::testing {
namespace {

constexpr std::size_t kLongRecord = 460;

int I32At(const std::string& record, std::size_t at) {
  return (I16At(record, at) & 0xFFFF) | (I16At(record, at + 2) << 16);
}

class HostCall : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(BuildDir() + "/HoraSafe") || !std::filesystem::exists(BuildDir() + "/hshost")) {
      GTEST_FAIL() << "build/HoraSafe and build/hshost have not been built";
    }
  }

  // USER.BBS with the sysop and John Smith in 460-byte records, John with
  // `video_mode` at 133, 300 messages read at 170 and `downloads` at 210;
  // John's account with 40 minutes.
  void Board(int video_mode, int downloads) {
    std::vector<std::string> args = {"user",
                                     "USER.BBS",
                                     "size=460",
                                     "name=Sam Sysop",
                                     "+",
                                     "size=460",
                                     "name=John Smith",
                                     "video=0",
                                     "video_mode=" + std::to_string(video_mode),
                                     "downloads_today=300",
                                     "downloads_long=" + std::to_string(downloads),
                                     "time_on_today=0",
                                     "options=1",
                                     "screen_height=24"};
    WriteWithFixture(dir, args);
    WriteWithFixture(dir,
                     {"bank", "Horasafe.Dat", "+", "name=John Smith", "balance=40", "last_visit=" + TodayAtMidnight()});
    for (const char* left : {"HSHOST.N02", "ACTIVE02.BBS", "VEDIRA.LOG", "BANK.LOG"})
      std::filesystem::remove(dir / left);
    // John has called before today: no new day at this login.
    dir.Write("HSHOST.DAY", "John Smith\t2026-12-20\n");
  }

  // A whole call on node 2: the caller on the line handed over as
  // descriptor 3, answering each prompt once it shows. The door's record as
  // the host handed it is kept in HANDED.BBS.
  CallResult Call(const std::vector<Answer>& answers, bool after_call = false) {
    ProgramRun run;
    run.path = BuildDir() + "/hshost";
    run.args = {"call",
                "2",
                "John Smith",
                "limit=60",
                "baud=2400",
                "date=2026-12-20",
                "--",
                "sh",
                "-c",
                "cp LASTUS02.BBS HANDED.BBS && exec \"$0\" /T2 /LBANK.LOG",
                BuildDir() + "/HoraSafe"};
    run.cwd = dir.path().string();
    run.timeout = std::chrono::seconds(15);
    if (after_call) {
      // The node runs the host's process for the call through the wrapper.
      run.args.insert(run.args.begin(), run.path);
      run.path = HORASAFE_AFTER_CALL;
    }
    const SocketPair line;
    CallerScript script(answers, line.caller, std::chrono::milliseconds(60));
    const char* path = std::getenv("PATH");
    run.env = {"HORASAFE_COM1=fd:3", "BBS=" + dir.path().string(),
               "PATH=" + BuildDir() + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
    run.descriptors = {ChildDescriptor::Give(3, line.door)};
    run.watched = {{line.caller, [&script](std::string_view b) { script.Seen(b); }}};
    CallResult result;
    result.program = RunProgram(run);
    result.line = script.screen();
    result.answered = script.answered();
    EXPECT_EQ(result.program.exit_code, 0) << result.program.err;
    EXPECT_EQ(result.answered, answers.size()) << "a prompt never came\n" << Plain(result.line);
    return result;
  }
  std::string John() const { return dir.Read("USER.BBS").substr(kLongRecord, kLongRecord); }

  ScratchDir dir;
};

TEST_F(HostCall, ADepositMovesOnlyTheMinutesLeft) {
  Board(1, 123);
  const CallResult call = Call({{"Q)uit ? ", "D"}, {"Deposit how many ? ", "10\r"}, {"Q)uit ? ", "Q"}});
  EXPECT_NE(call.program.err.find("John Smith has 60 minutes left at login"), std::string::npos) << call.program.err;
  EXPECT_NE(call.program.err.find("John Smith has 50 minutes left after the door"), std::string::npos);
  std::string handed = dir.Read("HANDED.BBS");
  std::string back = dir.Read("LASTUS02.BBS");
  ASSERT_EQ(back.size(), kLongRecord);
  EXPECT_EQ(I16At(handed, 110), 60);
  EXPECT_EQ(I16At(back, 110), 50);
  back[110] = handed[110];
  back[111] = handed[111];
  EXPECT_EQ(back, handed) << "only the minutes left change";
  EXPECT_EQ(I32At(John(), 210), 123);
  EXPECT_EQ(I16At(John(), 170), 300);
}

TEST_F(HostCall, ByteBankErasesTheRealDownloadCount) {
  Board(1, 123);
  // At 2400 bits per second a minute erases 13.09 Kbytes: 2 minutes 26.
  Call({{"Q)uit ? ", "B"}, {"MINUTES ? ", "2\r"}, {"Q)uit ? ", "Q"}});
  EXPECT_EQ(I32At(John(), 210), 97);
  EXPECT_EQ(I16At(John(), 170), 300) << "the messages read stay";
  EXPECT_NE(dir.Read("BANK.LOG").find("Daily Download amount of 123 Kbytes."), std::string::npos);
}

TEST_F(HostCall, TheColourFollowsTheVideoMode) {
  struct Case {
    int mode;
    bool ansi;
    bool avatar;
  };
  for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, false, true}, Case{3, true, false}}) {
    SCOPED_TRACE(c.mode);
    Board(c.mode, 0);
    const CallResult call = Call({{"Q)uit ? ", "Q"}});
    EXPECT_EQ(call.line.find("\x1b[") != std::string::npos, c.ansi);
    EXPECT_EQ(call.line.find('\x16') != std::string::npos, c.avatar);
    EXPECT_NE(Plain(call.line).find("Welcome back to the Time Bank `John Smith'."), std::string::npos)
        << Plain(call.line);
  }
}

// The host starts each day's time afresh only at a new day, and reads the
// time used today from USER.BBS at login: a deposit counts against the day
// only once VEDIRA has booked it, which the per-call wrapper does before the
// caller can call again.
TEST_F(HostCall, ThePerCallWrapperBooksTheCallsMinutesBeforeTheNextCall) {
  struct Case {
    bool after_call;
    const char* next_login;
  };
  for (const Case& c : {Case{true, "has 50 minutes left at login"}, Case{false, "has 60 minutes left at login"}}) {
    SCOPED_TRACE(c.after_call ? "through the wrapper" : "without it");
    Board(1, 0);
    Call({{"Q)uit ? ", "D"}, {"Deposit how many ? ", "10\r"}, {"Q)uit ? ", "Q"}}, c.after_call);
    EXPECT_EQ(I16At(John(), 162), c.after_call ? 10 : 0);
    ProgramRun next;
    next.path = BuildDir() + "/hshost";
    next.args = {"login", "2", "John Smith", "limit=60", "date=2026-12-20"};
    next.cwd = dir.path().string();
    const ProgramResult login = RunProgram(next);
    EXPECT_NE(login.err.find(c.next_login), std::string::npos) << login.err;
  }
}

}  // namespace
}  // namespace horasafe::testing
