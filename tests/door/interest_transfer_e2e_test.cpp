// The first visit on a new day and the minute transfer, end to end:
// build/HoraSafe on the real clock, John Smith at the local console or on
// the line, a bank data file whose last visits lie the given number of days
// before now. What the caller reads, what the bank data file, its header
// record and the log hold afterwards.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <ostream>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/door_call.hpp"

namespace horasafe {
namespace {

using testing::Answer;
using testing::BankRecordBytes;
using testing::Caller;
using testing::CallResult;
using testing::Count;
using testing::FieldOf;
using testing::HangUpAfter;
using testing::HeaderBytes;
using testing::IsDateTimeText;
using testing::kActivityAt;
using testing::kBalanceAt;
using testing::kBankFile;
using testing::kLastVisitAt;
using testing::kTimeRemainingAt;
using testing::kUserFile;
using testing::LastVisitOf;
using testing::Plain;
using testing::Put16;
using testing::RecordOf;
using testing::Seat;
using testing::SeatName;
using testing::SessionCall;
using testing::UserBytes;
using testing::WithoutDates;

const std::string kTitle = " +------. HoraSafe v2.14 .------. <now> .------+\n";
const std::string kWelcomeBack = " Welcome back to the Time Bank `John Smith'.\n\n";
const std::string kStatus = " 20 Min. OnToday,  45 Min. Remain.  ";

std::string Status(int balance) { return kStatus + std::to_string(balance) + " Min. on Account.\n\n"; }

// ---------------------------------------------------------------------------
// The clock

// The local date-time text `days` days and `minutes` minutes before now,
// counted on the calendar, so that the time of day stays across a change of
// summer time. Negative numbers lie ahead.
std::string VisitBefore(int days, int minutes) {
  std::tm t = testing::LocalNow();
  t.tm_mday -= days;
  t.tm_min -= minutes;
  return testing::DateTimeTextOf(t);
}

// A date-time text of the door's own clock ("21 Dec 26 14:03:09", this
// century) as a day of the calendar and the seconds of that day.
struct Moment {
  std::chrono::sys_days day;
  int seconds = 0;
  long long key() const { return day.time_since_epoch().count() * 86400LL + seconds; }
};

Moment MomentOf(const std::string& text) {
  static const std::string kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const unsigned month = static_cast<unsigned>(kMonths.find(text.substr(3, 3)) / 3 + 1);
  const std::chrono::year_month_day date{std::chrono::year(2000 + std::stoi(text.substr(7, 2))),
                                         std::chrono::month(month),
                                         std::chrono::day(static_cast<unsigned>(std::stoi(text.substr(0, 2))))};
  return {date,
          std::stoi(text.substr(10, 2)) * 3600 + std::stoi(text.substr(13, 2)) * 60 + std::stoi(text.substr(16, 2))};
}

// The date-time texts of the title lines the door showed, first to last.
std::vector<std::string> TitleStamps(const std::string& screen) {
  static const std::regex kTitleStamp(R"(HoraSafe v2\.14 \.------\. (\d\d [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d) \.)");
  std::vector<std::string> stamps;
  for (std::sregex_iterator it(screen.begin(), screen.end(), kTitleStamp), end; it != end; ++it) {
    stamps.push_back((*it)[1].str());
  }
  return stamps;
}

// Whole 24-hour periods from a day at noon to the door's first title line.
int DaysSinceNoonOf(std::chrono::year_month_day visit, const std::string& screen) {
  const std::vector<std::string> stamps = TitleStamps(screen);
  if (stamps.empty()) return -1;
  const Moment now = MomentOf(stamps.front());
  const int days = static_cast<int>((now.day - std::chrono::sys_days(visit)).count());
  return now.seconds < 12 * 3600 ? days - 1 : days;
}

// What the caller saw as plain text, the door's date-time texts as <now>
// and the last visit the account held as <last visit>.
std::string Seen(const CallResult& r, Seat seat, const std::string& last_visit = "") {
  std::string screen = r.caller(seat);
  if (!last_visit.empty()) {
    for (std::size_t at = screen.find(last_visit); at != std::string::npos; at = screen.find(last_visit, at)) {
      screen.replace(at, last_visit.size(), "<last visit>");
    }
  }
  return WithoutDates(screen);
}

// ---------------------------------------------------------------------------
// The bank

// John Smith's account: the name field holds the caller's own 36 bytes.
std::string JohnsAccount(int balance, int today_net, std::uint8_t activity, const std::string& last_visit,
                         int priv = 2) {
  return BankRecordBytes(Caller().str().substr(0, 36), balance, today_net, activity, priv, last_visit);
}

// Another holder, seen a minute ago.
std::string Holder(const std::string& name, int balance, int priv = 2) {
  return BankRecordBytes(name, balance, 0, 0, priv, VisitBefore(0, 1));
}

class InterestTransferCall : public SessionCall {
 protected:
  // The configuration, the caller's record and the bank data file: the
  // header record (which has counted `passes` passes) and the accounts in
  // file order.
  void Open(const std::string& config, const UserBytes& caller, const std::vector<std::string>& accounts,
            int passes = 5) {
    dir.Write("HORASAFE.CFG", config);
    user = caller.str();
    dir.Write(kUserFile, user);
    bank = HeaderBytes(passes, "01 Jan 26 10:00:00");
    for (const std::string& account : accounts) bank += account;
    dir.Write(kBankFile, bank);
  }

  // Record n as this call wrote it: a last visit of the call (from its first
  // title line to its last) and otherwise `expected`.
  void ExpectWrittenInThisCall(std::size_t n, std::string expected, const CallResult& call) {
    const std::string screen = Plain(call.local);
    const std::string record = RecordOf(dir.Read(kBankFile), n);
    const std::string visit = LastVisitOf(record);
    const std::vector<std::string> stamps = TitleStamps(screen);
    ASSERT_TRUE(IsDateTimeText(visit)) << visit;
    ASSERT_FALSE(stamps.empty()) << screen;
    EXPECT_LE(MomentOf(stamps.front()).key(), MomentOf(visit).key()) << visit << " " << stamps.front();
    EXPECT_LE(MomentOf(visit).key(), MomentOf(stamps.back()).key()) << visit << " " << stamps.back();
    expected.replace(kLastVisitAt, 19, visit + std::string(19 - visit.size(), '\0'));
    EXPECT_EQ(record, expected);
  }

