#include "zivara/transactions.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/file_stamp.hpp"
#include "tests/support/lock_holder.hpp"
#include "tests/support/unreadable_file.hpp"
#include "tests/support/vedira_fixtures.hpp"
#include "util/date_arith.hpp"
#include "util/program_exit.hpp"
#include "util/text.hpp"
#include "zivara/zivara_options.hpp"

namespace horasafe::zivara {
namespace {

using horasafe::testing::FakeClock;
using horasafe::testing::ScratchDir;
using namespace horasafe::zivara::testing;

// Held as a std::string because the texts below join it to literals with +. Strings at namespace
// scope are built in the order written, so this one has to stay above the lines that use it.
const std::string kStampText = kStamp;
const std::string kStart = "+ " + kStampText + " BANK MANAGER v2.14\xE1   --  Starting.\r\n";
const std::string kFinish = "+ " + kStampText + " BANK MANAGER v2.14\xE1   --  Finished.\r\n";
// Takes the place of kFinish, not a line before it: a pass without any transaction shows kStart
// and then this.
const std::string kNothing = "! " + kStampText + " BANK MANAGER  Nothing to Report.\r\n";
// Starts the log lines that carry a plus sign. Log lines about a holder not found begin with an
// exclamation mark and are spelled out in the tests.
const std::string kLogHead = "+ " + kStampText + " BNK  ";

// A run over a user file and a bank data file in a scratch folder.
class VediraRun : public ::testing::Test {
 protected:
  // Sets the starting state of both files together, so a loop calls it again for each case. It
  // leaves the log, the ignore list and the MAX folder alone; cases that depend on those remove
  // them first.
  void Files(const std::vector<User>& users, const std::vector<Account>& accounts) {
    dir.Write("USER.BBS", UserFile(users));
    dir.Write("HORASAFE.DAT", BankFile(accounts));
  }
  // The extra switches go behind the two file switches. The lock wait can be shortened so that the
  // test with a bank data file in use does not sit through the usual wait.
  RunResult Run(std::vector<std::string> more = {}, std::chrono::milliseconds lock_wait = kBankLockWait) {
    // The / binds tighter than the +, so the folder and the file name are joined first and the
    // switch letters are put in front of the full path.
    std::vector<std::string> args = {"/B" + dir / "HORASAFE.DAT", "/U" + dir / "USER.BBS"};
    args.insert(args.end(), more.begin(), more.end());
    return RunInProcess(args, lock_wait);
  }
  std::string LogSwitch() const { return "/L" + dir / "MAX.LOG"; }
  std::string Log() const { return dir.Read("MAX.LOG"); }
  // Cuts record n out of the file as it is on disk now, counting from 0: with 180 bytes, n = 1
  // gives bytes 180 to 359. A start beyond the end of the file makes substr throw, which fails the
  // test.
  std::string UserRecordAt(std::size_t n, std::size_t size = 180) const {
    return dir.Read("USER.BBS").substr(n * size, size);
  }
  // Records of the bank data file are 64 bytes and record 0 is the file's own head, so the first
  // account given to Files is Account(1), bytes 64 to 127. Inside the fixture this method hides
  // the type of the same name, which then has to be written with its namespace.
  std::string Account(std::size_t n) const { return dir.Read("HORASAFE.DAT").substr(n * 64, 64); }
  // The not-found reports give the path in this form, while the report of a user file that cannot
  // be opened shows the path as it was passed; the two expectations are not interchangeable.
  std::string UserFileInReports() const { return ProperCase(dir / "USER.BBS"); }
  // Follows directly on the unfinished line that names the transaction, hence the carriage return
  // at its start. It ends in \n\r, the reverse of the other lines, and the comparison is exact, so
  // the order matters.
  std::string NotFound(const std::string& name) const {
    return "\a\r! " + kStampText + " Can't find `" + name + "' in `" + UserFileInReports() + "'.\n\r";
  }

