// Minute transfers between accounts, in whole calls on the fake clock.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/session_fixture.hpp"

namespace horasafe {
namespace {

using testing::SessionRun;

// What an account holds besides its name and balance, by name.
struct HolderDetails {
  int priv = 2;
  int transferred = 0;
};

BankRecord Holder(const std::string& name, int balance, const HolderDetails& details = {}) {
  BankRecord r;
  r.SetName(name);
  r.SetLastVisit("20 Dec 26 10:00:00");
  r.SetBalance(static_cast<std::int16_t>(balance));
  r.SetPrivLevel(static_cast<std::int16_t>(details.priv));
  r.SetTransferredToday(static_cast<std::uint8_t>(details.transferred));
  return r;
}

class TransferRun : public SessionRun {
 protected:
  // John Smith's bank: his own account first, then three others.
  void Bank(const std::vector<BankRecord>& others, const std::string& config = "",
            const BankRecord& john = Holder("John Smith", 200)) {
    BankRecord header;
    header.SetName("HoraSafe v2.14");
    header.SetLastVisit("01 Dec 26 10:00:00");
    header.SetBalance(5);
    std::string bytes(reinterpret_cast<const char*>(header.data()), 64);
    bytes.append(reinterpret_cast<const char*>(john.data()), 64);
    for (const BankRecord& r : others) bytes.append(reinterpret_cast<const char*>(r.data()), 64);
    dir.Write("Horasafe.Dat", bytes);
    Config("TRANSFER-OK\r\n" + config);
    WriteCaller(Caller());
  }
  // A call that picks T and answers each prompt a second after the last.
  void Transfer(const std::vector<std::string>& answers) {
    clock.Set(LocalTime{2026, 12, 20, 14, 3, 9});
    console.screen.clear();
    waiter.idles = 0;
    Keys(1, "T\r");
    int second = 2;
    for (const std::string& a : answers) Keys(second++, a);
    Keys(second, "Q\r");
    EXPECT_EQ(Run(), 0);
  }
  std::string Screen() const { return console.screen; }