  std::string user;
  std::string bank;
};

// ---------------------------------------------------------------------------
// The welcome and the interest of a new day: the account was last seen
// three days ago, a minute later in the day than now; it holds 200 minutes,
// 25 as the day's net, 7 given away that day and a withdrawal as the last
// movement. At 1 % a day the caller sees 6 minutes of interest, takes 1
// minute out and quits.

class InterestTransferWelcome : public InterestTransferCall, public ::testing::WithParamInterface<Seat> {};

TEST_P(InterestTransferWelcome, DaysInterestAndTheDailyResetAreWrittenWithTheWithdrawal) {
  const Seat seat = GetParam();
  const std::string last_visit = VisitBefore(3, 1);
  Open("INTEREST 1\r\n", Caller(), {JohnsAccount(200, 25, 0x47, last_visit)});
  const CallResult r = Run(seat, {{"Q)uit ? ", "W"}, {"Withdraw how many ? ", "1\r"}, {"Q)uit ? ", "Q"}});

  // The welcome once a run; the days and the interest only while the old
  // visit stands on disk.
  EXPECT_EQ(Seen(r, seat, last_visit), kTitle + "\n" + kWelcomeBack +
                                           " It's been 3 days since your last visit on `<last visit>'.\n\n"
                                           " Calculated interest of 1 % per day is 6 minutes.\n\n" +
                                           Status(206) +
                                           " D)eposit, W)ithdraw, Q)uit ? W\n\n"
                                           " You have 206 Minutes on account. Withdraw how many ? 1\n\n" +
                                           kTitle + "\n" +
                                           " 20 Min. OnToday,  46 Min. Remain.  205 Min. on Account.\n\n"
                                           " D)eposit, W)ithdraw, Q)uit ? Q\n\n"
                                           " 20 Min. OnToday,  46 Min. Remain.  205 Min. on Account.\n\n" +
                                           kTitle);

  // The new day starts the day's net and the minutes given away from 0; the
  // interest is on the account with the new last visit.
  ExpectWrittenInThisCall(1, JohnsAccount(205, -1, 0x40, ""), r);
  const std::string now = dir.Read(kBankFile);
  EXPECT_EQ(FieldOf(now, 0, kBalanceAt), 6);
  EXPECT_EQ(RecordOf(now, 0).substr(kLastVisitAt, 19), RecordOf(bank, 0).substr(kLastVisitAt, 19));
  EXPECT_EQ(dir.Read(kUserFile), Put16(user, kTimeRemainingAt, 46));
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "+ BNK  John Smith - Enters the HoraSafe v2.14.",
                       "+ BNK  OnToday = 20, Remains = 45, Online = 0, Balance = 206.",
                       "= BNK  Withdrew 1 min. Time Remaining = 46, Balance = 205.",
                       "+ BNK  John Smith - Leaves the HoraSafe v2.14.",
                       "+ BNK  OnToday = 20, Remains = 46, Online = 0, Balance = 205.",
                       "",
                   }));
}

INSTANTIATE_TEST_SUITE_P(Seats, InterestTransferWelcome, ::testing::Values(Seat::KeyFile, Seat::Keyboard, Seat::Line),
                         [](const ::testing::TestParamInfo<Seat>& param_info) { return SeatName(param_info.param); });