  // Each test gets a new fixture object and with it a new folder, but all cases of a loop inside
  // one test share it.
  ScratchDir dir;
};

// Built from the iterators, so zero bytes inside a record are kept and the text can be compared
// whole with what was read from a file.
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Every case books one account of John Doe and checks both files, the screen and the log. A
// withdrawal of 30 from 50 leaves 20; from 10 it leaves 0, and with the $ switch the 20 minutes
// that could not be taken go back to the balance, 100 + 20 = 120. With @ the time on today stays
// as it was, yet the refund is still worked out from it.
TEST_F(VediraRun, OneTransactionOfAFoundHolder) {
  struct Case {
    const char* what;
    int time_on;
    // Negative for minutes withdrawn, positive for minutes deposited; the account must hold 0 here
    // after the run.
    int net;
    std::vector<std::string> options;
    int want_time_on;
    int want_balance;  // from 100
    // Only what comes between kStart and kFinish; the loop adds those two.
    std::string screen;
    std::string log;
  };
  // Ends without a comma or line end, because the text that follows differs: the new time on
  // today, or the note that withdrawals are ignored.
  const std::string withdrew = "= Found `John Doe' who withdrew 30 mins.";
  const std::string deposited = "= Found `John Doe' who deposited 15 mins.";
  const Case cases[] = {
      {"withdrawal",
       50,
       -30,
       {},
       20,
       100,
       withdrew + ", TimeToday 20 mins.\r\n",
       kLogHead + "John Doe, Who Withdrew 30 mins. TimeToday 20.\r\n"},
      {"withdrawal beyond the time on today",
       10,
       -30,
       {},
       0,
       100,
       withdrew + ", TimeToday 0 mins.\r\n",
       kLogHead + "John Doe, Who Withdrew 30 mins. TimeToday 0.\r\n"},
      {"refund of the minutes beyond",
       10,
       -30,
       {"$"},
       0,
       120,
       withdrew + ", TimeToday 0 mins.\r\n= NOTE:  Time OnToday was 10 mins. Refunding 20 mins. to Account.\r\n",
       kLogHead + "John Doe, Who Withdrew 30 mins. TimeToday 0.\r\n" + kLogHead +
           "NOTE: Time OnToday was 10 mins. Refunding 20 mins.\r\n"},
      {"withdrawal of exactly the time on today",
       30,
       -30,
       {"$"},
       0,
       100,
       withdrew + ", TimeToday 0 mins.\r\n",
       kLogHead + "John Doe, Who Withdrew 30 mins. TimeToday 0.\r\n"},
      {"deposit",
       40,
       15,
       {},
       55,
       100,
       deposited + ", TimeToday 55 mins.\r\n",
       kLogHead + "John Doe, Who Deposited 15 mins. TimeToday 55.\r\n"},
      {"deposit with all withdrawals ignored",
       40,
       15,
       {"@"},
       55,
       100,
       deposited + ", TimeToday 55 mins. All Withdrawals Ignored.\r\n",
       kLogHead + "John Doe, Who Deposited 15 mins. TimeToday 55.\r\n"},
      {"withdrawal with all withdrawals ignored",
       50,
       -30,
       {"@"},
       50,
       100,
       withdrew + " All Withdrawals Ignored.\r\n",
       ""},
      {"ignored withdrawal with a refund",
       10,
       -30,
       {"@", "$"},
       10,
       120,
       withdrew + " All Withdrawals Ignored.\r\n= NOTE:  Time OnToday only 10 mins. Refunding 20 mins. to Account.\r\n",
       kLogHead + "John Doe, Who Withdrew 30 mins. TimeToday 10.\r\n" + kLogHead +
           "NOTE: Time OnToday only 10 mins. Refunding 20 mins.\r\n"},
      // Sums that do not fit 16 bits stop at 32767 instead of turning negative.
      {"deposit beyond 32767 minutes",
       32700,
       100,
       {},
       32767,
       100,
       "= Found `John Doe' who deposited 100 mins., TimeToday 32767 mins.\r\n",
       kLogHead + "John Doe, Who Deposited 100 mins. TimeToday 32767.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The Sysop in front has a time of its own, 7, so a write to the wrong record would show in
    // record 0.
    Files({{"Sysop", "", 7}, {"John Doe", "", c.time_on}}, {{"John Doe", 100, c.net}});
    // The log is appended to, so lines of the case before would otherwise stand in front of this
    // case's lines.
    std::remove((dir / "MAX.LOG").c_str());
    std::vector<std::string> options = c.options;
    options.push_back(LogSwitch());
    const RunResult r = Run(options);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.screen, kStart + c.screen + kFinish);
    // The whole record comes back: every byte but TimeOnToday as it was.
    EXPECT_EQ(UserRecordAt(1), Str(UserBytes({"John Doe", "", c.want_time_on})));
    EXPECT_EQ(UserRecordAt(0), Str(UserBytes({"Sysop", "", 7})));
    // The net minutes are 0 in every case, also when the withdrawal was ignored: a transaction
    // that was handled must not come up again in the next run.
    EXPECT_EQ(Account(1), Str(BankBytes({"John Doe", c.want_balance, 0})));
    // The log is opened for a found holder even when no line is due.
    EXPECT_TRUE(dir.Exists("MAX.LOG"));
    EXPECT_EQ(Log(), c.log);
  }
}

// A name with an escape sequence (from the bank data file and the user file)
// reaches the screen and the log with each control character as '?'; the
// holder is still found by the name's bytes, which stay as they are.
TEST_F(VediraRun, ControlCharactersInANameAreShownAndLoggedAsQuestionMarks) {
  const std::string ann = "Ann\x1b[2J";
  // Bob has no user record, so his name also passes through the not-found report on the screen and
  // in the log. Each control byte gives one question mark, here the first and the last of the
  // sequence.
  const std::string bob = "Bob\x1b]0;x\x07";
  Files({{"Sysop"}, {ann, "", 40}}, {{ann, 100, 15}, {bob, 100, -30}});
  const RunResult r = Run({LogSwitch()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.screen, kStart + "= Found `Ann?[2J' who deposited 15 mins., TimeToday 55 mins.\r\n" +
                          "= Found `Bob?]0;x?' who withdrew 30 mins." + NotFound("Bob?]0;x?") + kFinish);
  EXPECT_EQ(Log(), kLogHead + "Ann?[2J, Who Deposited 15 mins. TimeToday 55.\r\n! " + kStampText +
                       " BNK  Can't find `Bob?]0;x?' in `" + UserFileInReports() + "'. (Time -30).\r\n");
  EXPECT_EQ(UserRecordAt(1), Str(UserBytes({ann, "", 55})));
  EXPECT_EQ(Account(1), Str(BankBytes({ann, 100, 0})));
  EXPECT_EQ(Account(2), Str(BankBytes({bob, 100, 0})));
}

// The balance is a signed 16-bit number: 32760 + 200 = 32960 does not fit, so it ends at 32767.
// The note on the screen names the 200 minutes of the refund.
TEST_F(VediraRun, RefundThatWouldPassTheLimitStopsAt32767) {
  Files({{"Sysop"}, {"John Doe", "", 0}}, {{"John Doe", 32760, -200}});
  const RunResult r = Run({"$"});
  EXPECT_EQ(r.screen, kStart +
                          "= Found `John Doe' who withdrew 200 mins., TimeToday 0 mins.\r\n"
                          "= NOTE:  Time OnToday was 0 mins. Refunding 200 mins. to Account.\r\n" +
                          kFinish);
  EXPECT_EQ(Account(1), Str(BankBytes({"John Doe", 32767, 0})));
}

TEST_F(VediraRun, HolderNotFound) {
  // The second account differs from the user record only in letter case and is still not found:
  // names are compared with case.
  Files({{"Sysop"}, {"John Doe", "", 50}}, {{"Nobody", 100, -30}, {"john doe", 100, 15}});
  // A line already in the log has to survive, which shows that the run adds to the file and does
  // not start it anew.
  dir.Write("MAX.LOG", "old line\r\n");
  const std::string users_before = dir.Read("USER.BBS");
  const RunResult r = Run({LogSwitch()});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.screen, kStart + "= Found `Nobody' who withdrew 30 mins." + NotFound("Nobody") +
                          "= Found `john doe' who deposited 15 mins." + NotFound("john doe") + kFinish);
  EXPECT_EQ(Log(), "old line\r\n! " + kStampText + " BNK  Can't find `Nobody' in `" + UserFileInReports() +
                       "'. (Time -30).\r\n! " + kStampText + " BNK  Can't find `john doe' in `" + UserFileInReports() +
                       "'. (Time +15).\r\n");
  EXPECT_EQ(dir.Read("USER.BBS"), users_before);
  // The transaction is dropped: cleared, nothing credited.
  EXPECT_EQ(Account(1), Str(BankBytes({"Nobody", 100, 0})));
  EXPECT_EQ(Account(2), Str(BankBytes({"john doe", 100, 0})));
}

// A holder in a record cut short would not be found and the day's minutes
// dropped: a user file that is no whole number of records stops the run.
TEST_F(VediraRun, AUserFileCutInsideALaterRecordStopsTheRunAndChangesNothing) {
  Files({{"Sysop"}, {"Ann", "", 5}}, {{"John Doe", 0, 15}});
  // The last record lacks 10 of its 180 bytes. Its name and its time field at byte 162 are there,
  // so only the length gives it away: 360 + 170 = 530 is no multiple of 180.
  dir.Write("USER.BBS", UserFile({{"Sysop"}, {"Ann", "", 5}}) + Str(UserBytes({"John Doe", "", 50})).substr(0, 170));
  const std::string users = dir.Read("USER.BBS");
  const std::string bank = dir.Read("HORASAFE.DAT");
  const RunResult r = Run();
  EXPECT_EQ(r.code, 1);
  // No finishing line follows: the run ends at the error, before any account is looked at.
  EXPECT_EQ(r.screen, kStart + "! " + kStampText + " Error........\r\n");
  EXPECT_EQ(dir.Read("USER.BBS"), users);
  EXPECT_EQ(dir.Read("HORASAFE.DAT"), bank);
}

// The first account withdraws 30 with 5 minutes on today, so 25 are refunded, 100 + 25 = 125,
// while the time in the record stays 5. The second account's deposit of 20 is cleared without
// being credited anywhere, and its balance stays 100.
TEST_F(VediraRun, TheFirstUserRecordIsTheSysopsAndIsNeverChanged) {
  Files({{"Sysop", "", 5}, {"John Doe", "", 50}}, {{"Sysop", 100, -30}, {"Sysop", 100, 20}});
  const RunResult r = Run({"$", LogSwitch()});
  EXPECT_EQ(r.screen, kStart +
                          "= Found `Sysop' who withdrew 30 mins. SYSOP Record ignored.\r\n"
                          "= NOTE:  Time OnToday only 5 mins. Refunding 25 mins. to Account.\r\n"
                          "= Found `Sysop' who deposited 20 mins. SYSOP Record ignored.\r\n" +
                          kFinish);
  EXPECT_EQ(UserRecordAt(0), Str(UserBytes({"Sysop", "", 5})));
  EXPECT_EQ(Account(1), Str(BankBytes({"Sysop", 125, 0})));
  EXPECT_EQ(Account(2), Str(BankBytes({"Sysop", 100, 0})));
  // A log was asked for, but the Sysop's transactions are not logged, so the file is not even
  // created.
  EXPECT_FALSE(dir.Exists("MAX.LOG"));
}

TEST_F(VediraRun, HolderFoundByAliasAndEveryAccountSeesTheRecordAsItIsNow) {
  // Two accounts of one caller, one under the name and one under the alias:
  // the second applies to what the first left.
  Files({{"Sysop"}, {"Ann"}, {"Johann Dorfmann", "Jody", 50}}, {{"Jody", 0, -10}, {"Johann Dorfmann", 0, -15}});
  const RunResult r = Run();
  // The time goes from 50 to 40 and then to 25. Had the second account worked on a copy of the
  // record taken before the first was booked, the result would be 50 - 15 = 35.
  EXPECT_EQ(r.screen, kStart +
                          "= Found `Jody' who withdrew 10 mins., TimeToday 40 mins.\r\n"
                          "= Found `Johann Dorfmann' who withdrew 15 mins., TimeToday 25 mins.\r\n" +
                          kFinish);
  EXPECT_EQ(UserRecordAt(2), Str(UserBytes({"Johann Dorfmann", "Jody", 25})));
}

// A caller on line on a node: the host writes the caller's record over the
// user file at logoff, so that holder's accounts are reported and left with
// their minutes of the day, and the others are booked. Booking the kept ones
// once the callers have gone ends where a run with nobody on line ends.
TEST_F(VediraRun, AccountsOfCallersOnLineAreKeptForTheNextRun) {
  struct OnLine {
    std::string active;
    std::string last_user;
    User caller;
  };
  struct Case {
    const char* what;
    std::vector<OnLine> online;
    std::vector<std::string> options;
    std::string screen;
    std::string log;
    int john_time_on;
    int mary_time_on;
    std::vector<int> today_nets;
  };
  const OnLine john = {"ACTIVE02.BBS", "LASTUS02.BBS", {"John Doe", "", 50}};
  const OnLine mary = {"active0a.bbs", "Lastus0A.Bbs", {"Mary Major", "Maz", 10}};
  const OnLine newcomer = {"Active00.Bbs", "LASTUSER.BBS", {"New Caller"}};
  const std::string john_kept =
      "= Found `John Doe' who withdrew 30 mins., online on node 02, kept for the next run.\r\n";
  const std::string maz_kept = "= Found `Maz' who deposited 25 mins., online on node 0A, kept for the next run.\r\n";
  const std::string newcomer_kept =
      "= Found `New Caller' who deposited 7 mins., online on node 00, kept for the next run.\r\n";
  const std::string newcomer_not_found = "= Found `New Caller' who deposited 7 mins." + NotFound("New Caller");
  const std::string newcomer_not_found_log =
      "! " + kStampText + " BNK  Can't find `New Caller' in `" + UserFileInReports() + "'. (Time +7).\r\n";
  // The log names the ACTIVE file as it stands in the host's folder, and
  // since when.
  const auto kept_log = [&](const std::string& name, const std::string& node, const std::string& file) {
    return kLogHead + name + ", online on node " + node + " (`" + dir / ("MAX/" + file) +
           "' of 15 Jun 23:54), kept for the next run.\r\n";
  };
  const Case cases[] = {
      {"a withdrawal on node 02",
       {john},
       {},
       john_kept + "= Found `Maz' who deposited 25 mins., TimeToday 35 mins.\r\n" + newcomer_not_found,
       kept_log("John Doe", "02", "ACTIVE02.BBS") + kLogHead + "Maz, Who Deposited 25 mins. TimeToday 35.\r\n" +
           newcomer_not_found_log,
       50,
       35,
       {-30, 0, 0}},
      {"a deposit under the alias on node 0A, with refunds",
       {mary},
       {"$"},
       "= Found `John Doe' who withdrew 30 mins., TimeToday 20 mins.\r\n" + maz_kept + newcomer_not_found,
       kLogHead + "John Doe, Who Withdrew 30 mins. TimeToday 20.\r\n" + kept_log("Maz", "0A", "active0a.bbs") +
           newcomer_not_found_log,
       20,
       10,
       {0, 25, 0}},
      {"a new caller on node 00, not in the user file yet, with withdrawals ignored",
       {newcomer},
       {"@"},
       "= Found `John Doe' who withdrew 30 mins. All Withdrawals Ignored.\r\n"
       "= Found `Maz' who deposited 25 mins., TimeToday 35 mins. All Withdrawals Ignored.\r\n" +
           newcomer_kept,
       kLogHead + "Maz, Who Deposited 25 mins. TimeToday 35.\r\n" + kept_log("New Caller", "00", "Active00.Bbs"),
       50,
       35,
       {0, 0, 7}},
      {"everyone on line, with an ignored withdrawal refunded",
       {john, mary, newcomer},
       {"@", "$"},
       john_kept + maz_kept + newcomer_kept,
       kept_log("John Doe", "02", "ACTIVE02.BBS") + kept_log("Maz", "0A", "active0a.bbs") +
           kept_log("New Caller", "00", "Active00.Bbs"),
       50,
       10,
       {-30, 25, 7}},
  };
  const std::vector<User> users = {{"Sysop"}, {"John Doe", "", 50}, {"Mary Major", "Maz", 10}};
  const std::vector<::horasafe::zivara::testing::Account> accounts = {
      {"John Doe", 100, -30}, {"Maz", 100, 25}, {"New Caller", 100, 7}};
  const std::string host = "/A" + dir / "MAX";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> options = c.options;
    options.push_back(host);
    std::filesystem::remove_all(dir.path() / "MAX");
    dir.Write("MAX/README", "");
    Files(users, accounts);
    ASSERT_EQ(Run(options).code, 0);
    const std::string users_nobody_on_line = dir.Read("USER.BBS");
    const std::string bank_nobody_on_line = dir.Read("HORASAFE.DAT");

    Files(users, accounts);
    for (const OnLine& caller : c.online) {
      dir.Write("MAX/" + caller.active, "");
      ASSERT_TRUE(horasafe::testing::StampLocal(dir / ("MAX/" + caller.active), 23, 54, 2));
      dir.Write("MAX/" + caller.last_user, UserBytes(caller.caller));
    }
    std::filesystem::remove(dir / "MAX.LOG");
    options.push_back(LogSwitch());
    const RunResult r = Run(options);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.screen, kStart + c.screen + kFinish);
    EXPECT_EQ(Log(), c.log);
    EXPECT_EQ(UserRecordAt(1), Str(UserBytes({"John Doe", "", c.john_time_on})));
    EXPECT_EQ(UserRecordAt(2), Str(UserBytes({"Mary Major", "Maz", c.mary_time_on})));
    for (std::size_t i = 0; i < accounts.size(); ++i) {
      EXPECT_EQ(Account(i + 1), Str(BankBytes({accounts[i].name, 100, c.today_nets[i]}))) << accounts[i].name;
    }

