// The bank manager in whole runs on the fake clock: the sysop's /E run and
// E from the door's menu.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/session_fixture.hpp"

namespace horasafe {
namespace {

using testing::SessionRun;

BankRecord Holder(const std::string& name, const std::string& last_visit, bool marked = false) {
  BankRecord r;
  r.SetName(name);
  r.SetLastVisit(last_visit);
  r.SetBalance(30);
  r.SetPrivLevel(2);
  r.SetMarked(marked ? 1 : 0);
  return r;
}

std::string BankOf(const std::vector<BankRecord>& accounts) {
  BankRecord header;
  header.SetName("HoraSafe v2.14");
  header.SetLastVisit("01 Dec 26 10:00:00");
  std::string bytes(reinterpret_cast<const char*>(header.data()), 64);
  for (const BankRecord& a : accounts) bytes.append(reinterpret_cast<const char*>(a.data()), 64);
  return bytes;
}

// The screen without its colour sequences.
std::string Plain(const std::string& screen) {
  static const std::regex colour("\x1b\\[[0-9;]*m");
  return std::regex_replace(screen, colour, "");
}

class ManagerRun : public SessionRun {
 protected:
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (std::size_t n = 1; n * 64 < Bank().size(); ++n) names.push_back(Record(n).Name());
    return names;
  }
  // John Smith, who has the manager right, calls; Mary Jones and he hold
  // accounts.
  void ManagerCalls() {
    Config("MANAGER John Smith\r\n");
    WriteCaller(Caller());
    dir.Write("Horasafe.Dat",
              BankOf({Holder("Mary Jones", "19 Dec 26 10:00:00"), Holder("John Smith", "19 Dec 26 10:00:00")}));
  }
};

TEST_F(ManagerRun, AMarkOfAnEarlierRunUndoneByAgeDoesNotCancelThisRunsMarks) {
  Config("");
  dir.Write("Horasafe.Dat", BankOf({Holder("Young Marked", "10 Dec 26 10:00:00", true),
                                    Holder("Old One", "01 Nov 26 10:00:00"), Holder("Young", "19 Dec 26 10:00:00")}));
  Keys(1, "E");  // edit, on the header record
  Keys(2, "P");  // mark by age
  Keys(3, "30\r");
  Keys(4, "Q");
  Keys(5, "y");
  EXPECT_EQ(Run({"/E"}), 0);
  const std::string screen = Plain(console.screen);
  EXPECT_NE(screen.find(" O.K., Looking for Dates prior to  20 Nov 2026\n\n\r Account #   2.   Old One"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find(" Delete all Marked Bank Accounts [y,N] ? y"), std::string::npos) << screen;
  EXPECT_EQ(Names(), (std::vector<std::string>{"Young Marked", "Young"}));
  EXPECT_EQ(Record(1).Marked(), 0);
}

TEST_F(ManagerRun, TheMarksOfThisRunFollowTheirAccountsThroughASort) {
  Config("");
  dir.Write("Horasafe.Dat",
            BankOf({Holder("Zed Zulu", "19 Dec 26 10:00:00"), Holder("Amy Adams", "19 Dec 26 10:00:00")}));
  KeysFrom(1, {"N", "E", "M", "S", "N", "J", "2\r", "E", "M", "Q"});
  EXPECT_EQ(Run({"/E"}), 0);
  const std::string screen = Plain(console.screen);
  // Zed, marked as account 1, is account 2 after the sort, where he is
  // unmarked: nothing of this run is left marked, so nothing is asked.
  EXPECT_NE(screen.find(" Account #   2.   Zed Zulu"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Delete all Marked"), std::string::npos) << screen;
  EXPECT_EQ(Names(), (std::vector<std::string>{"Amy Adams", "Zed Zulu"}));
  EXPECT_EQ(Record(2).Marked(), 0);
}

TEST_F(ManagerRun, AManagerCallerOpensTheManagerOnHisOwnAccountAndComesBackToTheMenu) {
  ManagerCalls();
  // E at the menu opens the manager; its E edits John's own account.
  KeysFrom(1, {"E\r", "E", "M", "Q", "y", "Q\r"});
  EXPECT_EQ(Run(), 0);
  const std::string screen = Plain(console.screen);
  EXPECT_NE(screen.find(" E)ditor, D)eposit, W)ithdraw, Q)uit ? E"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" Checking Data File, Finished.\a\r Account #   2.   John Smith"), std::string::npos) << screen;
  // The account is gone; the next pass opens a new one for the caller.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Mary Jones"}));
  EXPECT_NE(screen.find(" Finished.\n\r\n\r +------."), std::string::npos) << screen;
  EXPECT_NE(screen.find(" Opening a new account."), std::string::npos);
  EXPECT_NE(Log().find("! 20 Dec 14:03:14 BNK  John Smith - deleted - John Smith, (30 Min.)\r\n"), std::string::npos)
      << Log();
}

// The sysop's keys end in the edit menu, Mary's account marked (as from a
// file of keys that ran out): Q leaves the edit menu and the manager, and
// the question about the marked accounts gets the empty answer, which
// removes the mark.
TEST_F(ManagerRun, AtTheKeyboardsEndTheManagerLeavesAsQWouldAndDeletesNothing) {
  Config("");
  dir.Write("Horasafe.Dat",
            BankOf({Holder("Mary Jones", "19 Dec 26 10:00:00"), Holder("John Smith", "19 Dec 26 10:00:00")}));
  console.ends = true;
  console.Type("NEM");
  EXPECT_EQ(Run({"/E"}), 0);
  const std::string screen = Plain(console.screen);
  EXPECT_NE(screen.find(" Q)uit ? M\r Account #   1.   Mary Jones"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" E)dit, Q)uit ? Q\r\n\n\r Delete all Marked Bank Accounts [y,N] ? \n\n\r Removing Markers."),
            std::string::npos)
      << screen;
  EXPECT_EQ(Names(), (std::vector<std::string>{"Mary Jones", "John Smith"}));
  EXPECT_EQ(Record(1).Marked(), 0);
}

// A caller with the manager right types on the line: the local keyboard of
// a door the host started may have ended (standard input /dev/null) without
// leaving the caller's manager.
TEST_F(ManagerRun, ACallersManagerWaitsForTheCallerWhateverTheLocalKeyboard) {
  ManagerCalls();
  console.ends = true;
  remote = true;
  KeysFrom(1, {"E\r", "E", "M", "Q", "y", "Q\r"});
  EXPECT_EQ(Run(), 0);
  const std::string screen = Plain(console.screen);
  EXPECT_NE(screen.find(" Delete all Marked Bank Accounts [y,N] ? y"), std::string::npos) << screen;
  EXPECT_EQ(Names(), (std::vector<std::string>{"Mary Jones"}));
}

// A door on another line books a deposit on the account while the sysop has
// it open in the editor: the sysop's edit goes onto the account as it is
// then, and the deposit stays.
TEST_F(ManagerRun, AnEditKeepsWhatADoorBookedMeanwhile) {
  Config("");
  dir.Write("Horasafe.Dat", BankOf({Holder("John Smith", "19 Dec 26 10:00:00")}));
  Keys(1, "N");  // to account 1
  Keys(2, "E");
  At(3, [this] {
    std::string bytes = Bank();
    BankRecord john = Record(1);
    john.SetBalance(40);
    john.SetTodayNet(10);
    bytes.replace(64, 64, reinterpret_cast<const char*>(john.data()), 64);
    dir.Write("Horasafe.Dat", bytes);
  });
  Keys(4, "H");  // hide it
  Keys(5, "Q");
  EXPECT_EQ(Run({"/E"}), 0);
  const BankRecord john = Record(1);
  EXPECT_EQ(john.Hidden(), 1);
  EXPECT_EQ(john.Balance(), 40);
  EXPECT_EQ(john.TodayNet(), 10);
}

// A holder's name with an escape sequence reaches the sysop's screen (the
// account line, a find, the deletion pass of a purge) and the purge's log
// with each control character as '?'.
TEST_F(ManagerRun, ControlCharactersInANameAreShownAndLoggedAsQuestionMarks) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string keys;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"the account line and a find",
       {"/E"},
       "NFold\rQ",
       {" Account #   1.   Old?[2J?]0;x? One", " Found 1 occurrence of `OLD'."}},
      {"the deletion pass of a purge",
       {"/LBANK.LOG", "/D30"},
       "",
       {" Deleting Inactive Bank Accounts. \n\n\r Account # 1     Old?[2J?]0;x? One"}},
  };
  const std::string name = "Old\x1b[2J\x1b]0;x\x07 One";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Config("");
    dir.Write("Horasafe.Dat", BankOf({Holder(name, "01 Nov 26 10:00:00"), Holder("Young", "19 Dec 26 10:00:00")}));
    console.screen.clear();
    ForgetScript();
    for (std::size_t i = 0; i < c.keys.size(); ++i) Keys(static_cast<int>(i) + 1, c.keys.substr(i, 1));
    EXPECT_EQ(Run(c.args), 0);
    const std::string screen = Plain(console.screen);
    for (const std::string& text : c.shown) EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
    // Without the door's own colours no escape is left: the name's are '?'.
    EXPECT_EQ(screen.find('\x1b'), std::string::npos) << screen;
  }
  EXPECT_NE(Log().find(" BNK  - 01 Nov 26 - Old?[2J?]0;x? One, (30 Min.)\r\n"), std::string::npos) << Log();
  EXPECT_EQ(Log().find_first_of("\x1b\x07"), std::string::npos) << Log();
}

}  // namespace
}  // namespace horasafe
