// Two callers let in on one node at once share its last-user file: the
// door of the first holds the file for the whole call, and a second door
// on the node ends at once, writing nothing, so no minute is made.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/door_call.hpp"

namespace horasafe::testing {
namespace {

class NodeGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(BuildDir() + "/HoraSafe") || !std::filesystem::exists(BuildDir() + "/hsfixture")) {
      GTEST_FAIL() << "build/HoraSafe and build/hsfixture have not been built";
    }
    WriteWithFixture(dir, {"user", "LASTUS02.BBS", "name=John Smith", "time_remaining=45", "video=0", "options=1"});
    WriteWithFixture(dir,
                     {"bank", "Horasafe.Dat", "+", "name=John Smith", "balance=40", "last_visit=" + TodayAtMidnight()});
  }
  // A door on node 2 with its caller on a socket line.
  ProgramRun Door(const std::string& log) const {
    ProgramRun run;
    run.path = BuildDir() + "/HoraSafe";
    run.args = {"/T2", "/L" + log};
    run.cwd = dir.path().string();
    run.env = {"HORASAFE_COM1=fd:3"};
    run.timeout = std::chrono::seconds(15);
    return run;
  }

  ScratchDir dir;
};

TEST_F(NodeGuard, ASecondDoorOnTheNodeEndsAtOnceAndWritesNothing) {
  ProgramResult second;
  std::string bank_meanwhile;
  std::string caller_meanwhile;
  // While the first caller is at the menu, a second caller reaches node 2
  // and deposits 5 there.
  const SocketPair first_line;
  CallerScript first({{"Q)uit ? ", "D"}, {"Deposit how many ? ", "10\r"}, {"Q)uit ? ", "Q"}}, first_line.caller,
                     std::chrono::milliseconds(60));
  bool second_ran = false;
  ProgramRun run = Door("FIRST.LOG");
  run.descriptors = {ChildDescriptor::Give(3, first_line.door)};
  run.watched = {
      {first_line.caller, [&](std::string_view bytes) {
         if (!second_ran && Plain(first.screen() + std::string(bytes)).find("Q)uit ? ") != std::string::npos) {
           second_ran = true;
           bank_meanwhile = dir.Read("Horasafe.Dat");
           caller_meanwhile = dir.Read("LASTUS02.BBS");
           const SocketPair second_line;
           ProgramRun other = Door("SECOND.LOG");
           other.descriptors = {ChildDescriptor::Give(3, second_line.door)};
           const std::string keys = "D5\rQ";
           EXPECT_EQ(::write(second_line.caller, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
           second = RunProgram(other);
         }
         first.Seen(bytes);
       }}};
  const ProgramResult result = RunProgram(run);
  ASSERT_TRUE(second_ran);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(first.answered(), 3u);
  // The second door: exit code 1 at once, its report and log line, nothing written.
  EXPECT_EQ(second.exit_code, 1) << second.out << second.err;
  EXPECT_NE(Plain(second.out).find("ERROR: ` Lastus02.Bbs' is in use by another door on this node."), std::string::npos)
      << second.out;
  const std::vector<std::string> log = LogLines(dir.Read("SECOND.LOG"));
  EXPECT_TRUE(HasLine(log, "! BNK  `Lastus02.Bbs' is in use by another door: a caller is on this node already."))
      << dir.Read("SECOND.LOG");
  // Only the first caller's deposit counts: 10 into the bank, 10 off the call.
  EXPECT_EQ(FieldOf(dir.Read("Horasafe.Dat"), 1, kBalanceAt), 50);
  EXPECT_EQ(I16At(dir.Read("LASTUS02.BBS"), kTimeRemainingAt), 35);
  EXPECT_EQ(bank_meanwhile.size(), dir.Read("Horasafe.Dat").size());
}

}  // namespace
}  // namespace horasafe::testing
