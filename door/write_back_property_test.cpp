// Random passes of a caller (deposit, withdrawal, ByteBank, transfer, an
// amount whose time runs out, a hang-up while typing) on random accounts
// under random account limits, daily limits and interest, each racing with
// a change another program makes to the same account between the pass's
// search and its write-back: the same caller's pass on another line, VEDIRA,
// a sort, a manager edit, a transfer from another caller, a deletion.
// After each: no account is above its limit or below 0, and every minute is
// where the logs, the screen and the caller's record say it is.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/minute_rules.hpp"
#include "tests/support/door_call.hpp"
#include "tests/support/session_fixture.hpp"
#include "zivara/output_sink.hpp"
#include "zivara/zivara_run.hpp"

namespace horasafe {
namespace {

using testing::AccountOf;
using testing::BankFileOf;
using testing::I16At;
using testing::SessionRun;

enum class Action { Deposit, Withdrawal, ByteBank, Transfer, TimeOut, HangUp };
enum class Race { None, OtherPass, Vedira, Sort, ManagerHide, ManagerBalance, TransferIn, Deletion };

const char* NameOf(Action a) {
  constexpr const char* names[] = {"deposit", "withdrawal", "ByteBank", "transfer", "time-out", "hang-up"};
  return names[static_cast<int>(a)];
}
const char* NameOf(Race r) {
  constexpr const char* names[] = {"nothing",     "another pass",   "VEDIRA",        "a sort",
                                   "a hide edit", "a balance edit", "a transfer in", "a deletion"};
  return names[static_cast<int>(r)];
}

constexpr int kInactivity = 20;
// The moment of the other programs' runs that race with the pass.
constexpr LocalTime kRaceTime{2026, 12, 20, 13, 59, 0};

// One drawn case.
struct Case {
  int account_limit = 0;  // of level NORMAL, both callers'
  int daily_limit = 0;
  int interest_tenths = 0;  // percent a day, in tenths
  int days_of_interest = 0;
  int days_ago = 0;  // of John's last visit
  int balance = 0;
  int net = 0;
  int transferred = 0;
  int time_remaining = 0;
  int time_on_today = 0;
  int downloads = 0;
  int baud = 0;
  int mary = 0;  // Mary Jones's balance
  Action action = Action::Deposit;
  int typed = 0;
  Race race = Race::None;
  bool other_deposits = true;  // the other pass's kind
  int other_amount = 0;
  int race_figure = 0;  // the balance the sysop sets, or the minutes Mary gives