  const std::vector<BankRecord> others_ = {Holder("Mary Jones", 50), Holder("John Smithson", 10),
                                           Holder("Bob Smith", 90)};
};

const std::string kWhom = "\n\n\r Transfer to whom ? [User name or Search string]: ";

TEST_F(TransferRun, MinutesGoToTheChosenAccount) {
  Bank(others_);
  Transfer({"mary\r", "y\r", "20\r"});
  EXPECT_NE(
      Screen().find(" D)eposit, W)ithdraw, T)ransfer, Q)uit ? T" + kWhom +
                    "mary\n\n\r Transfer to `Mary Jones' "
                    "[y,N,q,?] ? y\n\n\r Mary Jones has 50 minutes.\n\r\n You have 200 Minutes. Transfer Amount ( "
                    "Maximum 60 Min.) ? 20"),
      std::string::npos)
      << Screen();
  EXPECT_EQ(Record(2).Balance(), 70);
  const BankRecord john = Record(1);
  EXPECT_EQ(john.Balance(), 180);
  EXPECT_EQ(john.TransferredToday(), 20);
  EXPECT_EQ(john.LastKind(), LastKindValue::KindTransfer);
  EXPECT_EQ(john.TodayNet(), 0);  // a transfer is not time online
  EXPECT_EQ(Record(0).Balance(), 6);
  EXPECT_NE(Log().find("= 20 Dec 14:03:13 BNK  John Smith - transfered 20 min. to Mary Jones.\r\n"), std::string::npos)
      << Log();
  // The next pass shows the new balance and offers what is left of the allowance.
  EXPECT_NE(Screen().find(" 45 Minutes Remain.  180 Minutes on Account."), std::string::npos);

  // Mary calls and finds the minutes on her account.
  WriteCaller(Caller("Mary Jones"));
  Transfer({"\r"});
  EXPECT_NE(Screen().find(" 45 Minutes Remain.  70 Minutes on Account."), std::string::npos) << Screen();
}

TEST_F(TransferRun, TheSearchOffersEveryOtherMatchingAccount) {
  struct Case {
    const char* what;
    std::vector<std::string> answers;
    std::string shown;
  };
  const Case cases[] = {
      {"never the caller's own account, nor one holding the caller's name",
       {"SMITH\r", "n\r"},
       "SMITH\n\n\r Transfer to `Bob Smith' [y,N,q,?] ? n\n\n\r No more occurrences of `SMITH' in User Names.\r"},
      {"no account at all", {"zzz\r"}, "zzz\n\n\r Can't find `zzz' in any other User Names!\r"},
      {"the long prompt, then Q",
       {"o\r", "?\r", "q\r"},
       "\n\n\r Transfer to `Mary J" + std::string("o") + "nes' [Y)es, N)o, Q)uit] ? q\n\r"},
      {"an empty answer", {"\r"}, kWhom + "\n\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bank(others_);
    const std::string before = dir.Read("Horasafe.Dat");
    Transfer(c.answers);
    EXPECT_NE(Screen().find(c.shown), std::string::npos) << Screen();
    EXPECT_EQ(dir.Read("Horasafe.Dat"), before);
    std::filesystem::remove("BANK.LOG");
  }
}

TEST_F(TransferRun, AShortSearchTextIsAskedForAgain) {
  Bank(others_, "MINSEARCH 3\r\n");
  Transfer({"ma\r", "mar\r", "n\r"});
  const std::string prompt =
      "\n\n\r Transfer to whom ? [User name or Search string],\n\r\n (Your Search String must be atleast 3 "
      "characters.): ";
  EXPECT_NE(Screen().find(prompt + "ma" + prompt + "mar\n\n\r Transfer to `Mary Jones'"), std::string::npos)
      << Screen();
}

TEST_F(TransferRun, TheAmountStaysWithinTheBalanceTheAllowanceAndTheRecipientsRoom) {
  struct Case {
    const char* what;
    std::string config;
    BankRecord mary;
    int already;
    std::string typed;
    std::string shown;  // after the typed amount
    int moved;
  };
  const Case cases[] = {
      {"the daily allowance", "", Holder("Mary Jones", 50), 0, "100",
       "\n\n\r The Maximum Transfer amount of 60 Minutes was transfered!", 60},
      {"what is left of it", "", Holder("Mary Jones", 50), 50, "20",
       "\n\n\r The Maximum Transfer amount of 10 Minutes was transfered!", 10},
      {"more than the balance", "", Holder("Mary Jones", 50), 0, "300", "\n\n\r You don't have that much time !", 0},
      {"the recipient's limit", "WORTHY 0 100\r\n", Holder("Mary Jones", 90, {.priv = 3}), 0, "30",
       "\n\n\r You can only transfer 10 minutes. The Account is FULL!", 10},
      {"a recipient without a limit near 32767", "", Holder("Mary Jones", 32760), 0, "30",
       "\n\n\r You can only transfer 7 minutes. The Account is FULL!", 7},
      {"five characters", "", Holder("Mary Jones", 50), 0, "12345", "\n\r", 0},
      {"negative", "", Holder("Mary Jones", 50), 0, "-5",
       "\n\n\r Transfer unavailable at this time. Are you trying to steal ?", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bank({c.mary}, c.config, Holder("John Smith", 200, {.transferred = c.already}));
    Transfer({"mary\r", "y\r", c.typed + "\r"});
    const std::size_t typed = Screen().find("Min.) ? " + c.typed);
    ASSERT_NE(typed, std::string::npos) << Screen();
    EXPECT_EQ(Screen().substr(typed + 8 + c.typed.size(), c.shown.size()), c.shown);
    EXPECT_EQ(Record(2).Balance(), c.mary.Balance() + c.moved);
    EXPECT_EQ(Record(1).Balance(), 200 - c.moved);
    EXPECT_EQ(Record(1).TransferredToday(), c.already + c.moved);
    EXPECT_EQ(Log().find("transfered") != std::string::npos, c.moved > 0) << Log();
    std::filesystem::remove("BANK.LOG");
  }
}

// Names with escape sequences, from the bank data file and the caller's
// record, and a search text with a control character in it reach the
// caller's line, the local screen and the log with each control character
// as '?'; the accounts keep their names byte for byte.
TEST_F(TransferRun, ControlCharactersInNamesAndTheSearchTextAreShownAsQuestionMarks) {
  const std::string john = "John\x1b[5m Smith";
  const std::string mary = "Mary\x1b[2J\x1b]0;x\x07";
  struct Case {
    const char* what;
    std::vector<std::string> answers;
    std::string shown;  // on the caller's line and the local screen alike
    std::string logged;
  };
  const Case cases[] = {
      {"the candidate and the recipient",
       {"mary\r", "y\r", "20\r"},
       "\n\n\r Transfer to `Mary?[2J?]0;x?' [y,N,q,?] ? y\n\n\r Mary?[2J?]0;x? has 50 minutes.",
       "= 20 Dec 14:03:13 BNK  John?[5m Smith - transfered 20 min. to Mary?[2J?]0;x?.\r\n"},
      {"a search text that matches nothing",
       {"zz\x07\r"},
       "\n\n\r Can't find `zz?' in any other User Names!\r",
       "+ 20 Dec 14:03:12 BNK  John?[5m Smith - Leaves the HoraSafe v2.14.\r\n"},
      {"a search text that matched",
       {"x\x07\r", "n\r"},
       "\n\n\r Transfer to `Mary?[2J?]0;x?' [y,N,q,?] ? n\n\n\r No more occurrences of `x?' in User Names.\r",
       "+ 20 Dec 14:03:13 BNK  John?[5m Smith - Leaves the HoraSafe v2.14.\r\n"},
  };
  remote = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bank({Holder(mary, 50), Holder("Bob Smith", 90)}, "", Holder(john, 200));
    WriteCaller(Caller(john));
    line.sends.clear();
    Transfer(c.answers);
    const std::string welcome = " Welcome back to the Time Bank `John?[5m Smith'.";
    for (const std::string& screen : {line.sent(), console.screen}) {
      EXPECT_NE(screen.find(welcome), std::string::npos) << screen;
      EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
      EXPECT_EQ(screen.find('\x1b'), std::string::npos) << screen;
    }
    EXPECT_NE(Log().find("+ 20 Dec 14:03:09 BNK  John?[5m Smith - Enters the HoraSafe v2.14.\r\n"), std::string::npos)
        << Log();
    EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    EXPECT_EQ(Log().find_first_of("\x1b\x07"), std::string::npos) << Log();
    EXPECT_EQ(Record(1).Name(), john);
    EXPECT_EQ(Record(2).Name(), mary);
    std::filesystem::remove("BANK.LOG");
  }
}

TEST_F(TransferRun, ARecipientAtItsLimitIsFull) {
  Bank({Holder("Mary Jones", 100, {.priv = 3})}, "WORTHY 0 100\r\n");
  const std::string before = dir.Read("Horasafe.Dat");
  Transfer({"mary\r", "y\r"});
  EXPECT_NE(Screen().find("\n\n\r Mary Jones has 100 minutes. Bank account is FULL!\n\r"), std::string::npos)
      << Screen();
  EXPECT_EQ(dir.Read("Horasafe.Dat"), before);
}

TEST_F(TransferRun, AnIdleCallerAtAnyPromptEndsTheVisitWithNothingMoved) {
  struct Case {
    const char* what;
    std::vector<std::string> answers;
  };
  const Case cases[] = {
      {"the recipient", {}},
      {"a candidate", {"mary\r"}},
      {"the amount", {"mary\r", "y\r", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bank(others_);
    const std::string before = dir.Read("Horasafe.Dat");
    clock.Set(LocalTime{2026, 12, 20, 14, 3, 9});
    console.screen.clear();
    waiter.idles = 0;
    Keys(1, "T\r");
    for (std::size_t i = 0; i < c.answers.size(); ++i) Keys(static_cast<int>(i) + 2, c.answers[i]);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(dir.Read("Horasafe.Dat"), before);
    EXPECT_NE(Log().find(" - Inactivity Time Exceeded. (60 secs).\r\n+ 20 Dec"), std::string::npos) << Log();
    EXPECT_NE(Log().find(", Balance = 200.\r\n"), std::string::npos) << Log();
    std::filesystem::remove("BANK.LOG");
  }
}

TEST_F(TransferRun, NotOfferedWithoutTheSettingOrTheAllowanceOrAnotherAccount) {
  struct Case {
    const char* what;
    std::vector<BankRecord> others;
    std::string config;
    BankRecord john;
  };
  const Case cases[] = {
      {"no other account", {}, "", Holder("John Smith", 200)},
      {"the allowance used up", {Holder("Mary Jones", 5)}, "", Holder("John Smith", 200, {.transferred = 60})},
      {"an empty account", {Holder("Mary Jones", 5)}, "", Holder("John Smith", 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bank(c.others, c.config, c.john);
    console.screen.clear();
    waiter.idles = 0;
    Keys(1, "Q\r");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Screen().find("T)ransfer"), std::string::npos) << Screen();
  }
}

}  // namespace
}  // namespace horasafe
