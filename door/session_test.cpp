// Whole calls of the door in-process: what the caller sees, and what reaches
// the bank data file, the last-user file and the log.
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/session_fixture.hpp"

namespace horasafe {
namespace {

using testing::AccountOf;
using testing::BankFileOf;
using testing::I16At;
using testing::SessionRun;
using testing::UserBytes;

std::string Title(const std::string& time) {
  return " +------. HoraSafe v2.14 .------. 20 Dec 26 " + time + " .------+\n\r";
}

// The figures of every status line on the screen, in order: "remaining/balance".
std::vector<std::string> StatusFigures(const std::string& screen) {
  static const std::regex status(R"((\d+) Min(?:utes|\.) Remain\.  (-?\d+) Min(?:utes|\.) on Account\.)");
  std::vector<std::string> figures;
  for (auto it = std::sregex_iterator(screen.begin(), screen.end(), status); it != std::sregex_iterator(); ++it) {
    figures.push_back((*it)[1].str() + "/" + (*it)[2].str());
  }
  return figures;
}

TEST_F(SessionRun, TheRoadOfOneCall) {
  // A first visit to a bank with no data file: deposit 10, then quit.
  const UserBytes caller = Caller();
  WriteCaller(caller);
  Config("");
  Keys(1, "D\r");
  Keys(2, "10\r");
  Keys(3, "Q\r");
  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(console.screen, Title("14:03:09") + "\n\r" + " Creating Horasafe.Dat\n\r" +
                                " Opening a new account.\n\n\r" + " Welcome to the Time Bank `John Smith'.\n\n\r" +
                                " 45 Minutes Remain.  0 Minutes on Account.\n\n\r" + " D)eposit, Q)uit ? " + "D" +
                                "\n\r\n\r" + " You have 45 minutes. Deposit how many ? " + "10" + "\n\r" + "\n\r" +
                                Title("14:03:11") + "\n\r" + " 35 Minutes Remain.  10 Minutes on Account.\n\n\r" +
                                " D)eposit, W)ithdraw, Q)uit ? " + "Q" + "\n\r\n\r" +
                                " 35 Minutes Remain.  10 Minutes on Account.\n\n\r" + Title("14:03:12"));

  // Two records: the header with one write-back, and the account.
  ASSERT_EQ(Bank().size(), 128u);
  const BankRecord header = Record(0);
  EXPECT_EQ(header.Name(), "HoraSafe v2.14");
  EXPECT_EQ(header.Balance(), 1);
  EXPECT_EQ(header.LastVisit(), "20 Dec 26 14:03:11");
  const BankRecord account = Record(1);
  EXPECT_EQ(Bank().substr(64, 36), caller.str().substr(0, 36));  // a byte copy of the user name field
  EXPECT_EQ(account.Balance(), 10);
  EXPECT_EQ(account.TodayNet(), 10);
  EXPECT_EQ(account.LastKind(), LastKindValue::KindDeposit);
  EXPECT_EQ(account.PrivLevel(), 2);
  EXPECT_EQ(account.LastVisit(), "20 Dec 26 14:03:11");

  // The caller has 10 minutes less; every other byte is as the host wrote it.
  const std::string last_user = LastUser();
  EXPECT_EQ(I16At(last_user, 110), 35);
  EXPECT_EQ(last_user.substr(0, 110), caller.str().substr(0, 110));
  EXPECT_EQ(last_user.substr(112), caller.str().substr(112));

  EXPECT_EQ(Log(),
            "+ 20 Dec 14:03:09 BNK  John Smith - Enters the HoraSafe v2.14.\r\n"
            "+ 20 Dec 14:03:09 BNK  OnToday = 0, Remains = 45, Online = 0.\r\n"
            "+ 20 Dec 14:03:09 BNK  Creating a New Bank Account?\r\n"
            "= 20 Dec 14:03:11 BNK  Deposits 10 min. Time Remaining = 35, Balance = 10.\r\n"
            "+ 20 Dec 14:03:12 BNK  John Smith - Leaves the HoraSafe v2.14.\r\n"
            "+ 20 Dec 14:03:12 BNK  OnToday = 0, Remains = 35, Online = 0, Balance = 10.\r\n"
            "\r\n");
}

TEST_F(SessionRun, AnEmptyBankDataFileGetsItsHeaderRecordBeforeTheFirstAccount) {
  // A file of no bytes (made by hand, or emptied) opens like any other, but
  // holds no header record: the deposit must not become the header.
  dir.Write("Horasafe.Dat", std::string());
  WriteCaller(Caller());
  Config("");
  Keys(1, "D\r");
  Keys(2, "10\r");
  Keys(3, "Q\r");
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(Bank().size(), 128u);
  EXPECT_EQ(Record(0).Name(), "HoraSafe v2.14");
  EXPECT_EQ(Record(0).Balance(), 1);
  EXPECT_EQ(Record(1).Name(), "John Smith");
  EXPECT_EQ(Record(1).Balance(), 10);
  EXPECT_EQ(StatusFigures(console.screen), (std::vector<std::string>{"45/0", "35/10", "35/10"}));
}

}  // namespace
}  // namespace horasafe

