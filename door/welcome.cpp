// The welcome of the caller, once a run, and at the first visit on a later
// day the reset of the daily counters and the interest on the balance.
#include <algorithm>
#include <cmath>

#include "door/session.hpp"
#include "util/date_arith.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

// A count of minutes that stops at 32767 instead of overflowing the field.
std::int16_t Minutes16(double minutes) { return static_cast<std::int16_t>(std::clamp(minutes, 0.0, 32767.0)); }

// The interest rate for the largest period in which it reaches a sensible
// size: the number with its decimals, trailing zeros, then leading zeros,
// then a last point taken off (0.50 reads .5, 2.000 reads 2).
struct RateText {
  std::string rate;
  const char* period;
};

RateText InterestRateText(double interest) {
  const double per_year = interest * 365;
  RateText text;
  if (per_year >= 365) {
    text = {Fixed(interest, 3), "per day is "};
  } else if (per_year >= 52) {
    text = {Fixed(interest * 7.0192307, 3), "per week is "};
  } else if (per_year >= 12) {
    text = {Fixed(interest * 30.416667, 2), "per month is "};
  } else {
    text = {Fixed(interest * 365, 2), "per year is "};
  }
  std::string& r = text.rate;
  while (!r.empty() && r.back() == '0') r.pop_back();
  r.erase(0, r.find_first_not_of('0') == std::string::npos ? r.size() : r.find_first_not_of('0'));
  if (!r.empty() && r.back() == '.') r.pop_back();
  return text;
}

}  // namespace

void Session::WelcomeAndInterest() {
  BankRecord& account = pass_.Account;
  RunFlags& flags = door_.flags;
  if (!flags.WelcomeShown) {
    Out(C(4) + " Welcome " + (flags.OpenedThisCall ? "" : "back ") + "to the Time Bank `" + C(7) +
        Printable(account.Name()) + C(4) + "'." + "\n\n\r");
    flags.WelcomeShown = true;
  }
  const std::string& previous = pass_.PreviousVisit;
  const std::int64_t last = DateTextToDay(previous);
  account.SetLastVisit(door_.timing.DateTimeText());
  const std::string now = account.LastVisit();
  std::int64_t today = DateTextToDay(now);
  // Days are whole 24-hour periods: yesterday at 22:00 to today at 08:00 is none.
  if (From(previous, 10) > From(now, 10)) --today;
  // A last visit that is no date counts as a visit today: no reset and no
  // interest, instead of a day count in the millions.
  const std::int64_t days = today - last;
  if (last < 0 || days <= 0) return;

  account.SetTodayNet(0);
  account.SetTransferredToday(0);
  pass_.DayReset = true;
  // The last visit is a text of the bank data file, shown as such.
  const std::string shown_visit = Printable(previous);
  Out(C(4) + " It's been " + C(6) + Decimal(days) + C(4) + " days since your last visit on `" + C(6) +
      Cut(shown_visit, 9) + C(5) + From(shown_visit, 9) + C(4) + "'." + "\n\n\r");

  const Settings& s = door_.settings;
  const double per_day = account.Balance() * s.Interest / 100;
  flags.InterestAllowance = Minutes16(std::trunc(per_day * static_cast<double>(days)));
  if (s.DaysOfInterest != 0) {
    flags.InterestAllowance = std::min(flags.InterestAllowance, Minutes16(std::trunc(per_day * s.DaysOfInterest)));
  }
  // The balance stops at 32767 minutes: the interest shown is the interest paid.
  const std::int16_t interest = Minutes16(
      std::min(std::trunc(per_day * static_cast<double>(days)), 32767.0 - static_cast<double>(account.Balance())));
  if (interest == 0) return;
  const RateText rate = InterestRateText(s.Interest);
  Out(C(4) + " Calculated interest of " + C(3) + rate.rate + C(7) + " % " + C(4) + rate.period + C(6) +
      Decimal(interest) + C(4) + (interest == 1 ? " minute.\n\n\r" : " minutes.\n\n\r"));
  account.SetBalance(static_cast<std::int16_t>(account.Balance() + interest));
}

}  // namespace horasafe