// A caller without an account: the welcome without "back", and the free
// minutes of the new account earn nothing, since it was opened now.
TEST_F(InterestTransferCall, ANewAccountIsWelcomedWithoutBackAndEarnsNoInterest) {
  Open("INTEREST 1\r\nNEWACCOUNT 100\r\n", Caller(), {});
  const CallResult r = Run(Seat::KeyFile, {{"", "D"}, {"", "5\r"}, {"", "Q"}});
  const std::string screen = Seen(r, Seat::KeyFile);
  EXPECT_NE(screen.find(kTitle +
                        "\n Opening a new account. 100 FREE minutes.\n\n"
                        " Welcome to the Time Bank `John Smith'.\n\n" +
                        Status(100)),
            std::string::npos)
      << screen;
  EXPECT_EQ(Count(screen, "Welcome"), 1u) << screen;
  EXPECT_EQ(screen.find("It's been"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("interest"), std::string::npos) << screen;
  ExpectWrittenInThisCall(1, JohnsAccount(105, 5, 0x00, ""), r);
}

// The rate text for each period and the interest paid: the last visit lies
// `days` days before now (a minute later in the day), the caller takes 1
// minute out. DAYSOFINTEREST lowers only the allowance that raises the
// day's withdrawal ceiling (NORMAL 60: 60 minutes a day, 65 of them used or
// left in this call), never the interest paid.
struct RateCase {
  const char* name;
  const char* config;
  int balance;
  int days;
  const char* shown;  // between the line of days and the status line
  int balance_after;
};
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class InterestTransferRate : public InterestTransferCall, public ::testing::WithParamInterface<RateCase> {};

TEST_P(InterestTransferRate, IsShownForItsPeriodAndPaid) {
  const RateCase& c = GetParam();
  const std::string last_visit = VisitBefore(c.days, 1);
  Open(c.config, Caller(), {JohnsAccount(c.balance, 0, 0x00, last_visit)});
  const CallResult r = Run(Seat::KeyFile, {{"", "W"}, {"", "1\r"}, {"", "Q"}});
  const std::string screen = Seen(r, Seat::KeyFile, last_visit);
  EXPECT_NE(screen.find(kWelcomeBack + " It's been " + std::to_string(c.days) +
                        " days since your last visit on `<last visit>'.\n\n" + c.shown + Status(c.balance_after)),
            std::string::npos)
      << screen;
  EXPECT_EQ(Count(screen, "It's been"), 1u) << screen;
  ExpectWrittenInThisCall(1, JohnsAccount(c.balance_after - 1, -1, 0x40, ""), r);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterestTransferRate,
    ::testing::Values(
        RateCase{"PerDay", "INTEREST 2\r\n", 200, 3, " Calculated interest of 2 % per day is 12 minutes.\n\n", 212},
        RateCase{"PerDayWithDecimals", "INTEREST 1.25\r\n", 400, 2,
                 " Calculated interest of 1.25 % per day is 10 minutes.\n\n", 410},
        RateCase{"PerWeek", "INTEREST .2\r\n", 500, 2, " Calculated interest of 1.404 % per week is 2 minutes.\n\n",
                 502},
        RateCase{"PerWeekAsAFraction", "INTEREST 1/2\r\n", 1000, 2,
                 " Calculated interest of 3.51 % per week is 10 minutes.\n\n", 1010},
        RateCase{"PerMonth", "INTEREST .05\r\n", 1000, 10, " Calculated interest of 1.52 % per month is 5 minutes.\n\n",
                 1005},
        RateCase{"PerYear", "INTEREST .01\r\n", 1000, 300, " Calculated interest of 3.65 % per year is 30 minutes.\n\n",
                 1030},
        RateCase{"PerYearBelowOnePercent", "INTEREST .0013699\r\n", 10000, 100,
                 " Calculated interest of .5 % per year is 13 minutes.\n\n", 10013},
        RateCase{"OneMinute", "INTEREST 1\r\n", 100, 1, " Calculated interest of 1 % per day is 1 minute.\n\n", 101},
        RateCase{"TooLittleToPay", "INTEREST .1\r\n", 200, 3, "", 200}, RateCase{"NoInterestSet", "", 200, 3, "", 200},
        RateCase{"AllowanceWithoutDaysOfInterest", "INTEREST .5\r\nNORMAL 60 0\r\n", 1000, 10,
                 " Calculated interest of 3.51 % per week is 50 minutes.\n\n Maximum withdrawal is 45 Minutes.\n\n",
                 1050},
        RateCase{"DaysOfInterestCutsTheAllowance", "INTEREST .5\r\nDAYSOFINTEREST 3\r\nNORMAL 60 0\r\n", 1000, 10,
                 " Calculated interest of 3.51 % per week is 50 minutes.\n\n Maximum withdrawal is 10 Minutes.\n\n",
                 1050},
        RateCase{"DaysOfInterestBeyondTheDays", "INTEREST .5\r\nDAYSOFINTEREST 30\r\nNORMAL 60 0\r\n", 1000, 10,
                 " Calculated interest of 3.51 % per week is 50 minutes.\n\n Maximum withdrawal is 45 Minutes.\n\n",
                 1050},
        // The balance stops at 32767, and the interest shown is what is paid,
        // also when the interest reaches beyond 16 bits (96000 minutes).
        RateCase{"BalanceStopsAt32767", "INTEREST 10\r\n", 32000, 3,
                 " Calculated interest of 10 % per day is 767 minutes.\n\n", 32767},
        RateCase{"InterestStopsAt32767", "INTEREST 10\r\n", 32000, 30,
                 " Calculated interest of 10 % per day is 767 minutes.\n\n", 32767}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The days since the last visit in whole 24-hour periods, on both sides of
// 2000, and what a last visit that is no date or lies ahead does: no line
// of days, no interest, and the day's counters stay. The account holds 100
// minutes at 1 % a day (a minute a day), 24 as the day's net, 7 given away
// and a withdrawal as the last movement; the caller takes 1 minute out.
struct DayCase {
  const char* name;
  int days_before;  // the last visit, this many days and minutes before now
  int minutes_before;
  int days;                       // 0: no line of days
  const char* written = nullptr;  // or the last visit as written
  // A visit at noon that day: the days are counted from the calendar.
  std::chrono::year_month_day noon_of{};
  std::string LastVisit() const { return written != nullptr ? written : VisitBefore(days_before, minutes_before); }
};
void PrintTo(const DayCase& c, std::ostream* os) { *os << c.name; }

class InterestTransferDays : public InterestTransferCall, public ::testing::WithParamInterface<DayCase> {};

TEST_P(InterestTransferDays, CountAndReset) {
  const DayCase& c = GetParam();
  const std::string last_visit = c.LastVisit();
  Open("INTEREST 1\r\n", Caller(), {JohnsAccount(100, 24, 0x47, last_visit)});
  const CallResult r = Run(Seat::KeyFile, {{"", "W"}, {"", "1\r"}, {"", "Q"}});
  const std::string plain = r.caller(Seat::KeyFile);
  const int days = c.noon_of.ok() ? DaysSinceNoonOf(c.noon_of, plain) : c.days;
  const std::string screen = Seen(r, Seat::KeyFile, last_visit);
  std::string greeting = kWelcomeBack;
  if (days > 0) {
    greeting += " It's been " + std::to_string(days) + " days since your last visit on `<last visit>'.\n\n" +
                " Calculated interest of 1 % per day is " + std::to_string(days) +
                (days == 1 ? " minute.\n\n" : " minutes.\n\n");
  }
  EXPECT_NE(screen.find(greeting + Status(100 + std::max(days, 0))), std::string::npos) << screen;
  if (days > 0) {
    ExpectWrittenInThisCall(1, JohnsAccount(100 + days - 1, -1, 0x40, ""), r);
  } else {
    ExpectWrittenInThisCall(1, JohnsAccount(99, 23, 0x47, ""), r);
  }
}

using std::chrono::December;
using std::chrono::February;
using std::chrono::January;

INSTANTIATE_TEST_SUITE_P(
    Cases, InterestTransferDays,
    ::testing::Values(
        DayCase{"ThreeDays", 3, 1, 3}, DayCase{"OneMinuteShortOfThreeDays", 3, -1, 2}, DayCase{"OneDay", 1, 1, 1},
        // Yesterday by the calendar, but less than 24 hours ago.
        DayCase{"OneMinuteShortOfADay", 1, -1, 0}, DayCase{"AMinuteAgo", 0, 1, 0}, DayCase{"TheClockSetBack", -2, 0, 0},
        DayCase{"NoDateAtAll", 0, 0, 0, "xx Xyz 99 12:00:00"}, DayCase{"AnEmptyLastVisit", 0, 0, 0, ""},
        DayCase{"TheLastDayOf1999", 0, 0, 0, "31 Dec 99 12:00:00", std::chrono::year{1999} / December / 31},
        DayCase{"TheLeapDayOf2000", 0, 0, 0, "29 Feb 00 12:00:00", std::chrono::year{2000} / February / 29},
        DayCase{"TheDayBeforeIt", 0, 0, 0, "28 Feb 00 12:00:00", std::chrono::year{2000} / February / 28},
        DayCase{"TheFirstYearOf19xx", 0, 0, 0, "01 Jan 80 12:00:00", std::chrono::year{1980} / January / 1},
        // 79 is 2079: a visit ahead of now.
        DayCase{"TheLastYearOf20xx", 0, 0, 0, "31 Dec 79 12:00:00"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A pass that writes nothing (an amount that is no number) leaves the old
// last visit on disk: the next pass shows the same days and pays the same
// interest again, and only the deposit's pass keeps it. The call after that
// is on the same day and pays nothing.
class InterestTransferAgain : public InterestTransferCall, public ::testing::WithParamInterface<Seat> {};

TEST_P(InterestTransferAgain, UntilAPassWritesTheAccount) {
  const Seat seat = GetParam();
  const std::string last_visit = VisitBefore(3, 1);
  Open("INTEREST 1\r\n", Caller(), {JohnsAccount(200, 0, 0x00, last_visit)});
  const std::string days = " It's been 3 days since your last visit on `<last visit>'.\n\n";
  const std::string paid = " Calculated interest of 1 % per day is 6 minutes.\n\n";
  const CallResult r = Run(seat, {{"Q)uit ? ", "D"},
                                  {"Deposit how many ? ", "x\r"},
                                  {"Q)uit ? ", "D"},
                                  {"Deposit how many ? ", "1\r"},
                                  {"Q)uit ? ", "Q"}});
  const std::string screen = Seen(r, seat, last_visit);
  EXPECT_NE(screen.find(kTitle + "\n" + kWelcomeBack + days + paid + Status(206) +
                        " D)eposit, W)ithdraw, Q)uit ? D\n\n You have 45 minutes. Deposit how many ? x\n\n" + kTitle +
                        "\n" + days + paid + Status(206) +
                        " D)eposit, W)ithdraw, Q)uit ? D\n\n You have 45 minutes. Deposit how many ? 1\n\n" + kTitle +
                        "\n 20 Min. OnToday,  44 Min. Remain.  207 Min. on Account.\n\n"),
            std::string::npos)
      << screen;
  EXPECT_EQ(Count(screen, "It's been"), 2u) << screen;
  ExpectWrittenInThisCall(1, JohnsAccount(207, 1, 0x00, ""), r);

  const CallResult again = Run(seat, {{"Q)uit ? ", "Q"}});
  const std::string next = Seen(again, seat);
  EXPECT_NE(next.find(kWelcomeBack + " 20 Min. OnToday,  44 Min. Remain.  207 Min. on Account.\n\n"), std::string::npos)
      << next;
}

INSTANTIATE_TEST_SUITE_P(Seats, InterestTransferAgain, ::testing::Values(Seat::KeyFile, Seat::Line),
                         [](const ::testing::TestParamInfo<Seat>& param_info) { return SeatName(param_info.param); });

// ---------------------------------------------------------------------------
// Minute transfers. John Smith's bank: the header record, his own account
// (200 minutes, last seen a minute ago), then Mary Jones (50), John
// Smithson (10), Bob Smith (90) and Big JOHN SMITH (5).

const std::string kWhom = "\n\n Transfer to whom ? [User name or Search string]: ";
const std::string kWhomAtLeast3 =
    "\n\n Transfer to whom ? [User name or Search string],\n\n (Your Search String must be atleast 3 characters.): ";

std::string Offer(const std::string& name) { return "\n\n Transfer to `" + name + "' [y,N,q,?] ? "; }
std::string LongOffer(const std::string& name) { return "\n\n Transfer to `" + name + "' [Y)es, N)o, Q)uit] ? "; }

// From the recipient prompt to the amount prompt: the search text, the
// account chosen with y, its balance (and limit), the caller's minutes and
// the most he may give.
std::string Chosen(const std::string& search, const std::string& name, int balance, int start, int most,
                   const std::string& limit = "") {
  return kWhom + search + Offer(name) + "y\n\n " + name + " has " + std::to_string(balance) + " minutes." + limit +
         "\n\n You have " + std::to_string(start) + " Minutes. Transfer Amount ( Maximum " + std::to_string(most) +
         " Min.) ? ";
}
// Mary Jones chosen by John with his 200 minutes.
const std::string kMaryChosen = Chosen("mary", "Mary Jones", 50, 200, 60);

class InterestTransferMinutes : public InterestTransferCall {
 protected:
  // John's account with the last movement and the minutes given away today
  // in `activity`; his stored privilege level is 5.
  static std::string John(int balance = 200, std::uint8_t activity = 0x00) {
    return JohnsAccount(balance, 3, activity, VisitBefore(0, 1), 5);
  }
  static std::vector<std::string> Bank(const std::string& john = John(),
                                       const std::string& mary = Holder("Mary Jones", 50)) {
    return {john, mary, Holder("John Smithson", 10), Holder("Bob Smith", 90), Holder("Big JOHN SMITH", 5)};
  }
  // The call: T at the first menu, the answers, Q at the next menu.
  static std::vector<Answer> Transfer(std::vector<Answer> answers, bool hot_keys = true) {
    answers.insert(answers.begin(), Answer{"Q)uit ? ", hot_keys ? "T" : "T\r"});
    answers.push_back({"Q)uit ? ", hot_keys ? "Q" : "Q\r"});
    return answers;
  }
  // What the caller saw from the T at the first menu to the next title line.
  static std::string TransferScreen(const std::string& screen) {
    const std::size_t from = screen.find("Q)uit ? T");
    if (from == std::string::npos) return "no T at the menu: " + screen;
    const std::size_t to = screen.find(" +------", from);
    return screen.substr(from + 9, to == std::string::npos ? std::string::npos : to - from - 9);
  }
  std::vector<std::string> Transfers() {
    std::vector<std::string> lines;
    for (const std::string& line : Log()) {
      if (line.find("transfered") != std::string::npos) lines.push_back(line);
    }
    return lines;
  }
};

class InterestTransferBooking : public InterestTransferMinutes, public ::testing::WithParamInterface<Seat> {};

// John gives Mary 20 minutes of his 200; 5 minutes given away earlier today
// leave an allowance of 55.
TEST_P(InterestTransferBooking, BooksBothAccountsTheHeaderAndTheLog) {
  const Seat seat = GetParam();
  Open("TRANSFER-OK\r\n", Caller(), Bank(John(200, 0x45)));
  const CallResult r =
      Run(seat, Transfer({{"Search string]: ", "mary\r"}, {"[y,N,q,?] ? ", "y"}, {"Min.) ? ", "20\r"}}));
  EXPECT_EQ(Seen(r, seat), kTitle + "\n" + kWelcomeBack + Status(200) + " D)eposit, W)ithdraw, T)ransfer, Q)uit ? T" +
                               Chosen("mary", "Mary Jones", 50, 200, 55) + "20\n\n" + kTitle + "\n" + Status(180) +
                               " D)eposit, W)ithdraw, T)ransfer, Q)uit ? Q\n\n" + Status(180) + kTitle);

  // Mary's balance alone changes; John's account has the transfer as its
  // last movement, 25 minutes given away today, his privilege level now and
  // the last visit of the call; the header counts the transfer.
  const std::string now = dir.Read(kBankFile);
  ASSERT_EQ(now.size(), bank.size());
  EXPECT_EQ(RecordOf(now, 2), Put16(RecordOf(bank, 2), kBalanceAt, 70));
  ExpectWrittenInThisCall(1, JohnsAccount(180, 3, 0xD9, "", 2), r);
  EXPECT_EQ(RecordOf(now, 0), Put16(RecordOf(bank, 0), kBalanceAt, 6));
  EXPECT_EQ(now.substr(std::size_t{3} * 64), bank.substr(std::size_t{3} * 64));
  // The transfer's pass writes no time remaining to the caller's record.
  EXPECT_EQ(dir.Read(kUserFile), user);
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "+ BNK  John Smith - Enters the HoraSafe v2.14.",
                       "+ BNK  OnToday = 20, Remains = 45, Online = 0, Balance = 200.",
                       "= BNK  John Smith - transfered 20 min. to Mary Jones.",
                       "+ BNK  John Smith - Leaves the HoraSafe v2.14.",
                       "+ BNK  OnToday = 20, Remains = 45, Online = 0, Balance = 180.",
                       "",
                   }));
}

INSTANTIATE_TEST_SUITE_P(Seats, InterestTransferBooking, ::testing::Values(Seat::KeyFile, Seat::Keyboard, Seat::Line),
                         [](const ::testing::TestParamInfo<Seat>& param_info) { return SeatName(param_info.param); });

// The header record after a transfer: the banner over the first 35 bytes of
// its name field, the count raised while below 32000, and the first counted
// pass also sets its last visit.
struct HeaderCase {
  const char* name;
  int passes;
  int passes_after;
  bool visit_set;
};
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class InterestTransferHeader : public InterestTransferMinutes, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(InterestTransferHeader, CountsTheTransfer) {
  const HeaderCase& c = GetParam();
  Open("TRANSFER-OK\r\n", Caller(), Bank(), c.passes);
  // Another banner with bytes after its end, up to the last byte of the field.
  std::string header = RecordOf(bank, 0);
  header.replace(0, 36, std::string("An old banner\0", 14) + std::string(22, 'x'));
  bank.replace(0, 64, header);
  dir.Write(kBankFile, bank);
  const CallResult r = Run(Seat::KeyFile, Transfer({{"", "mary\r"}, {"", "y"}, {"", "20\r"}}));
  std::string expected = HeaderBytes(c.passes_after, "01 Jan 26 10:00:00");
  expected[35] = 'x';
  if (c.visit_set) {
    ExpectWrittenInThisCall(0, expected, r);
  } else {
    EXPECT_EQ(RecordOf(dir.Read(kBankFile), 0), expected);
  }
  EXPECT_EQ(FieldOf(dir.Read(kBankFile), 2, kBalanceAt), 70);
}

INSTANTIATE_TEST_SUITE_P(Cases, InterestTransferHeader,
                         ::testing::Values(HeaderCase{"TheFirstCounted", 0, 1, true},
                                           HeaderCase{"AnotherOne", 5, 6, false},
                                           HeaderCase{"TheCountStopsAt32000", 32000, 32000, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Two callers: John gives Mary 20 minutes, calls again and gives her 50, of
// which the 40 left of his allowance move; T is then no longer offered to
// him. Mary calls, finds 110 minutes and gives John 10 back, so that John,
// calling last, has 150.
TEST_F(InterestTransferMinutes, TwoCallersSeeTheirNewBalances) {
  Open("TRANSFER-OK\r\n", Caller(), Bank());
  Run(Seat::KeyFile, Transfer({{"", "mary\r"}, {"", "y"}, {"", "20\r"}}));

  const CallResult second =
      Run(Seat::Line, Transfer({{"Search string]: ", "mary\r"}, {"[y,N,q,?] ? ", "y"}, {"Min.) ? ", "50\r"}}));
  const std::string john = Seen(second, Seat::Line);
  EXPECT_NE(john.find(kWelcomeBack + Status(180)), std::string::npos) << john;
  EXPECT_NE(john.find(Chosen("mary", "Mary Jones", 70, 180, 40) +
                      "50\n\n The Maximum Transfer amount of 40 Minutes was transfered!\n\n" + kTitle + "\n" +
                      Status(140) + " D)eposit, W)ithdraw, Q)uit ? Q"),
            std::string::npos)
      << john;

  const UserBytes mary = Caller().Name("Mary Jones");
  dir.Write(kUserFile, mary.str());
  const CallResult third =
      Run(Seat::Line, Transfer({{"Search string]: ", "smith\r"}, {"[y,N,q,?] ? ", "y"}, {"Min.) ? ", "10\r"}}));
  const std::string seen_by_mary = Seen(third, Seat::Line);
  EXPECT_NE(seen_by_mary.find(" Welcome back to the Time Bank `Mary Jones'.\n\n" + Status(110) +
                              " D)eposit, W)ithdraw, T)ransfer, Q)uit ? T" +
                              Chosen("smith", "John Smith", 140, 110, 60) + "10\n\n" + kTitle + "\n" + Status(100)),
            std::string::npos)
      << seen_by_mary;

  dir.Write(kUserFile, user);
  const CallResult last = Run(Seat::KeyFile, {{"", "TQ"}});
  const std::string seen_last = Seen(last, Seat::KeyFile);
  EXPECT_NE(seen_last.find(kWelcomeBack + Status(150) + " D)eposit, W)ithdraw, Q)uit ? Q"), std::string::npos)
      << seen_last;

  const std::string now = dir.Read(kBankFile);
  EXPECT_EQ(FieldOf(now, 1, kBalanceAt), 150);
  EXPECT_EQ(static_cast<std::uint8_t>(now[64 + kActivityAt]), 0xC0 | 60);
  EXPECT_EQ(FieldOf(now, 2, kBalanceAt), 100);
  EXPECT_EQ(static_cast<std::uint8_t>(now[std::size_t{2} * 64 + kActivityAt]), 0xC0 | 10);
  EXPECT_EQ(FieldOf(now, 0, kBalanceAt), 8);
  EXPECT_EQ(Transfers(), (std::vector<std::string>{
                             "= BNK  John Smith - transfered 20 min. to Mary Jones.",
                             "= BNK  John Smith - transfered 40 min. to Mary Jones.",
                             "= BNK  Mary Jones - transfered 10 min. to John Smith.",
                         }));
}

// The search: the accounts whose names hold the text, whatever the letter
// case, one at a time in file order, never the caller's own nor one whose
// name holds the caller's; the answers to each; the end of the search.
// Nothing is booked.
struct SearchCase {
  const char* name;
  std::vector<Answer> answers;
  std::string shown;  // from the T at the menu to the next title line
  const char* config = "";
  bool hot_keys = true;
};
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class InterestTransferSearch : public InterestTransferMinutes,
                               public ::testing::WithParamInterface<std::tuple<SearchCase, Seat>> {};

TEST_P(InterestTransferSearch, OffersEachOtherMatchingAccount) {
  const auto& [c, seat] = GetParam();
  Open(std::string("TRANSFER-OK\r\n") + c.config, Caller().Options(c.hot_keys ? 0x01 : 0x00), Bank());
  const CallResult r = Run(seat, Transfer(c.answers, c.hot_keys));
  EXPECT_EQ(TransferScreen(Seen(r, seat)), c.shown);
  EXPECT_EQ(dir.Read(kBankFile), bank);
  EXPECT_EQ(dir.Read(kUserFile), user);
  EXPECT_EQ(Transfers(), std::vector<std::string>{});
}

const char kOffered[] = "[y,N,q,?] ? ";
const char kOfferedLong[] = "Q)uit] ? ";

INSTANTIATE_TEST_SUITE_P(
    Cases, InterestTransferSearch,
    ::testing::Combine(
        ::testing::Values(
            SearchCase{.name = "NeverTheCallersOwnNorOneHoldingHisName",
                       .answers = {{"Search string]: ", "SMITH\r"}, {kOffered, "n"}},
                       .shown = kWhom + "SMITH" + Offer("Bob Smith") +
                                "n\n\n No more occurrences of `SMITH' in User Names.\n\n"},
            SearchCase{.name = "OnlyTheCallersName",
                       .answers = {{"Search string]: ", "john\r"}},
                       .shown = kWhom + "john\n\n Can't find `john' in any other User Names!\n\n"},
            SearchCase{.name = "NoAndEnterGoOn",
                       .answers = {{"Search string]: ", "o\r"}, {kOffered, "n"}, {kOffered, "\r"}},
                       .shown = kWhom + "o" +
                                Offer("Mary Jones") + "n" + Offer("Bob Smith") +
                                "\n\n No more occurrences of `o' in User Names.\n\n"},
            // The long prompt holds for that account only; Q ends the search
            // without a word.
            SearchCase{.name = "QuestionMarkThenQuit",
                       .answers = {{"Search string]: ", "o\r"}, {kOffered, "?"}, {kOfferedLong, "n"}, {kOffered, "Q"}},
                       .shown = kWhom + "o" + Offer("Mary Jones") + "?" + LongOffer("Mary Jones") + "n" +
                                Offer("Bob Smith") + "Q\n\n"},
            SearchCase{.name = "LowerCaseQuit",
                       .answers = {{"Search string]: ", "o\r"}, {kOffered, "q"}},
                       .shown = kWhom + "o" + Offer("Mary Jones") + "q\n\n"},
            // Backspace shows nothing and waits for the next key; an empty
            // amount then moves nothing.
            SearchCase{.name = "BackspaceWaitsForAnotherKey",
                       .answers = {{"Search string]: ", "mary\r"}, {kOffered, "\by"}, {"Min.) ? ", "\r"}},
                       .shown = kMaryChosen + "\n\n"},
            // Without hot keys a key waits for Enter, and Backspace takes it
            // back.
            SearchCase{.name = "HotKeysOffBackspaceTakesTheKeyBack",
                       .answers = {{"Search string]: ", "mary\r"}, {kOffered, "y\bn\r"}},
                       .shown = kWhom + "mary" + Offer("Mary Jones") +
                                "y\b \bn\n\n No more occurrences of `mary' in User Names.\n\n",
                       .hot_keys = false},
            SearchCase{.name = "HotKeysOffYesWithEnter",
                       .answers = {{"Search string]: ", "mary\r"}, {kOffered, "y\r"}, {"Min.) ? ", "\r"}},
                       .shown = kMaryChosen + "\n\n",
                       .hot_keys = false},
            // An answer shorter than MINSEARCH is asked for again.
            SearchCase{.name = "ShortSearchTextAskedAgain",
                       .answers = {{"characters.): ", "ma\r"}, {"characters.): ", "mar\r"}, {kOffered, "n"}},
                       .shown = kWhomAtLeast3 + "ma" + kWhomAtLeast3 + "mar" + Offer("Mary Jones") +
                                "n\n\n No more occurrences of `mar' in User Names.\n\n",
                       .config = "MINSEARCH 3\r\n"},
            SearchCase{.name = "AnEmptyAnswer", .answers = {{"Search string]: ", "\r"}}, .shown = kWhom + "\n\n"}),
        ::testing::Values(Seat::KeyFile, Seat::Line)),
    [](const auto& param_info) {
      return std::string(std::get<0>(param_info.param).name) + "_" + SeatName(std::get<1>(param_info.param));
    });

// The part of the name that matched is shown in its own colour, in the
// letters of the name, not of the search text.
TEST_F(InterestTransferMinutes, TheMatchedPartStandsOut) {
  Open("TRANSFER-OK\r\n", Caller(), Bank());
  const CallResult r = Run(Seat::KeyFile, Transfer({{"", "MIT\r"}, {"", "n"}}));
  EXPECT_NE(r.local.find("\x1b[0;1;37;40m`Bob S\x1b[0;1;35;40mmit\x1b[0;1;37;40mh' \x1b[0;0;36;40m["),
            std::string::npos)
      << Plain(r.local);
}

// The amount: within the caller's balance, the allowance of the day
// (MAXTRANSFER, 60 by default, less what was given away today) and the
// room the recipient has below its account limit, or below 32767 without
// one. Mary Jones is the only other account.
struct AmountCase {
  const char* name;
  const char* config;
  int mary_balance;
  int mary_priv;
  int given_today;
  const char* typed;
  const char* limit_shown;  // after the recipient's balance
  int maximum;              // in the prompt
  const char* reply;        // after the typed amount
  int moved;
};
void PrintTo(const AmountCase& c, std::ostream* os) { *os << c.name; }

class InterestTransferAmount : public InterestTransferMinutes, public ::testing::WithParamInterface<AmountCase> {};

TEST_P(InterestTransferAmount, StaysWithinTheLimits) {
  const AmountCase& c = GetParam();
  Open(std::string("TRANSFER-OK\r\n") + c.config, Caller(),
       {John(200, static_cast<std::uint8_t>(c.given_today)), Holder("Mary Jones", c.mary_balance, c.mary_priv)});
  const CallResult r = Run(Seat::KeyFile, Transfer({{"", "mary\r"}, {"", "y"}, {"", std::string(c.typed) + "\r"}}));
  EXPECT_EQ(TransferScreen(Seen(r, Seat::KeyFile)),
            Chosen("mary", "Mary Jones", c.mary_balance, 200, c.maximum, c.limit_shown) + c.typed + c.reply + "\n\n");
  if (c.moved == 0) {
    EXPECT_EQ(dir.Read(kBankFile), bank);
    EXPECT_EQ(Transfers(), std::vector<std::string>{});
    return;
  }
  const std::string now = dir.Read(kBankFile);
  EXPECT_EQ(RecordOf(now, 2), Put16(RecordOf(bank, 2), kBalanceAt, c.mary_balance + c.moved));
  ExpectWrittenInThisCall(
      1, JohnsAccount(200 - c.moved, 3, static_cast<std::uint8_t>(0xC0 | (c.given_today + c.moved)), "", 2), r);
  EXPECT_EQ(FieldOf(now, 0, kBalanceAt), 6);
  EXPECT_EQ(Transfers(), std::vector<std::string>{"= BNK  John Smith - transfered " + std::to_string(c.moved) +
                                                  " min. to Mary Jones."});
}

constexpr char kLimit100[] = " Account Limit is 100 minutes.";
constexpr char kMost60[] = "\n\n The Maximum Transfer amount of 60 Minutes was transfered!";

INSTANTIATE_TEST_SUITE_P(
    Cases, InterestTransferAmount,
    ::testing::Values(
        AmountCase{"WithinEveryLimit", "", 50, 2, 0, "20", "", 60, "", 20},
        AmountCase{"CutToTheAllowance", "", 50, 2, 0, "100", "", 60, kMost60, 60},
        AmountCase{"CutToWhatIsLeftOfIt", "", 50, 2, 50, "20", "", 10,
                   "\n\n The Maximum Transfer amount of 10 Minutes was transfered!", 10},
        AmountCase{"CutToMaxTransfer", "MAXTRANSFER 30\r\n", 50, 2, 0, "45", "", 30,
                   "\n\n The Maximum Transfer amount of 30 Minutes was transfered!", 30},
        AmountCase{"MoreThanTheBalance", "", 50, 2, 0, "300", "", 60, "\n\n You don't have that much time !", 0},
        AmountCase{"CutToTheRecipientsLimit", "WORTHY 0 100\r\n", 90, 3, 0, "30", kLimit100, 10,
                   "\n\n You can only transfer 10 minutes. The Account is FULL!", 10},
        AmountCase{"WithinTheRecipientsLimit", "WORTHY 0 100\r\n", 90, 3, 0, "5", kLimit100, 10, "", 5},
        // The recipient could take 70, the allowance is the lower bound.
        AmountCase{"CutToTheAllowanceBelowTheLimit", "WORTHY 0 100\r\n", 30, 3, 0, "80", kLimit100, 60, kMost60, 60},
        AmountCase{"ALimitWithRoomToSpare", "WORTHY 0 1000\r\n", 90, 3, 0, "100", " Account Limit is 1000 minutes.", 60,
                   kMost60, 60},
        // Without a limit the recipient's balance holds at most 32767.
        AmountCase{"CutToWhatTheBalanceHolds", "", 32760, 2, 0, "30", "", 7,
                   "\n\n You can only transfer 7 minutes. The Account is FULL!", 7},
        AmountCase{"ABalanceThatHoldsNoMore", "", 32767, 2, 0, "5", "", 0,
                   "\n\n You can only transfer 0 minutes. The Account is FULL!", 0},
        AmountCase{"FiveCharacters", "", 50, 2, 0, "12345", "", 60, "", 0},
        AmountCase{"TenInFiveCharacters", "", 50, 2, 0, "00010", "", 60, "", 0},
        AmountCase{"Negative", "", 50, 2, 0, "-5", "", 60,
                   "\n\n Transfer unavailable at this time. Are you trying to steal ?", 0},
        AmountCase{"Zero", "", 50, 2, 0, "0", "", 60, "", 0},
        AmountCase{"NotANumber", "", 50, 2, 0, "2x", "", 60, "", 0},
        AmountCase{"Nothing", "", 50, 2, 0, "", "", 60, "", 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A transfer in the first pass of a new day: the interest is part of the
// minutes John can give, the allowance starts afresh although 7 minutes
// went on the earlier day, and the transfer writes the interest and the new
// last visit, so the next pass pays nothing. A hidden and marked recipient
// is offered like any other; REMOVE_HIDDEN_STATUS unhides the caller only.
TEST_F(InterestTransferMinutes, OnANewDayGivesTheInterestToo) {
  const std::string last_visit = VisitBefore(3, 1);
  std::string john = JohnsAccount(200, 25, 0x47, last_visit);
  john[62] = 1;
  std::string mary = Holder("Mary Jones", 50);
  mary[62] = 1;
  mary[63] = 1;
  Open("TRANSFER-OK\r\nINTEREST 1\r\nREMOVE_HIDDEN_STATUS\r\n", Caller(), Bank(john, mary));
  const CallResult r =
      Run(Seat::Line, Transfer({{"Search string]: ", "mary\r"}, {kOffered, "y"}, {"Min.) ? ", "20\r"}}));
  const std::string screen = Seen(r, Seat::Line, last_visit);
  EXPECT_NE(screen.find(kWelcomeBack + " It's been 3 days since your last visit on `<last visit>'.\n\n" +
                        " Calculated interest of 1 % per day is 6 minutes.\n\n" + Status(206) +
                        " D)eposit, W)ithdraw, T)ransfer, Q)uit ? T" + Chosen("mary", "Mary Jones", 50, 206, 60) +
                        "20\n\n" + kTitle + "\n" + Status(186)),
            std::string::npos)
      << screen;
  EXPECT_EQ(Count(screen, "It's been"), 1u) << screen;
  // The day's net is the one the account held on disk.
  ExpectWrittenInThisCall(1, JohnsAccount(186, 25, 0xD4, "", 2), r);
  EXPECT_EQ(RecordOf(dir.Read(kBankFile), 2), Put16(mary, kBalanceAt, 70));
}

// An account opened in this call is offered no transfer until its first
// deposit has put it in the bank data file; from then on it is an account
// like any other.
TEST_F(InterestTransferMinutes, ANewAccountIsOfferedTransfersAfterItsFirstDeposit) {
  Open("TRANSFER-OK\r\n", Caller(), {Holder("Mary Jones", 50), Holder("Bob Smith", 90)});
  const CallResult r = Run(Seat::KeyFile, {{"", "T"}, {"", "D"}, {"", "10\r"}, {"", "Q"}});
  const std::string screen = Seen(r, Seat::KeyFile);
  EXPECT_NE(screen.find(" 20 Min. OnToday,  45 Min. Remain.  0 Min. on Account.\n\n D)eposit, Q)uit ? D\n\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find(" 20 Min. OnToday,  35 Min. Remain.  10 Min. on Account.\n\n"
                        " D)eposit, W)ithdraw, T)ransfer, Q)uit ? Q\n"),
            std::string::npos)
      << screen;
}

// A recipient at its account limit is full: no amount is asked for.
TEST_F(InterestTransferMinutes, ARecipientAtItsLimitIsFull) {
  Open("TRANSFER-OK\r\nWORTHY 0 100\r\n", Caller(), Bank(John(), Holder("Mary Jones", 100, 3)));
  const CallResult r = Run(Seat::Line, Transfer({{"Search string]: ", "mary\r"}, {kOffered, "y"}}));
  EXPECT_EQ(TransferScreen(Seen(r, Seat::Line)),
            kWhom + "mary" + Offer("Mary Jones") + "y\n\n Mary Jones has 100 minutes. Bank account is FULL!\n\n");
  EXPECT_EQ(dir.Read(kBankFile), bank);
  EXPECT_EQ(Transfers(), std::vector<std::string>{});
}

// A caller idle past INACTIVITY, or who hangs up, at any prompt of the
// transfer: the visit ends there, no further account is offered, and
// nothing moves. What was typed before the line dropped is the amount, as
// with a deposit.
struct TransferEndCase {
  const char* name;
  Seat seat;
  bool idle;  // INACTIVITY 1; otherwise the caller hangs up
  std::vector<Answer> answers;
  std::string shown;  // on the local screen, from the T at the menu to the end of the transfer
  int moved;
};
void PrintTo(const TransferEndCase& c, std::ostream* os) { *os << c.name; }

class InterestTransferEnd : public InterestTransferMinutes, public ::testing::WithParamInterface<TransferEndCase> {};

TEST_P(InterestTransferEnd, EndsTheVisit) {
  const TransferEndCase& c = GetParam();
  Open(std::string("TRANSFER-OK\r\n") + (c.idle ? "INACTIVITY 1\r\n" : ""), Caller(), Bank());
  std::vector<Answer> answers = c.answers;
  answers.insert(answers.begin(), Answer{"Q)uit ? ", "T"});
  const auto started = std::chrono::steady_clock::now();
  const CallResult r = Run(c.seat, answers);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(6));
  // The local screen; once the line has dropped the door shows nothing more,
  // not even there.
  EXPECT_EQ(TransferScreen(Seen(r, Seat::KeyFile)), c.shown + (c.idle ? Status(200 - c.moved) : ""));

  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 3u);
  const std::string why = c.idle ? "! BNK  John Smith - Inactivity Time Exceeded. (1 secs)."
                                 : "! BNK  John Smith - Lost Carrier in HoraSafe v2.14.";
  EXPECT_EQ(
      std::vector<std::string>(log.end() - 3, log.end()),
      (std::vector<std::string>{
          why, "+ BNK  OnToday = 20, Remains = 45, Online = 0, Balance = " + std::to_string(200 - c.moved) + ".", ""}));
  EXPECT_EQ(dir.Read(kUserFile), user);
  if (c.moved == 0) {
    EXPECT_EQ(dir.Read(kBankFile), bank);
    EXPECT_EQ(Transfers(), std::vector<std::string>{});
  } else {
    EXPECT_EQ(FieldOf(dir.Read(kBankFile), 1, kBalanceAt), 200 - c.moved);
    EXPECT_EQ(FieldOf(dir.Read(kBankFile), 2, kBalanceAt), 50 + c.moved);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterestTransferEnd,
    ::testing::Values(
        TransferEndCase{"IdleAtTheRecipient", Seat::Line, true, {}, kWhom + "\n\n", 0},
        // Bob Smith matches too, but is not offered.
        TransferEndCase{"IdleAtACandidate",
                        Seat::Line,
                        true,
                        {{"Search string]: ", "o\r"}},
                        kWhom + "o" + Offer("Mary Jones") + "\n\n",
                        0},
        // An amount whose time ran out is not booked.
        TransferEndCase{"IdleWhileTypingTheAmount",
                        Seat::Line,
                        true,
                        {{"Search string]: ", "mary\r"}, {kOffered, "y"}, {"Min.) ? ", "2"}},
                        kMaryChosen + "2\n\n",
                        0},
        TransferEndCase{
            "IdleAtTheAmountOnTheConsole", Seat::KeyFile, true, {{"", "mary\r"}, {"", "y"}}, kMaryChosen + "\n\n", 0},
        TransferEndCase{"HangUpAtTheRecipient", Seat::Line, false, {HangUpAfter("Search string]: ")}, kWhom, 0},
        TransferEndCase{"HangUpAtACandidate",
                        Seat::Line,
                        false,
                        {{"Search string]: ", "o\r"}, HangUpAfter(kOffered)},
                        kWhom + "o" + Offer("Mary Jones"),
                        0},
        TransferEndCase{"HangUpAtTheAmount",
                        Seat::Line,
                        false,
                        {{"Search string]: ", "mary\r"}, {kOffered, "y"}, HangUpAfter("Min.) ? ")},
                        kMaryChosen,
                        0},
        TransferEndCase{"HangUpWhileTypingTheAmount",
                        Seat::Line,
                        false,
                        {{"Search string]: ", "mary\r"}, {kOffered, "y"}, {"Min.) ? ", "2"}, HangUpAfter("2")},
                        kMaryChosen + "2",
                        2}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// T is offered only with TRANSFER-OK, to an account that was not opened in
// this call (until its first deposit, see above), holds minutes and has given
// away less than MAXTRANSFER today, in a bank with another account; a T that
// is not offered is ignored.
struct OfferedCase {
  const char* name;
  const char* config = "TRANSFER-OK\r\n";
  int balance = 200;
  int given_today = 0;
  int days_since_visit = 0;  // 0: a minute ago
  bool new_caller = false;   // John has no account yet
  int others = 1;            // Mary Jones, then Bob Smith
  bool offered = false;
};
void PrintTo(const OfferedCase& c, std::ostream* os) { *os << c.name; }

class InterestTransferOffered : public InterestTransferMinutes, public ::testing::WithParamInterface<OfferedCase> {};

TEST_P(InterestTransferOffered, OnlyWhenItCanBeMade) {
  const OfferedCase& c = GetParam();
  std::vector<std::string> accounts;
  if (!c.new_caller) {
    accounts.push_back(
        JohnsAccount(c.balance, 0, static_cast<std::uint8_t>(c.given_today), VisitBefore(c.days_since_visit, 1)));
  }
  const std::string others[] = {Holder("Mary Jones", 5), Holder("Bob Smith", 5)};
  accounts.insert(accounts.end(), others, others + c.others);
  Open(c.config, Caller(), accounts);
  const CallResult r = Run(Seat::KeyFile, {{"", c.offered ? "Q" : "TQ"}});
  const std::string screen = Seen(r, Seat::KeyFile);
  EXPECT_EQ(screen.find(" T)ransfer, Q)uit ? Q\n") != std::string::npos, c.offered) << screen;
  EXPECT_EQ(screen.find("T)ransfer") != std::string::npos, c.offered) << screen;
  EXPECT_NE(screen.find("Q)uit ? Q\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Transfer to"), std::string::npos) << screen;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterestTransferOffered,
    ::testing::Values(
        OfferedCase{.name = "WithOneOtherAccount", .offered = true},
        OfferedCase{.name = "NotWithoutTransferOk", .config = ""},
        OfferedCase{.name = "NotWithoutAnotherAccount", .others = 0},
        OfferedCase{.name = "NotFromAnEmptyAccount", .balance = 0},
        OfferedCase{.name = "NotWithTheAllowanceUsedUp", .given_today = 60},
        OfferedCase{.name = "NotAtMaxTransfer", .config = "TRANSFER-OK\r\nMAXTRANSFER 30\r\n", .given_today = 30},
        OfferedCase{.name = "BelowMaxTransfer",
                    .config = "TRANSFER-OK\r\nMAXTRANSFER 30\r\n",
                    .given_today = 29,
                    .offered = true},
        // A new day gives a new allowance.
        OfferedCase{.name = "AllowanceUsedUpOnAnEarlierDay", .given_today = 60, .days_since_visit = 2, .offered = true},
        // An account opened in this call, even with free minutes.
        OfferedCase{
            .name = "NotToANewAccount", .config = "TRANSFER-OK\r\nNEWACCOUNT 50\r\n", .new_caller = true, .others = 2}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace horasafe