  std::string Describe() const {
    std::ostringstream out;
    out << NameOf(action) << " of " << typed << " racing with " << NameOf(race) << " (" << other_amount << "/"
        << race_figure << (other_deposits ? " in" : " out") << "); limits " << daily_limit << "/" << account_limit
        << ", interest " << interest_tenths / 10.0 << "% for at most " << days_of_interest << " days; John " << balance
        << " net " << net << " sent " << transferred << " seen " << days_ago << " days ago, " << time_remaining
        << " left, " << time_on_today << " on today, " << downloads << " Kb at " << baud << "; Mary " << mary;
    return out.str();
  }
};

int Between(std::mt19937& random, int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

Case Draw(std::mt19937& random) {
  Case c;
  c.account_limit = Between(random, 0, 2) == 0 ? 0 : Between(random, 1, 400);
  c.daily_limit = Between(random, 0, 1) == 0 ? 0 : Between(random, 30, 300);
  c.interest_tenths = std::vector<int>{0, 0, 5, 10, 50, 100}[static_cast<std::size_t>(Between(random, 0, 5))];
  c.days_of_interest = Between(random, 0, 2);
  c.days_ago = Between(random, 0, 3);
  const int top = c.account_limit != 0 ? c.account_limit : 500;
  // Now and then an account over a limit lowered since.
  c.balance = Between(random, 0, 9) == 0 ? Between(random, top, top + 100) : Between(random, 0, top);
  c.net = Between(random, -200, 200);
  c.transferred = Between(random, 0, 59);
  c.time_remaining = Between(random, 1, 120);
  c.time_on_today = Between(random, 0, 90);
  c.downloads = Between(random, 0, 3) == 0 ? 0 : Between(random, 1, 3000);
  c.baud = std::vector<int>{0, 2400, 9600}[static_cast<std::size_t>(Between(random, 0, 2))];
  c.mary = Between(random, 0, top);
  c.action = static_cast<Action>(Between(random, 0, 5));
  c.typed = Between(random, 1, 130);
  c.race = static_cast<Race>(Between(random, 0, 7));
  c.other_deposits = Between(random, 0, 1) == 0;
  c.other_amount = Between(random, 1, 60);
  c.race_figure = Between(random, 0, top + 50);
  return c;
}

std::string LevelLine(const Case& c) {
  return "NORMAL " + std::to_string(c.daily_limit) + " " + std::to_string(c.account_limit) + "\r\n";
}

std::string ConfigText(const Case& c) {
  std::string text = "TRANSFER-OK\r\nINACTIVITY " + std::to_string(kInactivity) + "\r\n" + LevelLine(c);
  if (c.interest_tenths != 0) text += "INTEREST " + std::to_string(c.interest_tenths) + "/10\r\n";
  if (c.days_of_interest != 0) text += "DAYSOFINTEREST " + std::to_string(c.days_of_interest) + "\r\n";
  return text;
}

std::string VisitDaysAgo(int days) {
  // The calls are on 20 Dec 26 at 14:03.
  char text[32];
  std::snprintf(text, sizeof text, "%02d Dec 26 10:00:00", 20 - days);
  return text;
}

// What the door's log says this pass moved.
struct Logged {
  int deposited = 0;
  int withdrawn = 0;
  int spent = 0;
  int given = 0;
  int lines = 0;
};

Logged ReadLog(const std::string& log) {
  static const std::regex kDeposit(R"(BNK  Deposits (\d+) min\. Time Remaining)");
  static const std::regex kWithdrawal(R"(BNK  Withdrew (\d+) min\. Time Remaining)");
  static const std::regex kByteBank(R"(BNK  Withdrew (\d+) min\. Downloads)");
  static const std::regex kGiven(R"(BNK  John Smith - transfered (\d+) min\. to Mary Jones\.)");
  Logged logged;
  for (const std::string& line : testing::LogLines(log)) {
    std::smatch m;
    if (std::regex_search(line, m, kDeposit)) {
      logged.deposited += std::stoi(m[1]);
    } else if (std::regex_search(line, m, kWithdrawal)) {
      logged.withdrawn += std::stoi(m[1]);
    } else if (std::regex_search(line, m, kByteBank)) {
      logged.spent += std::stoi(m[1]);
    } else if (std::regex_search(line, m, kGiven)) {
      logged.given += std::stoi(m[1]);
    } else {
      continue;
    }
    ++logged.lines;
  }
  return logged;
}

// A number the screen shows after `text`, if it does.
std::optional<int> Shown(const std::string& screen, const std::string& text) {
  const std::size_t at = screen.find(text);
  if (at == std::string::npos) return std::nullopt;
  return std::atoi(screen.c_str() + at + text.size());
}

class WriteBackProperty : public SessionRun {
 protected:
  void Rewrite(const std::function<void(std::vector<BankRecord>&)>& change) {
    const std::string before = Bank();
    std::vector<BankRecord> accounts = testing::AccountsIn(before);
    change(accounts);
    std::string bytes = before.substr(0, 64);
    for (const BankRecord& a : accounts) bytes.append(reinterpret_cast<const char*>(a.data()), 64);
    dir.Write("Horasafe.Dat", bytes);
  }
  void ChangeAccount(const std::string& name, const std::function<void(BankRecord&)>& change) {
    Rewrite([&](std::vector<BankRecord>& accounts) {
      for (BankRecord& a : accounts) {
        if (a.Name() == name) change(a);
      }
    });
  }

  // A door on line 2 for the same caller, on a clock of its own (its
  // visit reads 13:59, the pass's 14:03): a deposit or a withdrawal, then Q.
  static void OtherPass(const Case& c) {
    testing::RunOtherDoor({"/T2", "/LOTHER.LOG"}, kRaceTime,
                          std::string(c.other_deposits ? "D" : "W") + "\r" + std::to_string(c.other_amount) + "\rQ\r");
  }

  void Vedira() {
    testing::FakeClock vedira_clock{kRaceTime};
    zivara::StringSink out;
    zivara::StringSink errors;
    EXPECT_EQ(zivara::RunZivara({"/BHorasafe.Dat", "/UUSER.BBS", "/LVEDIRA.LOG"}, vedira_clock, out, errors), 0)
        << errors.text;
  }

  static void SortByAmount() { testing::RunOtherDoor({"/SAMOUNT"}, kRaceTime); }

  void RaceWith(const Case& c) {
    switch (c.race) {
      case Race::None: break;
      case Race::OtherPass: OtherPass(c); break;
      case Race::Vedira: Vedira(); break;
      case Race::Sort: SortByAmount(); break;
      case Race::ManagerHide:
        ChangeAccount("John Smith", [](BankRecord& r) { r.SetHidden(r.Hidden() != 0 ? 0 : 1); });
        break;
      case Race::ManagerBalance:
        ChangeAccount("John Smith", [&](BankRecord& r) { r.SetBalance(static_cast<std::int16_t>(c.race_figure)); });
        break;
      case Race::TransferIn: {
        // Mary gives John what his account still takes of the figure, as her
        // door books it.
        const std::optional<BankRecord> john = FindAccount("John Smith");
        if (!john) break;
        const int room = RoomUnderLimit(AccountLimit(static_cast<std::int16_t>(c.account_limit)), john->Balance());
        const int given = std::min({c.race_figure, room, static_cast<int>(FindAccount("Mary Jones")->Balance())});
        ChangeAccount("John Smith",
                      [&](BankRecord& r) { r.SetBalance(static_cast<std::int16_t>(r.Balance() + given)); });
        ChangeAccount("Mary Jones", [&](BankRecord& r) {
          r.SetBalance(static_cast<std::int16_t>(r.Balance() - given));
          r.SetLastVisit("20 Dec 26 13:59:00");
        });
        break;
      }
      case Race::Deletion:
        Rewrite([](std::vector<BankRecord>& accounts) {
          std::erase_if(accounts, [](const BankRecord& a) { return a.Name() == "John Smith"; });
        });
        break;
    }
  }

  void WriteFiles(const Case& c) {
    for (const char* log : {"BANK.LOG", "OTHER.LOG", "VEDIRA.LOG"}) std::filesystem::remove(log);
    Config(ConfigText(c));
    const testing::UserBytes john = Caller()
                                        .TimeRemaining(c.time_remaining)
                                        .TimeOnToday(c.time_on_today)
                                        .DownloadsToday(c.downloads)
                                        .BaudRate(c.baud);
    WriteCaller(john);
    dir.Write("LASTUS02.BBS", john.str());
    dir.Write("USER.BBS", Caller("Sam Sysop").str() + Caller("Mary Jones").TimeOnToday(500).str() +
                              Caller().TimeOnToday(500).str());
    BankRecord account = AccountOf("John Smith", c.balance, c.net);
    account.SetLastVisit(VisitDaysAgo(c.days_ago));
    account.SetTransferredToday(static_cast<std::uint8_t>(c.transferred));
    BankRecord mary = AccountOf("Mary Jones", c.mary);
    dir.Write("Horasafe.Dat", BankFileOf({AccountOf("Zed Zulu", 7), account, mary}));
  }

  // The keys of the caller's pass, the race just before the last answer,
  // and Q at the next menu.
  void Script(const Case& c) {
    const std::string amount = std::to_string(c.typed);
    int race_at = 2;
    switch (c.action) {
      case Action::Deposit: Keys(1, "D\r"), Keys(3, amount + "\r"); break;
      case Action::Withdrawal: Keys(1, "W\r"), Keys(3, amount + "\r"); break;
      case Action::ByteBank: Keys(1, "B\r"), Keys(3, amount + "\r"); break;
      case Action::Transfer:
        Keys(1, "T\r"), Keys(3, "mary\r"), Keys(5, "y\r"), Keys(7, amount + "\r");
        race_at = 6;
        break;
      case Action::TimeOut: Keys(1, "D\r"), Keys(3, amount); break;  // no Enter
      case Action::HangUp:
        remote = true;
        Keys(1, "D\r"), Keys(3, amount);
        hang_up_at = 5;
        break;
    }
    // An amount whose time runs out ends the session.
    if (c.action != Action::TimeOut) Keys(12, "Q\r");
    At(race_at, [this, c] {
      found_ = FindAccount("John Smith");
      RaceWith(c);
      now_ = FindAccount("John Smith");
      mary_now_ = FindAccount("Mary Jones");
    });
  }

  void RunCase(const Case& c) {
    ForgetScript();
    remote = false;
    hang_up_at = -1;
    found_.reset();
    now_.reset();
    clock.Set(LocalTime{2026, 12, 20, 14, 3, 9});
    console.screen.clear();
    line.sends.clear();
    mary_now_.reset();
    waiter.idles = 0;
    WriteFiles(c);
    const std::string caller_before = LastUser();
    Script(c);
    ASSERT_EQ(Run(), 0);
    Check(c, caller_before);
  }

  void Check(const Case& c, const std::string& caller_before) {
    const std::string screen = testing::Plain(console.screen);
    const Logged logged = ReadLog(Log());
    const std::optional<BankRecord> john = FindAccount("John Smith");
    const std::optional<BankRecord> mary = FindAccount("Mary Jones");
    // No account below 0; one the pass wrote is not above its limit (one
    // over a limit lowered since stays so until a pass writes it).
    const auto within_limit = [&c](const std::optional<BankRecord>& account) {
      if (c.account_limit != 0 && account) {
        EXPECT_LE(account->Balance(), c.account_limit) << account->Name();
      }
    };
    for (const auto& account : {john, mary}) {
      if (account) {
        EXPECT_GE(account->Balance(), 0) << account->Name();
      }
    }
    const int moved = logged.deposited - logged.withdrawn;
    const std::string caller = LastUser();
    if (!found_) {
      // The pass ended before the race: nothing was chosen or nothing asked.
      EXPECT_EQ(logged.lines, 0) << Log();
      return;
    }
    if (!john) {
      // Deleted, and the pass wrote nothing back (a transfer is refused).
      EXPECT_FALSE(now_);
      EXPECT_EQ(logged.lines, 0) << Log();
      return;
    }
    // Only this pass writes a visit at 14:03.
    const bool wrote_visit = john->LastVisit().starts_with("20 Dec 26 14:03:");
    // The caller's time moved by what the log says the account took or gave.
    EXPECT_EQ(I16At(caller, 110), I16At(caller_before, 110) - moved) << Log();
    const double rate = c.baud == 0 ? 78.5454545 : c.baud / 11.0 * 60.0 / 1000.0;
    const int erased = static_cast<int>(std::trunc(logged.spent * rate));
    EXPECT_EQ(I16At(caller, 170), logged.spent == 0 ? c.downloads : std::max(c.downloads - erased, 0));
    if (!wrote_visit) {
      // An aborted or unchosen pass writes nothing: the account is as the race left it.
      if (now_) {
        EXPECT_EQ(*john, *now_);
      }
      EXPECT_EQ(logged.lines, 0) << Log();
      return;
    }
    within_limit(john);
    if (logged.given > 0) within_limit(mary);
    // The account the write-back started from: as the race left it, with
    // the pass's welcome when nobody else booked a visit since (or when the
    // account was deleted, the pass's own), and cut to the limit.
    const BankRecord& base = now_ ? *now_ : *found_;
    const bool welcome_counts = !now_ || now_->LastVisitView() == found_->LastVisitView();
    int interest = 0;
    for (const char* period : {" % per day is ", " % per week is ", " % per month is ", " % per year is "}) {
      if (const std::optional<int> shown = Shown(screen, period)) {
        interest = *shown;
        break;
      }
    }
    int balance = base.Balance() + (welcome_counts ? interest : 0);
    if (c.account_limit != 0) balance = std::min(balance, c.account_limit);
    const bool day_reset = welcome_counts && c.days_ago > 0;
    int net = day_reset ? 0 : base.TodayNet();
    if (c.action == Action::Transfer) net = base.TodayNet();  // a transfer leaves the day's net alone
    EXPECT_EQ(john->Balance(), balance + moved - logged.spent - logged.given) << Log() << screen;
    EXPECT_EQ(john->TodayNet(), net + moved) << Log();
    // What was booked is what the caller typed, unless a rule cut it; a cut
    // under the lock is shown.
    if (c.action == Action::Deposit && logged.deposited < c.typed && logged.lines > 0) {
      // Cut at the prompt to the room it showed, or under the lock to what
      // still fitted.
      const bool full = c.account_limit != 0 ? john->Balance() == c.account_limit : john->Balance() == 32767;
      const std::optional<int> room = Shown(screen, " Maximum Deposit is ");
      EXPECT_TRUE(full || john->TodayNet() == 32767 || (room && *room == logged.deposited)) << Log() << screen;
      EXPECT_NE(screen.find(" Maximum deposit is " + std::to_string(logged.deposited) + " minutes. Pay attention !"),
                std::string::npos)
          << screen;
    }
    if (c.action == Action::Withdrawal && logged.withdrawn < c.typed && logged.lines > 0) {
      const std::optional<int> ceiling = Shown(screen, " Maximum withdrawal is ");
      EXPECT_TRUE(john->Balance() == 0 || (ceiling && *ceiling == logged.withdrawn)) << Log() << screen;
    }
    if (c.action == Action::Transfer && logged.given > 0) {
      ASSERT_TRUE(mary && mary_now_);
      EXPECT_EQ(mary->Balance(), mary_now_->Balance() + logged.given);
      EXPECT_EQ(john->TransferredToday(), (day_reset ? 0 : base.TransferredToday()) + logged.given);
    }
    ++written_;
    if (logged.lines > 0) ++booked_;
  }

  std::optional<BankRecord> found_;     // John's account when the race began
  std::optional<BankRecord> now_;       // and when it ended
  std::optional<BankRecord> mary_now_;  // Mary's then
  long written_ = 0;                    // cases whose pass wrote its visit back
  long booked_ = 0;                     // and booked minutes
};

long FromEnvironment(const char* name, long otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::stol(value) : otherwise;
}

TEST_F(WriteBackProperty, NoMinuteIsLostOrMadeWhateverWritesBesideThePass) {
  const auto seed = static_cast<unsigned>(FromEnvironment("HORASAFE_PROPERTY_SEED", std::random_device{}()));
  const long cases = FromEnvironment("HORASAFE_PROPERTY_CASES", HORASAFE_PROPERTY_CASES);
  std::printf("write-back property seed %u (HORASAFE_PROPERTY_SEED=%u repeats it), %ld cases\n", seed, seed, cases);
  std::mt19937 random(seed);
  for (long i = 0; i < cases; ++i) {
    const Case c = Draw(random);
    SCOPED_TRACE("case " + std::to_string(i) + ": " + c.Describe());
    RunCase(c);
    if (HasFailure()) break;
  }
  std::printf("%ld cases: %ld wrote their visit back, %ld of them booked minutes\n", cases, written_, booked_);
}

}  // namespace
}  // namespace horasafe
