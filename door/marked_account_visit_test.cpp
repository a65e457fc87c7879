// Accounts marked for deletion whose holders call: the door takes the mark
// off with every visit it writes back, and the sysop's deletion pass drops
// only the accounts still marked in the file when it runs, keeping (and
// naming) one whose holder came back while the deletion question was open.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/door_call.hpp"
#include "tests/support/session_fixture.hpp"

namespace horasafe {
namespace {

using testing::AccountOf;
using testing::BankFileOf;
using testing::I16At;
using testing::SessionRun;

BankRecord Holder(const std::string& name, int balance, const std::string& last_visit, bool marked = false) {
  BankRecord r = AccountOf(name, balance);
  r.SetLastVisit(last_visit);
  r.SetMarked(marked ? 1 : 0);
  return r;
}

constexpr const char* kLongAgo = "01 Nov 26 10:00:00";
constexpr const char* kYesterday = "19 Dec 26 10:00:00";

class MarkedAccountVisit : public SessionRun {
 protected:
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const BankRecord& account : Accounts()) names.push_back(account.Name());
    return names;
  }
  // John Smith's call on line 2, a whole door run of its own with its own
  // keys and clock, while the sysop's manager waits for a key.
  static void DoorOnLineTwo(const std::string& keys) {
    EXPECT_EQ(testing::RunOtherDoor({"/T2", "/LOTHER.LOG"}, LocalTime{2026, 12, 20, 14, 5, 0}, keys), 0);
  }
};

// Amy and John were last seen long ago, Mary yesterday. The sysop marks in
// his manager run; John deposits 20 minutes on line 2 while the deletion
// question is open (or, in the last case, before the sysop marks him again
// by hand); then the sysop answers y.
TEST_F(MarkedAccountVisit, AHolderWhoCallsWhileTheSysopDecidesKeepsHisAccount) {
  struct Case {
    const char* what;
    std::vector<std::string> before;  // the sysop's keys before John's call
    std::vector<std::string> after;   // and after it, up to the question
    std::vector<std::string> left;    // the accounts the deletion leaves
    bool kept_shown;
  };
  const std::vector<Case> cases = {
      {"marked by age", {"E", "P", "30\r", "Q"}, {}, {"John Smith", "Mary Jones"}, true},
      {"marked by hand", {"N", "E", "M", "N", "E", "M", "Q"}, {}, {"John Smith", "Mary Jones"}, true},
      // Marked by hand once more after the call, with the new visit on his
      // line: the sysop's later decision stands.
      {"marked by hand again after his call", {"N", "N", "E", "M"}, {"E", "M", "Q"}, {"Amy Old", "Mary Jones"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetScript();
    waiter.idles = 0;
    console.screen.clear();
    std::filesystem::remove("OTHER.LOG");
    Config("");
    dir.Write("LASTUS02.BBS", Caller().str());
    dir.Write("Horasafe.Dat", BankFileOf({Holder("Amy Old", 30, kLongAgo), Holder("John Smith", 50, kLongAgo),
                                          Holder("Mary Jones", 40, kYesterday)}));
    const int call_at = KeysFrom(1, c.before);
    At(call_at, [this] { DoorOnLineTwo("D\r20\rQ\r"); });
    Keys(KeysFrom(call_at + 1, c.after), "y");
    EXPECT_EQ(Run({"/E"}), 0);

    const std::string screen = testing::Plain(console.screen);
    ASSERT_NE(dir.Read("OTHER.LOG").find("BNK  Deposits 20 min. Time Remaining = 25, Balance = 70."), std::string::npos)
        << dir.Read("OTHER.LOG");
    EXPECT_NE(screen.find(" Delete all Marked Bank Accounts [y,N] ? y"), std::string::npos) << screen;
    EXPECT_EQ(Names(), c.left);
    const std::optional<BankRecord> john = FindAccount("John Smith");
    const std::string john_line = " Account # 2     John Smith" + std::string(22, ' ') + "20 Dec 26 14:05:0";
    if (c.kept_shown) {
      EXPECT_EQ(john ? john->Balance() : -1, 70);
      EXPECT_EQ(john ? john->Marked() : -1, 0);
      EXPECT_NE(screen.find(john_line), std::string::npos) << screen;
      EXPECT_NE(screen.find("     70 kept: its holder came back\n"), std::string::npos) << screen;
      EXPECT_NE(screen.find(" Account # 1     Amy Old" + std::string(25, ' ') + kLongAgo + "     30 <*>\n"),
                std::string::npos)
          << screen;
    } else {
      EXPECT_NE(screen.find(john_line), std::string::npos) << screen;
      EXPECT_NE(screen.find("     70 <*>\n"), std::string::npos) << screen;
      EXPECT_EQ(screen.find("kept"), std::string::npos) << screen;
    }
  }
}

// John's account was marked in an earlier manager run. He calls the next
// day; then the sysop marks Amy by hand and deletes the marked accounts. A
// visit written back takes the mark off, whatever it booked; a call that
// writes nothing back leaves it, and the account goes.
TEST_F(MarkedAccountVisit, AVisitTakesOffAMarkOfAnEarlierRun) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;  // John's, two seconds apart
    bool quits;                     // with Q at the menu afterwards
    bool marked_after;
  };
  const std::vector<Case> cases = {
      {"a deposit", {"D\r", "10\r"}, true, false},
      {"a withdrawal", {"W\r", "10\r"}, true, false},
      {"a transfer to Mary", {"T\r", "mary\r", "y\r", "10\r"}, true, false},
      {"an amount whose time runs out", {"D\r", "10"}, false, false},
      {"a quit at the menu", {}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ForgetScript();
    waiter.idles = 0;
    std::filesystem::remove("BANK.LOG");
    Config("TRANSFER-OK\r\n");
    WriteCaller(Caller());
    dir.Write("Horasafe.Dat", BankFileOf({Holder("John Smith", 50, kYesterday, true),
                                          Holder("Mary Jones", 40, kYesterday), Holder("Amy Old", 30, kLongAgo)}));
    int second = 1;
    for (const std::string& k : c.keys) {
      Keys(second, k);
      second += 2;
    }
    if (c.quits) Keys(second, "Q\r");
    EXPECT_EQ(Run(), 0);
    ASSERT_TRUE(FindAccount("John Smith"));
    EXPECT_EQ(FindAccount("John Smith")->Marked(), c.marked_after ? 1 : 0);

    ForgetScript();
    waiter.idles = 0;
    console.screen.clear();
    KeysFrom(1, {"J", "3\r", "E", "M", "Q", "y"});
    EXPECT_EQ(Run({"/E"}), 0);
    const std::string screen = testing::Plain(console.screen);
    EXPECT_NE(screen.find(" Account # 3     Amy Old"), std::string::npos) << screen;
    EXPECT_EQ(FindAccount("Amy Old"), std::nullopt);
    EXPECT_EQ(FindAccount("John Smith").has_value(), !c.marked_after);
    EXPECT_EQ(screen.find("kept"), std::string::npos) << screen;
  }
}

}  // namespace
}  // namespace horasafe