    // The callers have gone: the accounts kept are booked now.
    for (const OnLine& caller : c.online) std::filesystem::remove(dir / ("MAX/" + caller.active));
    EXPECT_EQ(Run(options).code, 0);
    EXPECT_EQ(dir.Read("USER.BBS"), users_nobody_on_line);
    EXPECT_EQ(dir.Read("HORASAFE.DAT"), bank_nobody_on_line);
  }
}

// A node with a caller on line whose last-user file cannot be read: that
// caller cannot be told from the others, so nobody is booked.
TEST_F(VediraRun, ACallerOnLineWhoCannotBeNamedStopsTheRunAndChangesNothing) {
  Files({{"Sysop"}, {"John Doe", "", 50}}, {{"John Doe", 5, -30}});
  // The node is marked active but its last-user file is not written.
  dir.Write("MAX/ACTIVE02.BBS", "");
  const std::string users = dir.Read("USER.BBS");
  const std::string bank = dir.Read("HORASAFE.DAT");
  const std::string text =
      " Can't read `" + dir / "MAX" + "/LASTUS02.BBS' of the caller online on node 02, nothing booked.";
  const RunResult r = Run({"/A" + dir / "MAX", LogSwitch()});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.screen, kStart + "\a! " + kStampText + text + "\r\n");
  EXPECT_EQ(Log(), "! " + kStampText + " BNK " + text + "\r\n");
  EXPECT_EQ(dir.Read("USER.BBS"), users);
  EXPECT_EQ(dir.Read("HORASAFE.DAT"), bank);
}