namespace horasafe {
namespace {

TEST_F(SessionRun, BillingTakesWholeMinutesAndCarriesTheSecondsOver) {
  Config("INACTIVITY 400\r\n");
  WriteCaller(Caller());
  // Passes that end with a refused amount, at 2 min 59 s and at 3 min 1 s.
  Keys(1, "D\r");
  Keys(2, "x\r");
  Keys(178, "D\r");
  Keys(179, "x\r");
  Keys(180, "D\r");
  Keys(181, "x\r");
  Keys(182, "Q\r");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(StatusFigures(console.screen), (std::vector<std::string>{"45/0", "45/0", "43/0", "42/0", "42/0"}));
  EXPECT_NE(Log().find("OnToday = 0, Remains = 42, Online = 3.\r\n"), std::string::npos) << Log();
  EXPECT_FALSE(dir.Exists("Horasafe.Dat") && Bank().size() > 64);  // nothing was ever booked
}

TEST_F(SessionRun, BillingAcrossMidnight) {
  clock.Set(LocalTime{2026, 12, 20, 23, 59, 30});
  Config("INACTIVITY 400\r\n");
  WriteCaller(Caller());
  Keys(100, "D\r");  // 00:01:10
  Keys(101, "x\r");
  Keys(102, "Q\r");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(StatusFigures(console.screen), (std::vector<std::string>{"45/0", "44/0", "44/0"}));
}

TEST_F(SessionRun, MinutesBeyondTheTimeRemainingComeOffTheBalanceButNotAManagers) {
  struct Case {
    const char* what;
    std::string config;
    int balance_after;
  };
  const Case cases[] = {
      {"a caller", "", 8},
      {"a manager", "MANAGER John Smith\r\n", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Config("INACTIVITY 400\r\n" + c.config);
    WriteCaller(Caller().TimeRemaining(1));
    dir.Write("Horasafe.Dat", BankFileOf({AccountOf("John Smith", 10)}));
    console.screen.clear();
    waiter.idles = 0;
    // Three minutes at the menu with one minute left, then a refused amount.
    Keys(180, "D\r");
    Keys(181, "x\r");
    Keys(182, "Q\r");
    EXPECT_EQ(Run(), 0);
    // The deficit is written at once, although the pass writes nothing else.
    EXPECT_EQ(Record(1).Balance(), c.balance_after);
    EXPECT_EQ(StatusFigures(console.screen)[1], "0/" + std::to_string(c.balance_after));
    EXPECT_EQ(I16At(LastUser(), 110), 1);  // no pass wrote the caller's record
  }
}

TEST_F(SessionRun, AnIdleCallerEndsTheCallAfterTheInactivityLimit) {
  WriteCaller(Caller());
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(waiter.idles, 61);
  const std::string log = Log();
  EXPECT_NE(log.find("! 20 Dec 14:04:10 BNK  John Smith - Inactivity Time Exceeded. (60 secs).\r\n"
                     "+ 20 Dec 14:04:10 BNK  OnToday = 0, Remains = 44, Online = 1.\r\n\r\n"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace horasafe

namespace horasafe {
namespace {

// A caller with an account of 100 minutes at level NORMAL.
class BankingRun : public SessionRun {
 protected:
  // John Smith in a record of `size` bytes (today's host writes 460), as
  // Caller() gives him otherwise, at 2400 bits per second.
  static UserBytes LongCaller(std::size_t size) {
    UserBytes record(size);
    record.Name("John Smith").TimeRemaining(45).TimeOnToday(0).Options(0).Video(0).Privilege(2).BaudRate(2400);
    record.ScreenHeight(24);
    return record;
  }
  void Setup(const std::string& config, const UserBytes& caller, const BankRecord& account) {
    clock.Set(LocalTime{2026, 12, 20, 14, 3, 9});
    Config(config);
    WriteCaller(caller);
    dir.Write("Horasafe.Dat", BankFileOf({account}));
    bank_before = Bank();
    caller_before = LastUser();
  }
  // A pass that picks `item`, types `typed` and Enter a second later, then
  // Q at the next menu; the screen shows this call alone.
  void OneAction(const std::string& item, const std::string& typed) {
    console.screen.clear();
    waiter.idles = 0;
    Keys(1, item + "\r");
    Keys(2, typed + "\r");
    Keys(3, "Q\r");
    EXPECT_EQ(Run(), 0);
  }
  std::string bank_before;
  std::string caller_before;
};

TEST_F(BankingRun, WithdrawalWithinTheDailyLimitAndBeforeAnEvent) {
  struct Case {
    const char* what;
    std::string config;
    int time_remaining;
    std::string typed;
    std::string shown;  // on the screen, in this order
    int remaining_after;
    int balance_after;
    std::string logged;
  };
  const Case cases[] = {
      {"the daily limit covers today's time, this call's and what is left", "NORMAL 60 0\r\n", 25, "20",
       " Maximum withdrawal is 15 Minutes.\n\n\r| You can only Withdraw 15 minutes. Pay attention !\n\r", 40, 85,
       "= 20 Dec 14:03:11 BNK  Withdrew 15 min. Time Remaining = 40, Balance = 85.\r\n"},
      {"a withdrawal below the limit", "NORMAL 60 0\r\n", 25, "10", " Maximum withdrawal is 15 Minutes.\n\n\r", 35, 90,
       "= 20 Dec 14:03:11 BNK  Withdrew 10 min. Time Remaining = 35, Balance = 90.\r\n"},
      {"an event in 30 minutes", "NORMAL 600 0\r\nEVENT 14:33\r\n", 25, "10",
       " BBS event scheduled.  Maximum withdrawal is 5 Minutes.\n\n\r| You can only Withdraw 5 minutes.", 30, 95,
       "+ 20 Dec 14:03:09 BNK  EVENT 14:33, starts in 30 mins. Max. Withdrawal 5.\r\n"},
      {"no limit at all", "", 25, "100", " You have 100 Minutes on account. Withdraw how many ? 100", 125, 0,
       "= 20 Dec 14:03:11 BNK  Withdrew 100 min. Time Remaining = 125, Balance = 0.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Setup(c.config, Caller().TimeOnToday(20).TimeRemaining(c.time_remaining), AccountOf("John Smith", 100));
    OneAction("W", c.typed);
    std::size_t at = 0;
    for (const std::string& piece :
         {c.shown.substr(0, c.shown.find('|')),
          c.shown.find('|') == std::string::npos ? "" : c.shown.substr(c.shown.find('|') + 1)}) {
      at = console.screen.find(piece, at);
      EXPECT_NE(at, std::string::npos) << piece << "\n" << console.screen;
    }
    EXPECT_EQ(I16At(LastUser(), 110), c.remaining_after);
    EXPECT_EQ(Record(1).Balance(), c.balance_after);
    EXPECT_EQ(Record(1).TodayNet(), c.balance_after - 100);
    EXPECT_EQ(Record(1).LastKind(), LastKindValue::KindWithdrawal);
    EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    std::filesystem::remove("BANK.LOG");
  }
}

TEST_F(BankingRun, AnEventTooCloseLeavesNoWithdrawal) {
  Setup("NORMAL 600 0\r\nEVENT 14:33\r\n", Caller().TimeRemaining(35), AccountOf("John Smith", 100));
  Keys(1, "Q\r");
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(console.screen.find(" BBS event scheduled.  No Withdrawals Allowed.\n\n\r 35 Minutes Remain.  100 Minutes "
                                "on Account.\n\n\r D)eposit, Q)uit ? "),
            std::string::npos)
      << console.screen;
  EXPECT_NE(Log().find("BNK  EVENT 14:33, starts in 30 mins. Online at EVENT start?\r\n"), std::string::npos);
}

TEST_F(BankingRun, DepositsStopAtTheAccountLimitAndAtSixteenBits) {
  struct Case {
    const char* what;
    std::string config;
    int time_remaining;
    BankRecord account;
    std::string typed;
    std::string shown;
    int remaining_after;
    int balance_after;
    int today_net_after;
  };
  const Case cases[] = {
      {"the room below the account limit", "NORMAL 0 100\r\n", 30, AccountOf("John Smith", 95), "10",
       " Maximum Deposit is 5 minutes. Deposit how many ? 10\n\r\n\r Maximum deposit is 5 minutes. Pay attention !\n\r",
       25, 100, 5},
      {"all the time remaining", "", 30, AccountOf("John Smith", 0), "30", " You have 30 minutes.", 0, 30, 30},
      {"a balance without a ceiling", "", 45, AccountOf("John Smith", 32760), "10",
       " Maximum deposit is 7 minutes. Pay attention !", 38, 32767, 7},
      {"the day's net minutes", "", 45, AccountOf("John Smith", 100, 32765), "5",
       " Maximum deposit is 2 minutes. Pay attention !", 43, 102, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Setup(c.config, Caller().TimeRemaining(c.time_remaining), c.account);
    OneAction("D", c.typed);
    EXPECT_NE(console.screen.find(c.shown), std::string::npos) << console.screen;
    EXPECT_EQ(I16At(LastUser(), 110), c.remaining_after);
    EXPECT_EQ(Record(1).Balance(), c.balance_after);
    EXPECT_EQ(Record(1).TodayNet(), c.today_net_after);
    EXPECT_EQ(Record(1).LastKind(), LastKindValue::KindDeposit);
  }
}

TEST_F(BankingRun, AWithdrawalNeverCarriesTheTimeRemainingPastSixteenBits) {
  Setup("", Caller().TimeRemaining(32760), AccountOf("John Smith", 100));
  Keys(1, "W\r");
  Keys(2, "10\r");
  Keys(3, "Q\r");
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(console.screen.find(" You can only Withdraw 7 minutes. Pay attention !"), std::string::npos);
  EXPECT_EQ(I16At(LastUser(), 110), 32767);
  EXPECT_EQ(Record(1).Balance(), 93);
}

TEST_F(BankingRun, RefusedAmountsChangeNothing) {
  struct Case {
    const char* menu_key;
    std::string typed;
    std::string shown;  // empty: no message
  };
  const Case cases[] = {
      {"D", "10000", ""},
      {"D", "abc", ""},
      {"D", "0", ""},
      {"D", "-5", "\n\n\r Deposits unavailable at this time. Are you trying to steal ?"},
      {"W", "-5", "\n\n\r Withdrawal unavailable at this time. Are you trying to steal ?"},
      // The amount is taken (a line end), then refused.
      {"D", "46", "\n\r\n\r You don't have that much time !"},
      {"W", "101", "\n\r\n\r You don't have that much time !"},
      {"B", "101", "\n\r\n\r You don't have that much time !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.menu_key) + " " + c.typed);
    Setup("", Caller().DownloadsToday(500), AccountOf("John Smith", 100));
    OneAction(c.menu_key, c.typed);
    EXPECT_EQ(Bank(), bank_before);
    EXPECT_EQ(LastUser(), caller_before);
    const std::string prompt = c.menu_key == std::string("B") ? "MINUTES ? " : "how many ? ";
    const std::string after_entry =
        console.screen.substr(console.screen.find(prompt + c.typed) + prompt.size() + c.typed.size());
    // The message, then the end of the aborted pass and the next pass's title.
    EXPECT_EQ(after_entry.substr(0, c.shown.size() + 5), c.shown + "\n\r\n\r ") << after_entry;
    EXPECT_EQ(StatusFigures(console.screen)[1], "45/100");
    std::filesystem::remove("BANK.LOG");
  }
}

TEST_F(BankingRun, AWithdrawalWhoseTimeRanOutIsNeitherBookedNorLogged) {
  Setup("", Caller(), AccountOf("John Smith", 100));
  Keys(1, "W\r");
  Keys(2, "5");  // and no Enter
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Record(1).Balance(), 100);
  EXPECT_EQ(Record(1).TodayNet(), 0);
  EXPECT_EQ(LastUser(), caller_before);
  EXPECT_EQ(Log().find("Withdrew"), std::string::npos) << Log();
  EXPECT_NE(Log().find("Inactivity Time Exceeded. (60 secs)."), std::string::npos) << Log();
}

TEST_F(BankingRun, ALostCarrierWhileTypingBooksWhatWasTyped) {
  remote = true;
  Setup("", Caller(), AccountOf("John Smith", 100));
  Keys(1, "W\r");
  Keys(2, "5");
  hang_up_at = 3;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Record(1).Balance(), 95);
  EXPECT_EQ(I16At(LastUser(), 110), 50);
  const std::string log = Log();
  EXPECT_NE(log.find("BNK  Withdrew 5 min. Time Remaining = 50, Balance = 95.\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("! 20 Dec 14:03:12 BNK  John Smith - Lost Carrier in HoraSafe v2.14.\r\n"), std::string::npos);
  EXPECT_EQ(line.initialised, 1);
  EXPECT_EQ(line.deinitialised, 1);
}

// Today's host's 460-byte record: 170 counts messages read (300 here) and
// the day's downloads are the 32-bit count at 210.
TEST_F(BankingRun, TheLongRecordsByteBankErasesItsRealDownloadCount) {
  struct Case {
    const char* what;
    std::int32_t downloads;
    std::string typed;
    std::string shown;
    std::int32_t after;
    std::string logged;
  };
  const Case cases[] = {
      {"123 Kbytes, 300 messages read", 123, "2", " Downloads of 123 Kbytes.", 97,
       "Daily Download amount of 123 Kbytes.\r\n= 20 Dec 14:03:11 BNK  Withdrew 2 min. Downloads = 97 Kb."},
      {"a count beyond 16 bits, shown and logged as far as they go", 100000, "5",
       " Downloads of 32767 Kbytes.  1 minute erases 13.09 Kbytes.\n\n\r 7639 minutes erases 32767 Kbytes.", 99935,
       "Daily Download amount of 32767 Kbytes.\r\n= 20 Dec 14:03:11 BNK  Withdrew 5 min. Downloads = 32767 Kb."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UserBytes record = LongCaller(460);
    record.DownloadsToday(300).I16(210, c.downloads & 0xFFFF).I16(212, c.downloads >> 16);
    Setup("", record, AccountOf("John Smith", 100));
    OneAction("B", c.typed);
    EXPECT_NE(console.screen.find(c.shown), std::string::npos) << console.screen;
    std::string last_user = LastUser();
    ASSERT_EQ(last_user.size(), 460u);
    EXPECT_EQ(I16At(last_user, 170), 300);  // never written
    EXPECT_EQ((I16At(last_user, 210) & 0xFFFF) | (I16At(last_user, 212) << 16), c.after);
    EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    // Nothing else of the record changed.
    std::string before = caller_before;
    for (std::size_t at : {210u, 211u, 212u, 213u}) last_user[at] = before[at] = 0;
    EXPECT_EQ(last_user, before);
  }
}

TEST_F(BankingRun, ALongRecordIsOfferedByteBankForItsDownloadsNotItsMessagesRead) {
  struct Case {
    int messages_read;  // at 170
    int downloads;      // at 210
    bool offered;
  };
  for (const Case& c : {Case{300, 0, false}, Case{0, 500, true}}) {
    SCOPED_TRACE(c.downloads);
    UserBytes record = LongCaller(460);
    record.DownloadsToday(c.messages_read).I16(210, c.downloads).I16(212, 0);
    Setup("", record, AccountOf("John Smith", 100));
    console.screen.clear();
    waiter.idles = 0;
    Keys(1, "Q\r");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(console.screen.find("B)yteBank") != std::string::npos, c.offered) << console.screen;
  }
}

// In today's host's record the colour bits at 138 stay clear; its video
// mode at 133 says how the caller's terminal shows colour.
TEST_F(BankingRun, TheLongRecordsVideoModeGivesTheCallerColour) {
  struct Case {
    std::size_t size;
    std::uint8_t mode;  // at 133
    bool ansi;
    bool avatar;
  };
  const Case cases[] = {{460, 0, false, false},
                        {460, 1, true, false},
                        {460, 2, false, true},
                        {460, 3, true, false},
                        {360, 1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " bytes, video mode " << int{c.mode});
    remote = true;
    UserBytes record = LongCaller(c.size);
    record.DownloadsToday(0).U8(133, c.mode);
    Setup("", record, AccountOf("John Smith", 100));
    line.sends.clear();
    waiter.idles = 0;
    Keys(1, "Q\r");
    EXPECT_EQ(Run(), 0);
    const std::string sent = line.sent();
    EXPECT_EQ(sent.find("\x1b[") != std::string::npos, c.ansi);
    EXPECT_EQ(sent.find("\x16\x01") != std::string::npos, c.avatar);
    EXPECT_NE(sent.find("Welcome back to the Time Bank"), std::string::npos);
  }
}

// Something else than the door's own ends escaping the run (here a guard of
// the waiting loop that throws) ends it with exit code 1, on standard error
// and in the log, and with nothing of the pass written.
TEST_F(BankingRun, AnUnexpectedFailureEndsTheRunWithItsLogLines) {
  Setup("", Caller(), AccountOf("John Smith", 100));
  const std::string bank = Bank();
  Keys(1, "D\r");
  At(2, [] { throw std::logic_error("a guard threw"); });
  Keys(3, "10\r");
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Bank(), bank);
  EXPECT_EQ(LastUser(), caller_before);
  const std::string log = Log();
  EXPECT_NE(log.find("BNK  unexpected failure: a guard threw.\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("BNK  HoraSafe Abnormal Termination.\r\n"), std::string::npos) << log;
}

TEST_F(BankingRun, ByteBankErasesDownloadsAtTheLineSpeed) {
  struct Case {
    std::size_t record_size;
    int baud;
    std::string typed;
    std::string shown;
    int downloads_after;
    int balance_after;
  };
  const Case cases[] = {
      {180, 2400, "10",
       " Downloads of 500 Kbytes.  1 minute erases 13.09 Kbytes.\n\n\r 39 minutes erases 500 Kbytes. Withdraw how many "
       "MINUTES ? 10",
       370, 90},
      {240, 2400, "50", " You only need 39 minutes !\n\r", 0, 61},
      {240, 0, "1", " 1 minute erases 78.55 Kbytes.", 422, 99},
      {180, 4800, "1", " 1 minute erases 16.44 Kbytes.", 484, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    Setup("", Caller().DownloadsToday(500).BaudRate(c.baud), AccountOf("John Smith", 100));
    if (c.record_size > 180) {
      UserBytes longer(c.record_size);
      longer.Name("John Smith").TimeRemaining(45).TimeOnToday(0).Options(0).Video(0).Privilege(2).BaudRate(c.baud);
      longer.DownloadsToday(500).ScreenHeight(24).I16(210, 500);
      WriteCaller(longer);
      caller_before = LastUser();
    }
    OneAction("B", c.typed);
    EXPECT_NE(console.screen.find(c.shown), std::string::npos) << console.screen;
    const std::string last_user = LastUser();
    ASSERT_EQ(last_user.size(), c.record_size);
    EXPECT_EQ(I16At(last_user, 170), c.downloads_after);
    EXPECT_EQ(I16At(last_user, 110), 45);  // the time remaining does not change
    if (c.record_size > 180) {
      EXPECT_EQ(I16At(last_user, 210), c.downloads_after);  // the longer record's copy
    }
    EXPECT_EQ(Record(1).Balance(), c.balance_after);
    EXPECT_EQ(Record(1).TodayNet(), 0);
    EXPECT_EQ(Record(1).LastKind(), LastKindValue::KindByteBank);
    EXPECT_NE(
        Log().find("+ 20 Dec 14:03:11 BNK  User had a Daily Download amount of 500 Kbytes.\r\n= 20 Dec 14:03:11 "
                   "BNK  Withdrew " +
                   std::to_string(100 - c.balance_after) + " min. Downloads = " + std::to_string(c.downloads_after) +
                   " Kb. Balance = " + std::to_string(c.balance_after) + ".\r\n"),
        std::string::npos)
        << Log();
    std::filesystem::remove("BANK.LOG");
  }
}

}  // namespace
}  // namespace horasafe

namespace horasafe {
namespace {

TEST_F(SessionRun, MenuKeysWithAndWithoutHotKeys) {
  struct Case {
    const char* what;
    std::uint8_t options;
    std::vector<std::string> keys;
    std::string after_menu;  // the screen from the first menu's "? " to the next line end
  };
  const Case cases[] = {
      // Backspace instead of Enter cancels the choice; nothing else is shown.
      {"hot keys off, cancelled", 0, {"D\b", "Q\r"}, "D\b \bQ\n\r"},
      {"hot keys off, lower case", 0, {"d\r", "x\r", "Q\r"}, "d\n\r"},
      {"hot keys on", 1, {"D", "x\r", "Q"}, "D\n\r"},
      {"Enter alone", 0, {"\r"}, "\r\n\r"},
      {"a key not on the menu", 0, {"W", "Q\r"}, "Q\n\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console.screen.clear();
    waiter.idles = 0;
    Config("");
    WriteCaller(Caller().Options(c.options));
    for (std::size_t i = 0; i < c.keys.size(); ++i) Keys(static_cast<int>(i) + 1, c.keys[i]);
    EXPECT_EQ(Run(), 0);
    const std::size_t menu = console.screen.find(" Q)uit ? ") + 9;
    EXPECT_EQ(console.screen.substr(menu, c.after_menu.size()), c.after_menu);
  }
}

class HelpRun : public SessionRun {
 protected:
  void SetUp() override {
    std::string text;
    for (int i = 1; i <= 50; ++i) text += "line " + std::to_string(i) + "\r\n";
    dir.Write("HELP.TXT", text);
    Config("HELP_FILE HELP.TXT\r\n");
    WriteCaller(Caller().ScreenHeight(24));
  }
  // The lines shown right before each More prompt.
  std::vector<std::string> LinesBeforeMore() const {
    std::vector<std::string> lines;
    for (std::size_t at = console.screen.find(kMore); at != std::string::npos;
         at = console.screen.find(kMore, at + 1)) {
      const std::size_t end = console.screen.rfind("\n\r", at);
      const std::size_t begin = console.screen.rfind("\n\r", end - 1) + 2;
      lines.push_back(console.screen.substr(begin, end - begin));
    }
    return lines;
  }
  static constexpr const char* kMore = "\n More [Y,n,=] ? ";
};

TEST_F(HelpRun, AHelpFileOnA24LineScreenPausesAfterEvery22Lines) {
  Keys(1, "H\r");
  Keys(2, "Y");
  Keys(3, "\r");  // Enter goes on like Y
  Keys(4, "x");   // at "Press ENTER to continue."
  Keys(5, "Q\r");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(LinesBeforeMore(), (std::vector<std::string>{"line 22", "line 44"}));
  EXPECT_NE(console.screen.find("line 22\n\r" + std::string(kMore) + "Y\n\n\rline 23\n\r"), std::string::npos);
  EXPECT_NE(console.screen.find("line 50\n\r\n Press ENTER to continue. "), std::string::npos);
  EXPECT_NE(Log().find("+ 20 Dec 14:03:10 BNK  John Smith - is displaying the HELP file.\r\n"), std::string::npos);
  // The help text writes nothing back.
  EXPECT_EQ(Bank().size(), 64u);
  EXPECT_NE(Log().find(" - Leaves the HoraSafe v2.14."), std::string::npos);
}

TEST_F(HelpRun, TheMorePromptStopsGoesNonStopOrTimesOut) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> keys;
    std::vector<std::string> before_more;
    bool press_enter_shown;
  };
  const Case cases[] = {
      {"N ends the listing", {{1, "H\r"}, {2, "n"}, {3, "Q\r"}}, {"line 22"}, false},
      // A key typed while the lines run stops them at once.
      {"= goes on without stopping until a key",
       {{1, "H\r"}, {2, "=x"}, {3, "Y"}, {4, "Y"}, {5, "x"}, {6, "Q\r"}},
       {"line 22", "line 23", "line 45"},
       true},
      {"= to the end", {{1, "H\r"}, {2, "="}, {3, "x"}, {4, "Q\r"}}, {"line 22"}, true},
      // An idle caller at the More prompt only ends the listing.
      {"an idle caller", {{1, "H\r"}, {70, "Q\r"}}, {"line 22"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console.screen.clear();
    waiter.idles = 0;
    for (const auto& [second, text] : c.keys) Keys(second, text);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(LinesBeforeMore(), c.before_more);
    EXPECT_EQ(console.screen.find(" Press ENTER to continue. ") != std::string::npos, c.press_enter_shown);
    EXPECT_NE(Log().find(" - Leaves the HoraSafe v2.14."), std::string::npos) << Log();
    std::filesystem::remove("BANK.LOG");
  }
}

TEST_F(HelpRun, AHelpFileThatHasGoneDoesNotEndTheCall) {
  At(1, [this] { std::filesystem::remove(dir.path() / "HELP.TXT"); });
  Keys(1, "H\r");
  Keys(2, "x");
  Keys(3, "Q\r");
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(console.screen.find("H\n\n\r\n Press ENTER to continue. "), std::string::npos) << console.screen;
  EXPECT_NE(Log().find(" - Leaves the HoraSafe v2.14."), std::string::npos);
}

TEST_F(SessionRun, ARemoteCallerGetsColourAsTheRecordAsks) {
  struct Case {
    const char* what;
    std::uint8_t video;
    bool avatar_codes;
    bool ansi_codes;
  };
  const Case cases[] = {
      {"AVATAR", 4, true, false},
      {"ANSI", 32, false, true},
      {"neither", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    remote = true;
    line.sends.clear();
    console.screen.clear();
    waiter.idles = 0;
    Config("");
    WriteCaller(Caller().Video(c.video));
    Keys(1, "Q\r");
    EXPECT_EQ(Run(), 0);
    const std::string sent = line.sent();
    EXPECT_EQ(sent.find("\x16\x01") != std::string::npos, c.avatar_codes);
    EXPECT_EQ(sent.find('\x1b') != std::string::npos, c.ansi_codes);
    // The local screen keeps the colour as ANSI.
    EXPECT_EQ(console.screen.find("\x1b[0;0;36;40m") != std::string::npos, c.video != 0);
    EXPECT_NE(sent.find(" Minutes Remain."), std::string::npos);
  }
}

TEST_F(SessionRun, ACallerWhoHangsUpAtTheMenu) {
  remote = true;
  Config("");
  WriteCaller(Caller());
  dir.Write("Horasafe.Dat", BankFileOf({AccountOf("John Smith", 30)}));
  hang_up_at = 2;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Log().substr(Log().find("! 20 Dec")),
            "! 20 Dec 14:03:11 BNK  John Smith - Lost Carrier in HoraSafe v2.14.\r\n"
            "+ 20 Dec 14:03:11 BNK  OnToday = 0, Remains = 45, Online = 0, Balance = 30.\r\n"
            "\r\n");
  EXPECT_EQ(line.deinitialised, 1);
  EXPECT_EQ(I16At(LastUser(), 110), 45);
}

TEST_F(SessionRun, NewAccountsAndTheAccountLimit) {
  struct Case {
    const char* what;
    std::string config;
    std::string bank;
    std::string shown;
    std::string logged;
  };
  const Case cases[] = {
      {"free minutes for a new account", "NEWACCOUNT 20\r\n", "",
       " Opening a new account. 20 FREE minutes.\n\n\r Welcome to the Time Bank `John Smith'.\n\n\r 45 Minutes "
       "Remain.  20 Minutes on Account.",
       "BNK  Creating a New Bank Account? Balance = 20.\r\n"},
      {"a negative gift gives a balance of 0", "NEWACCOUNT -5\r\n", "",
       " Opening a new account. -5 FREE minutes.\n\n\r Welcome to the Time Bank `John Smith'.\n\n\r 45 Minutes "
       "Remain.  0 Minutes on Account.",
       "BNK  Creating a New Bank Account?\r\n"},
      {"minutes above the account limit are lost", "NORMAL 0 100\r\n", BankFileOf({AccountOf("John Smith", 150)}),
       " 45 Minutes Remain.  100 Minutes on Account. ( Maximum 100 Min.)\n\n\r W)ithdraw, Q)uit ? ",
       "OnToday = 0, Remains = 45, Online = 0, Balance = 100.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console.screen.clear();
    waiter.idles = 0;
    std::filesystem::remove("Horasafe.Dat");
    if (!c.bank.empty()) dir.Write("Horasafe.Dat", c.bank);
    Config(c.config);
    WriteCaller(Caller());
    Keys(1, "Q\r");
    EXPECT_EQ(Run(), 0);
    EXPECT_NE(console.screen.find(c.shown), std::string::npos) << console.screen;
    EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
    std::filesystem::remove("BANK.LOG");
  }
}

TEST_F(SessionRun, DepositOnlyHours) {
  Config("DEPOSIT_ONLY 14:00 15:00\r\n");
  WriteCaller(Caller());
  dir.Write("Horasafe.Dat", BankFileOf({AccountOf("John Smith", 30)}));
  Keys(1, "W");  // not offered, so not taken
  Keys(2, "Q\r");
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(console.screen.find(" No withdrawals are allowed between 14:00 Hrs. and 15:00 Hrs.\n\n\r 45 Minutes "
                                "Remain.  30 Minutes on Account.\n\n\r D)eposit, Q)uit ? Q"),
            std::string::npos)
      << console.screen;
  EXPECT_NE(Log().find("+ 20 Dec 14:03:09 BNK  Deposit Only between 14:00 Hrs. and 15:00 Hrs.\r\n"), std::string::npos);
}

}  // namespace
}  // namespace horasafe