// A caller logging in (the node's IPC file without its ACTIVE file) is not
// known by name yet, and the host may hold any caller's record: nobody is
// booked and no account changes, not even one of a day the host has closed.
// The run ends as a normal one that reported something. Once the caller is
// known (or gone), the next run books.
TEST_F(VediraRun, WhileACallerIsLoggingInNobodyIsBooked) {
  const std::vector<User> users = {
      {.name = "Sysop", .size_units = 23, .size = 460},
      {.name = "John Doe", .time_on = 50, .size_units = 23, .size = 460},
      {.name = "Jane Roe", .size_units = 23, .size = 460, .last_call = PackedDate(6, 1, 2027)}};
  const std::vector<::horasafe::zivara::testing::Account> accounts = {
      {"John Doe", 100, -30}, {"Nobody", 100, 5}, {"Jane Roe", 100, 9, "05 Jan 27 23:57:00"}};
  Files(users, accounts);
  dir.Write("MAX/ipc/ipc03.bbs", "");
  ASSERT_TRUE(horasafe::testing::StampLocal(dir / "MAX/ipc/ipc03.bbs", 23, 54));
  const std::string users_before = dir.Read("USER.BBS");
  const std::string bank_before = dir.Read("HORASAFE.DAT");
  const std::string text = " A caller is logging in on node 03 (`" + dir / "MAX/ipc/ipc03.bbs" +
                           "' of 15 Jun 23:54), nothing booked: the minutes wait for the next run.";
  const std::string size_note = "+ " + kStampText + " NOTE: User Record size = 460 bytes.\r\n";
  const RunResult r = Run({"/A" + dir / "MAX", LogSwitch(), "$"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.screen, kStart + size_note + "\a! " + kStampText + text + "\r\n" + kFinish);
  EXPECT_EQ(Log(), "! " + kStampText + " BNK " + text + "\r\n");
  EXPECT_EQ(dir.Read("USER.BBS"), users_before);
  EXPECT_EQ(dir.Read("HORASAFE.DAT"), bank_before);

  std::filesystem::remove(dir / "MAX/ipc/ipc03.bbs");
  const RunResult next = Run({"/A" + dir / "MAX", "$"});
  EXPECT_EQ(next.code, 0);
  EXPECT_EQ(next.screen, kStart + size_note + "= Found `John Doe' who withdrew 30 mins., TimeToday 20 mins.\r\n" +
                             "= Found `Nobody' who deposited 5 mins." + NotFound("Nobody") +
                             "= Found `Jane Roe' who deposited 9 mins., made on 5 Jan 2027, but the host has begun 6 "
                             "Jan 2027: not booked.\r\n" +
                             kFinish);
  EXPECT_EQ(I16At(UserRecordAt(1, 460), 162), 20);
}

// The host has begun a new day for the holder (the record's date of the
// last call, at 192 in the host's longer record, is a later day than the
// account's last visit): the minutes belong to a closed day. They are
// cleared, never booked into the new day, and never refunded, since the
// closed day's time online is no longer known.
class NewDayRun : public VediraRun {
 protected:
  // A run over the sysop's record and John Doe's, both with 10 minutes
  // online today, and one account; its screen after the size note.
  RunResult RunOver(const std::string& holder, int net, const std::string& last_visit, std::uint16_t last_call,
                    std::size_t size, std::vector<std::string> options) {
    const int units = size == 460 ? 23 : 0;
    users = {{.name = "Sysop", .time_on = 10, .size_units = units, .size = size, .last_call = last_call},
             {.name = "John Doe", .time_on = 10, .size_units = units, .size = size, .last_call = last_call}};
    Files(users, {{holder, 100, net, last_visit}});
    std::filesystem::remove(dir / "MAX.LOG");
    options.push_back(LogSwitch());
    RunResult r = Run(options);
    const std::string note = size == 460 ? "+ " + kStampText + " NOTE: User Record size = 460 bytes.\r\n" : "";
    EXPECT_EQ(r.screen.substr(0, kStart.size() + note.size()), kStart + note);
    r.screen.erase(0, kStart.size() + note.size());
    return r;
  }

  std::vector<User> users;
  const std::string late = "05 Jan 27 23:57:00";
  const std::uint16_t jan_6 = PackedDate(6, 1, 2027);
};

TEST_F(NewDayRun, TheMinutesOfAClosedDayAreClearedWithoutABookingOrARefund) {
  const std::string closed = " made on 5 Jan 2027, but the host has begun 6 Jan 2027: not booked.";
  const struct {
    const char* what;
    std::string holder;
    int net;
    std::vector<std::string> options;
    std::string screen;
    std::string log;
  } cases[] = {
      {"a deposit of the evening before",
       "John Doe",
       9,
       {},
       "= Found `John Doe' who deposited 9 mins.," + closed,
       "John Doe, Who Deposited 9 mins." + closed},
      {"a withdrawal, with refunds",
       "John Doe",
       -30,
       {"$"},
       "= Found `John Doe' who withdrew 30 mins.," + closed,
       "John Doe, Who Withdrew 30 mins." + closed},
      {"an ignored withdrawal looked up for a refund",
       "John Doe",
       -30,
       {"@", "$"},
       "= Found `John Doe' who withdrew 30 mins.," + closed,
       "John Doe, Who Withdrew 30 mins." + closed},
      {"the sysop's record, with refunds",
       "Sysop",
       -30,
       {"$"},
       "= Found `Sysop' who withdrew 30 mins.," + closed,
       "Sysop, Who Withdrew 30 mins." + closed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = RunOver(c.holder, c.net, late, jan_6, 460, c.options);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.screen, c.screen + "\r\n" + kFinish);
    EXPECT_EQ(Log(), kLogHead + c.log + "\r\n");
    EXPECT_EQ(dir.Read("USER.BBS"), UserFile(users));
    EXPECT_EQ(Account(1), Str(BankBytes({c.holder, 100, 0, late})));
  }
  // A withdrawal left out and not looked up is cleared as ever.
  const RunResult r = RunOver("John Doe", -30, late, jan_6, 460, {"@"});
  EXPECT_EQ(r.screen, "= Found `John Doe' who withdrew 30 mins. All Withdrawals Ignored.\r\n" + kFinish);
  EXPECT_EQ(dir.Read("USER.BBS"), UserFile(users));
  EXPECT_EQ(Account(1), Str(BankBytes({"John Doe", 100, 0, late})));
}

TEST_F(NewDayRun, AnythingElseIsBookedAsEver) {
  const struct {
    const char* what;
    std::string last_visit;
    std::uint16_t last_call;
    std::size_t size;
  } cases[] = {
      {"the same day", "06 Jan 27 00:02:00", jan_6, 460},
      {"a last call before the last visit", late, PackedDate(4, 1, 2027), 460},
      {"a 180-byte record", late, jan_6, 180},
      {"no date of the last call", late, 0, 460},
      {"a date of the last call with month 13", late, static_cast<std::uint16_t>((jan_6 & ~0x01E0) | 13 << 5), 460},
      {"a last visit that is no date", "?? ??? ?? 23:57:00", jan_6, 460},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = RunOver("John Doe", 9, c.last_visit, c.last_call, c.size, {"$"});
    EXPECT_EQ(r.screen, "= Found `John Doe' who deposited 9 mins., TimeToday 19 mins.\r\n" + kFinish);
    EXPECT_EQ(Log(), kLogHead + "John Doe, Who Deposited 9 mins. TimeToday 19.\r\n");
    User john = users[1];
    john.time_on = 19;
    EXPECT_EQ(UserRecordAt(1, c.size), Str(UserBytes(john)));
    EXPECT_EQ(Account(1), Str(BankBytes({"John Doe", 100, 0, c.last_visit})));
  }
}

constexpr char kNoList[] = "' cannot be opened: no such file or directory: no withdrawal is ignored by it\n";

TEST_F(VediraRun, IgnoreList) {
  struct Case {
    const char* what;
    std::optional<std::string> list;  // nothing: no such file
    std::string name;
    bool ignored;
  };
  const Case cases[] = {
      {"leading blanks and case", "bob\r\n  jane\r\n", "Jane Doe", true},
      {"a line is a beginning of the name", "JOHN\n", "Johnny Walker", true},
      {"a blank at the end counts", "JOHN DOE \r\n", "John Doe", false},
      {"a tab is not a blank", "\tjane\r\n", "Jane Doe", false},
      {"a line longer than the name", "jane doe of the long name field......\r\n", "Jane Doe", false},
      {"an empty file names everyone", "", "Jane Doe", true},
      {"an empty line names everyone", "bob\r\n\r\nann\r\n", "Jane Doe", true},
      {"a missing file names no one", std::nullopt, "Jane Doe", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files({{"Sysop"}, {c.name, "", 50}}, {{c.name, 0, -30}, {c.name, 0, 5}});
    std::remove((dir / "IGNORE.TXT").c_str());
    std::remove((dir / "MAX.LOG").c_str());
    if (c.list) dir.Write("IGNORE.TXT", *c.list);
    const RunResult r = Run({"@" + dir / "ignore.txt", LogSwitch()});
    const std::string found = "= Found `" + c.name + "' who withdrew 30 mins.";
    // Deposits are never tested against the list.
    const int after = c.ignored ? 55 : 25;
    const std::string deposit =
        "= Found `" + c.name + "' who deposited 5 mins., TimeToday " + std::to_string(after) + " mins.\r\n";
    EXPECT_EQ(r.screen, kStart + found + (c.ignored ? " <=- Withdrawal Ignored.\r\n" : ", TimeToday 20 mins.\r\n") +
                            deposit + kFinish);
    EXPECT_EQ(Log(), (c.ignored ? "" : kLogHead + c.name + ", Who Withdrew 30 mins. TimeToday 20.\r\n") + kLogHead +
                         c.name + ", Who Deposited 5 mins. TimeToday " + std::to_string(after) + ".\r\n");
    EXPECT_EQ(r.errors, c.list ? "" : "VEDIRA: the ignore list `" + dir / "ignore.txt" + kNoList);
  }
}

// A list that is not there names no one, and is told about once a run,
// however many withdrawals it is tested for.
TEST_F(VediraRun, AMissingIgnoreListIsToldOnce) {
  Files({{"Sysop"}, {"Jane Doe", "", 50}, {"John Doe", "", 50}}, {{"Jane Doe", 0, -30}, {"John Doe", 0, -10}});
  const RunResult r = Run({"@" + dir / "NONE.TXT"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.errors, "VEDIRA: the ignore list `" + dir / "NONE.TXT" + kNoList);
  EXPECT_EQ(I16At(UserRecordAt(1), 162), 20);
  EXPECT_EQ(I16At(UserRecordAt(2), 162), 40);
}

// An ignore list that cannot be read to its end would count the names after
// the failure as not on it: the run stops at the first withdrawal tested,
// before that account is touched; the deposit before it stays booked.
TEST_F(VediraRun, AnIgnoreListThatCannotBeReadStopsTheRun) {
  if (!horasafe::testing::HaveUnreadableFile()) GTEST_SKIP() << "no file here whose reads fail";
  Files({{"Sysop"}, {"Jane Doe", "", 50}}, {{"Jane Doe", 0, 5}, {"Jane Doe", 0, -30}});
  const RunResult r = Run({std::string("@") + horasafe::testing::kUnreadableFile});
  EXPECT_EQ(r.code, 1);
  // The withdrawal line is already on the screen when the list is read, so the error continues on
  // that line.
  EXPECT_EQ(r.screen, kStart + "= Found `Jane Doe' who deposited 5 mins., TimeToday 55 mins.\r\n" +
                          "= Found `Jane Doe' who withdrew 30 mins.\a! " + kStampText +
                          " ERROR: Reading File ` /proc/self/mem': input/output error.\r\n");
  EXPECT_EQ(UserRecordAt(1), Str(UserBytes({"Jane Doe", "", 55})));
  EXPECT_EQ(Account(1), Str(BankBytes({"Jane Doe", 0, 0})));
  EXPECT_EQ(Account(2), Str(BankBytes({"Jane Doe", 0, -30})));  // kept for a run that can read the list
}

// The time on today stays 10, yet the 30 - 10 = 20 minutes that it could not have covered go to
// the balance. With a refund the ignored withdrawal does get its log lines, unlike an ignored one
// without a refund.
TEST_F(VediraRun, IgnoredWithdrawalIsStillRefunded) {
  Files({{"Sysop"}, {"Jane Doe", "", 10}}, {{"Jane Doe", 0, -30}});
  dir.Write("IGNORE.TXT", "jane\r\n");
  const RunResult r = Run({"@" + dir / "IGNORE.TXT", "$", LogSwitch()});
  EXPECT_EQ(r.screen, kStart +
                          "= Found `Jane Doe' who withdrew 30 mins. <=- Withdrawal Ignored.\r\n"
                          "= NOTE:  Time OnToday only 10 mins. Refunding 20 mins. to Account.\r\n" +
                          kFinish);
  EXPECT_EQ(UserRecordAt(1), Str(UserBytes({"Jane Doe", "", 10})));
  EXPECT_EQ(Account(1), Str(BankBytes({"Jane Doe", 20, 0})));
  EXPECT_EQ(Log(), kLogHead + "Jane Doe, Who Withdrew 30 mins. TimeToday 10.\r\n" + kLogHead +
                       "NOTE: Time OnToday only 10 mins. Refunding 20 mins.\r\n");
}

TEST_F(VediraRun, RecordSizeFromTheFirstRecord) {
  struct Case {
    const char* what;
    int units;
    // The length the records are written with, which has to be what the run makes of the size
    // byte: 12 x 20 = 240, and 180 for every value up to 9.
    std::size_t size;
    std::string notes;
  };
  const Case cases[] = {
      {"size byte 0", 0, 180, ""},
      // Below 10 the byte means 180 bytes, the door's rule, so every record
      // holds the time fields.
      {"size byte 1", 1, 180, ""},
      {"size byte 4", 4, 180, ""},
      {"size byte 8", 8, 180, ""},
      {"size byte 9", 9, 180, ""},
      {"size byte 12", 12, 240, "+ " + kStampText + " NOTE: User Record size = 240 bytes.\r\n"},
      {"size byte 255", 255, 5100, "+ " + kStampText + " NOTE: User Record size = 5100 bytes.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Ann stands between the Sysop and the holder, so the holder's offset is two record lengths; a
    // wrong size would miss the holder or damage Ann's record, which is checked too.
    const std::vector<User> users = {{.name = "Sysop", .time_on = 0, .size_units = c.units, .size = c.size},
                                     {.name = "Ann", .time_on = 1, .size_units = c.units, .size = c.size},
                                     {.name = "John Doe", .time_on = 50, .size_units = c.units, .size = c.size}};
    Files(users, {{"John Doe", 0, -30}});
    const RunResult r = Run();
    EXPECT_EQ(r.screen,
              kStart + c.notes + "= Found `John Doe' who withdrew 30 mins., TimeToday 20 mins.\r\n" + kFinish);
    EXPECT_EQ(UserRecordAt(2, c.size),
              Str(UserBytes({.name = "John Doe", .time_on = 20, .size_units = c.units, .size = c.size})));
    EXPECT_EQ(UserRecordAt(1, c.size),
              Str(UserBytes({.name = "Ann", .time_on = 1, .size_units = c.units, .size = c.size})));
  }
}

TEST_F(VediraRun, RecordTooLargeForTheBufferEndsTheRunWithExitCodeZero) {
  // The size byte cannot give more than 255 x 20 = 5100 bytes, the buffer's
  // size, so the report is shown here directly.
  FakeClock clock(TestTime());
  StringSink out;
  ZivaraOptions options;
  options.LogFile = dir / "MAX.LOG";
  ZivaraContext run{out, clock, options};
  // A value no exit gives here, so the check also fails if nothing is thrown.
  int code = -1;
  try {
    // Does not return: it leaves by throwing ProgramExit, which carries the exit code.
    ReportOversizedUserRecord(run);
  } catch (const ProgramExit& exit) {
    code = exit.code();
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out.text, "! " + kStampText + " BANK MANAGER Record size too large!\r\n");
  EXPECT_EQ(Log(), "! " + kStampText + " BNK  Record size too large, greater than 5100!\r\n\r\n");
}

TEST_F(VediraRun, ASmallSizeByteInALargeUserFileReadsWholeRecords) {
  // More than one block of the holder search (128 KiB), with the holder
  // last and another not there at all, so every record is looked at.
  for (const int units : {1, 4}) {
    SCOPED_TRACE(units);
    std::vector<User> users = {{.name = "Sysop", .time_on = 0, .size_units = units}};
    // With the Sysop in front and John Doe behind this makes 801 records, 801 x 180 = 144180
    // bytes, more than the 131072 of one block. As 131072 is no multiple of 180, a record also
    // lies across the block boundary.
    for (int i = 1; i < 800; ++i)
      users.push_back({.name = "Caller " + std::to_string(i), .time_on = 1, .size_units = units});
    users.push_back({.name = "John Doe", .time_on = 50, .size_units = units});
    Files(users, {{"Nobody", 0, 5}, {"John Doe", 0, -30}});
    const RunResult r = Run();
    EXPECT_EQ(r.screen, kStart + "= Found `Nobody' who deposited 5 mins." + NotFound("Nobody") +
                            "= Found `John Doe' who withdrew 30 mins., TimeToday 20 mins.\r\n" + kFinish);
    EXPECT_EQ(UserRecordAt(800), Str(UserBytes({.name = "John Doe", .time_on = 20, .size_units = units})));
  }
}

TEST_F(VediraRun, AUserFileWithoutOneWholeRecordStopsTheRunAndChangesNothing) {
  // The day's transactions wait in the bank data file for a run on a sound
  // user file, instead of being dropped as holders not found.
  struct Case {
    const char* what;
    std::string users;
  };
  const std::string sysop = Str(UserBytes({"Sysop"}));
  const std::string sysop_240 = Str(UserBytes({"Sysop", "", 0, 12, 240}));
  // The last case has 200 bytes, enough for a record of 180, but its size byte of 12 asks for 240.
  // A check against the usual size alone would let it pass.
  const Case cases[] = {
      {"an empty user file", ""},
      {"a first record cut short", sysop.substr(0, 100)},
      {"the size byte not reached", sysop_240.substr(0, 170)},
      {"a size byte that gives a record longer than the file", sysop_240.substr(0, 200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files({}, {{"John Doe", 0, 15}});
    dir.Write("USER.BBS", c.users);
    const std::string bank = dir.Read("HORASAFE.DAT");
    const RunResult r = Run({LogSwitch()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.screen, kStart + "! " + kStampText + " Error........\r\n");
    EXPECT_EQ(dir.Read("HORASAFE.DAT"), bank);
    EXPECT_EQ(dir.Read("USER.BBS"), c.users);
    // The run ends before a log is opened, even with the switch given.
    EXPECT_FALSE(dir.Exists("MAX.LOG"));
  }
}

// A screen that fails at the first line shown after an account was booked,
// as standard output on a full disk would.
class ScreenThatFailsAfterTheBooking : public StringSink {
 public:
  // Lines without the word go through, so the start of the run still works. The line with the new
  // time comes after the account was booked, which makes this the point where a repeat or an undo
  // could do harm.
  void Write(std::string_view bytes) override {
    if (bytes.find("TimeToday") != std::string_view::npos) throw RunTimeError(kDiskWriteError, "screen full");
    StringSink::Write(bytes);
  }
};

// A failure of another kind than the run's own (a guard that throws, memory
// that ran out) ends the run with exit code 1 and a report, never an abort.
class ScreenThatBreaks : public StringSink {
 public:
  // Throws on the first line about an account, with an exception type that is not one of the
  // program's own.
  void Write(std::string_view bytes) override {
    if (bytes.find("Found") != std::string_view::npos) throw std::logic_error("a guard threw");
    StringSink::Write(bytes);
  }
};

TEST_F(VediraRun, AnUnexpectedFailureEndsTheRunWithExitCodeOneAndAReport) {
  Files({{"Sysop"}, {"Jane Doe", "", 50}}, {{"Jane Doe", 100, -30}});
  FakeClock clock(TestTime());
  ScreenThatBreaks out;
  StringSink errors;
  EXPECT_EQ(RunZivara({"/B" + dir / "HORASAFE.DAT", "/U" + dir / "USER.BBS"}, clock, out, errors), 1);
  // The report is looked for in the separate error sink, as the screen itself is what failed.
  EXPECT_NE(errors.text.find("VEDIRA: unexpected failure: a guard threw"), std::string::npos) << errors.text;
}

TEST_F(VediraRun, AReportThatFailsAfterTheBookingNeitherUndoesNorRepeatsIt) {
  // Sets up both files, makes one run that must end in a write error, and leaves the files for the
  // caller to inspect. Either the screen fails or, with a log path given, the log.
  const auto book_and_fail = [this](bool screen_fails, const std::string& log) {
    Files({{"Sysop"}, {"Jane Doe", "", 50}, {"John Doe", "", 50}}, {{"Jane Doe", 100, -30}, {"John Doe", 100, -10}});
    FakeClock clock(TestTime());
    ScreenThatFailsAfterTheBooking failing;
    StringSink plain;
    StringSink errors;
    // The two sinks are of different classes; the cast gives both branches the common base type,
    // so one reference can stand for either.
    OutputSink& out = screen_fails ? static_cast<OutputSink&>(failing) : plain;
    std::vector<std::string> args = {"/B" + dir / "HORASAFE.DAT", "/U" + dir / "USER.BBS"};
    if (!log.empty()) args.push_back("/L" + log);
    EXPECT_EQ(RunZivara(args, clock, out, errors), kDiskWriteError);
    EXPECT_NE(errors.text.find("Runtime error 101"), std::string::npos) << errors.text;
  };
  for (const bool screen_fails : {true, false}) {
    SCOPED_TRACE(screen_fails ? "the screen fails" : "the log is on a full disk");
    // On Linux /dev/full can be opened, but every write to it fails as on a full disk. The failure
    // therefore comes with the log line, not when the log is opened.
    book_and_fail(screen_fails, screen_fails ? "" : "/dev/full");
    // Jane's 30 minutes are booked once; John's wait for the next run.
    EXPECT_EQ(I16At(UserRecordAt(1), 162), 20);
    EXPECT_EQ(Account(1), Str(BankBytes({"Jane Doe", 100, 0})));
    EXPECT_EQ(Account(2), Str(BankBytes({"John Doe", 100, -10})));

    // An ordinary run over the files as the failed one left them. Only John is booked, 50 - 10 =
    // 40, and Jane's 20 must not fall to -10 or 0; the third run then has nothing left to do.
    RunResult next = Run();
    EXPECT_EQ(next.code, 0);
    EXPECT_EQ(next.screen, kStart + "= Found `John Doe' who withdrew 10 mins., TimeToday 40 mins.\r\n" + kFinish);
    EXPECT_EQ(I16At(UserRecordAt(1), 162), 20);
    next = Run();
    EXPECT_EQ(next.screen, kStart + kNothing);
  }
}

TEST_F(VediraRun, LogThatCannotBeCreatedIsReportedOnceAndTheRunGoesOn) {
  Files({{"Sysop"}, {"Ann", "", 10}, {"Bob", "", 10}}, {{"Ann", 0, 5}, {"Nobody", 0, 5}, {"Bob", 0, 5}});
  const std::string log = dir / "NoDir\\Max.Log";
  const RunResult r = Run({"/L" + log});
  EXPECT_EQ(r.screen, kStart + "= Found `Ann' who deposited 5 mins., TimeToday 15 mins.\r\n\a! " + kStampText +
                          " ERROR: `" + ProperCase(log) + "', Can't be created.\r\n" +
                          "= Found `Nobody' who deposited 5 mins." + NotFound("Nobody") +
                          "= Found `Bob' who deposited 5 mins., TimeToday 15 mins.\r\n" + kFinish);
  // Standard error says why, once, though the not-found line tried the log again.
  EXPECT_EQ(r.errors, "VEDIRA: the log `" + log +
                          "' cannot be opened: no such file or directory; the run goes on without a log\n");
  EXPECT_EQ(I16At(UserRecordAt(2), 162), 15);
}

TEST_F(VediraRun, SecondRunFindsNothingAndChangesNothing) {
  Files({{"Sysop"}, {"John Doe", "", 50}, {"Mary", "Maz", 10}},
        {{"John Doe", 5, -30}, {"Quiet One", 7, 0}, {"Maz", 9, 25}, {"Nobody", 1, -3}});
  // A part of a record at the end of the bank data file is not a record.
  dir.Write("HORASAFE.DAT", dir.Read("HORASAFE.DAT") + std::string(40, '\x07'));
  const std::string quiet_before = Account(2);
  const RunResult first = Run({LogSwitch(), "$"});
  EXPECT_EQ(first.code, 0);
  // Record 0 is the head and not an account: the pass has to leave it as it was.
  EXPECT_EQ(Account(0), Str(BankBytes({"HoraSafe v2.14", 3, 0})));
  EXPECT_EQ(Account(1), Str(BankBytes({"John Doe", 5, 0})));
  // An account with no net minutes is not touched at all, so the whole record is compared.
  EXPECT_EQ(Account(2), quiet_before);
  EXPECT_EQ(Account(3), Str(BankBytes({"Maz", 9, 0})));
  EXPECT_EQ(Account(4), Str(BankBytes({"Nobody", 1, 0})));
  // The head and four accounts take 5 x 64 = 320 bytes; the 40 bytes behind them must be the same
  // as before.
  EXPECT_EQ(dir.Read("HORASAFE.DAT").substr(std::size_t{5} * 64), std::string(40, '\x07'));

  const std::string users = dir.Read("USER.BBS");
  const std::string bank = dir.Read("HORASAFE.DAT");
  const std::string log = Log();
  const RunResult second = Run({LogSwitch(), "$"});
  EXPECT_EQ(second.code, 0);
  EXPECT_EQ(second.screen, kStart + kNothing);
  EXPECT_EQ(dir.Read("USER.BBS"), users);
  EXPECT_EQ(dir.Read("HORASAFE.DAT"), bank);
  EXPECT_EQ(Log(), log);
}

// A door on a line is writing an account back: VEDIRA waits for it, and
// gives up with exit code 1, changing nothing, when it never ends.
TEST_F(VediraRun, ARunWaitsForTheBankDataFileAndGivesUpWithoutChangingIt) {
  using namespace std::chrono_literals;
  Files({{"Sysop"}, {"John Doe", "", 50}}, {{"John Doe", 5, -30}});
  const std::string users = dir.Read("USER.BBS");
  const std::string bank = dir.Read("HORASAFE.DAT");
  {
    horasafe::testing::OtherProcess door(dir / "HORASAFE.DAT", LockKind::Exclusive);
    // Without the lock the run would simply succeed, and the checks below would say nothing about
    // waiting.
    ASSERT_TRUE(door.taken());
    // The wait is cut to 100 ms, and the message repeats that number.
    const RunResult r = Run({LogSwitch()}, 100ms);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.errors, "VEDIRA: bank data file " + dir / "HORASAFE.DAT" +
                            ": still in use by another program after 100 ms; nothing was changed\n");
    EXPECT_EQ(dir.Read("USER.BBS"), users);
    EXPECT_EQ(dir.Read("HORASAFE.DAT"), bank);
  }
  {
    // A shared lock holds the run off too, since the pass needs the file for writing. It is let go
    // after 50 ms, well inside the 5000 ms allowed, so this run must succeed.
    horasafe::testing::OtherProcess door(dir / "HORASAFE.DAT", LockKind::Shared);
    std::thread let_go([&door] {
      std::this_thread::sleep_for(50ms);
      door.Let();
    });
    const RunResult r = Run({}, 5000ms);
    // The thread uses door by reference and has to end before door goes out of scope; destroying a
    // thread that was not joined would also end the program.
    let_go.join();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(Account(1), Str(BankBytes({"John Doe", 5, 0})));
  }
}

TEST_F(VediraRun, FilesThatCannotBeOpened) {
  // No bank data file: the user file is not even opened.
  RunResult r = RunInProcess({"/B" + dir / "none.dat", "/U" + dir / "none.bbs"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.screen, kStart + "\a! " + kStampText + " BANK Can't find " + ProperCase(dir / "none.dat") + "\r\n" +
                          ZivaraUsageText());
  EXPECT_EQ(r.errors, "VEDIRA: `" + dir / "none.dat" + "' cannot be opened: no such file or directory\n");
  r = RunInProcess({"/B", "/U" + dir / "none.bbs"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.screen, kStart + "\a! " + kStampText + " BANK Can't find \r\n" + ZivaraUsageText());
  EXPECT_EQ(r.errors, "VEDIRA: `' cannot be opened: no such file or directory\n");

  Files({}, {{"John Doe", 0, -30}});
  const std::string bank = dir.Read("HORASAFE.DAT");
  r = RunInProcess({"/B" + dir / "HORASAFE.DAT", "/U" + dir / "none.bbs"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.screen, kStart + "\a! " + kStampText + " ERROR: Opening File ` " + dir / "none.bbs" + "'.\r\n" + kFinish);
  EXPECT_EQ(r.errors, "VEDIRA: `" + dir / "none.bbs" + "' cannot be opened: no such file or directory\n");
  EXPECT_EQ(dir.Read("HORASAFE.DAT"), bank);
}

TEST_F(VediraRun, UsageEndsTheRunBeforeAnyFileIsOpened) {
  // The question mark counts as an argument of its own and also right behind a switch. The first
  // list spells out its type because the type of the outer list is taken from it. Neither run
  // shows the starting line.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"/Bnone.dat", "?"}, {"/B?"}}) {
    const RunResult r = RunInProcess(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.screen, ZivaraUsageText());
  }
}

TEST_F(VediraRun, StandardOutputThatCannotBeWrittenIsARunTimeError) {
  const int full = ::open("/dev/full", O_WRONLY);
  // The device is not there on every system, so the test is skipped where it cannot be opened.
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  FakeClock clock(TestTime());
  DescriptorSink out(full, false);
  StringSink errors;
  EXPECT_EQ(RunZivara({"?"}, clock, out, errors), kDiskWriteError);
  EXPECT_NE(errors.text.find("Runtime error 101"), std::string::npos) << errors.text;
  ::close(full);
}

TEST(UserFileSearch, HolderMovedByAnotherProgramIsLookedForAgain) {
  ScratchDir dir;
  dir.Write("USER.BBS", UserFile({{"Sysop"}, {"Ann", "", 1}, {"Bob", "", 2}}));
  FakeClock clock(TestTime());
  StringSink out;
  ZivaraContext run{out, clock, ZivaraOptions{}};
  // Opened for writing as well, because the test rewrites the file through the same descriptor
  // that the search reads from.
  const int fd = ::open((dir / "USER.BBS").c_str(), O_RDWR);
  UserFileSearch search(run, fd);
  BankRecord ann, bob;
  ann.SetName("Ann");
  bob.SetName("Bob");
  // Both accounts are made known before the first search, so the read made for Ann also finds
  // Bob's place, the third record at offset 360. That is the place which is out of date later on.
  search.Expect(ann);
  search.Expect(bob);
  UserRecord buffer;
  EXPECT_EQ(search.FindCaller(ann, buffer).Offset, 180);

  // The user file is rewritten in another order while the pass runs.
  const std::string moved = UserFile({{"Sysop"}, {"Bob", "", 2}, {"Ann", "", 1}});
  // Has the same length as before, and pwrite leaves the file position of the shared descriptor
  // where it was.
  ASSERT_EQ(::pwrite(fd, moved.data(), moved.size(), 0), static_cast<ssize_t>(moved.size()));
  // At Bob's old offset 360 there is now Ann's record. The record is read afresh and no longer
  // matches, so the file is searched again and Bob is found at 180.
  const CallerSearch found = search.FindCaller(bob, buffer);
  EXPECT_TRUE(found.Found);
  EXPECT_EQ(found.Offset, 180);
  EXPECT_EQ(buffer.UserName(), "Bob");
  ::close(fd);
}

// A user file that cannot be read while holders are looked for ends the run
// with the reason: the holders behind the failure are not taken as missing.
TEST(UserFileSearch, AReadErrorEndsTheRun) {
  ScratchDir dir;
  FakeClock clock(TestTime());
  StringSink out;
  ZivaraOptions options;
  // Used only for the report; the search itself reads from the descriptor it is given.
  options.UserFile = "USER.BBS";
  ZivaraContext run{out, clock, options};
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);  // every read gives EISDIR
  ASSERT_GE(folder, 0);
  UserFileSearch search(run, folder);
  BankRecord ann;
  ann.SetName("Ann");
  UserRecord buffer;
  try {
    // The first search is what reads the file, so the failure shows here and not when the search
    // object is made. The result is of no interest, as the call must not return.
    static_cast<void>(search.FindCaller(ann, buffer));
    ADD_FAILURE() << "the run went on";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code(), 1);
  }
  ::close(folder);
  // The text has a blank between the opening quote and the path, and the comparison is exact.
  EXPECT_EQ(out.text, "\a! " + kStampText + " ERROR: Reading File ` USER.BBS': is a directory.\r\n");
}

}  // namespace
}  // namespace horasafe::zivara
