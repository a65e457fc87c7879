#include "door/run_modes.hpp"

#include <optional>

#include "door/session.hpp"
#include "door/title_line.hpp"
#include "manager/bank_manager.hpp"
#include "manager/sort.hpp"
#include "platform/dos_name.hpp"
#include "platform/sysop_report.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

const std::string& C(const DoorContext& door, int n) { return door.screen.Colour(n); }

void Out(DoorContext& door, std::string_view text) { door.terminal().Output(text); }

// The manager run and the purge run; the log, when the purge opened it,
// takes its last lines.
void RunLocalManager(DoorContext& door, bool purge, const std::string& days_text) {
  door.terminal().AvatarMode = false;
  Out(door, TitleLine(door.screen, "", C(door, 6) + "Local Bank Manager", "\r"));
  BankFile bank;
  bank.SetLockWait(door.BankLockWait);
  if (!bank.Open(door.settings.BankFile)) {
    Out(door, "\n\n\r" + C(door, 2) + " * Error: " + C(door, 7) + "Can't find `" + C(door, 4) +
                  ProperCase(door.settings.BankFile) + C(door, 7) + "', and " + C(door, 2) + "*" + C(door, 6) + "NOT" +
                  C(door, 2) + "*" + C(door, 7) + " creating it!");
    door.sysop.Tell(OpenFailureReport(door.settings.BankFile, bank.OpenError()), Logged::ByTheReport);
    if (bank.OpenError() == kAmbiguousName) Terminate(door.log, 1);
  } else {
    bank.Seek(1);
    door.flags.IsManager = true;
    // Only the purge run writes to the log.
    if (purge) {
      if (door.settings.LogEnabled) door.OpenLog("the purge goes on without a log");
      door.flags.PurgeMode = true;
    }
    ManagerContext context(door.terminal(), door.settings, door.screen, door.levels, door.timing, door.log, bank);
    context.purge_mode = purge;
    context.screen_height = 24;
    context.purge_days = days_text;
    BankManager manager(context);
    {
      // The purge run holds the file from its mark-by-age to the end of its
      // deletion pass, which rewrites the file from the records it marked.
      std::optional<BankLock> run_lock;
      if (purge) run_lock.emplace(bank.Lock(LockKind::Exclusive));
      manager.Run();
    }
    bank.Close();
    if (door.log.enabled() && purge && manager.MarkedByAge()) door.log.WriteEmptyLine();
  }
  const std::string now = door.timing.DateTimeText();
  Out(door, TitleLine(door.screen, "\n\n\r", DateTimeMiddle(door.screen, now), "\n\r"));
  EndLog(door.log, 0);
}

}  // namespace

void RunManagerMode(DoorContext& door) { RunLocalManager(door, false, std::string()); }

void RunPurgeMode(DoorContext& door, const std::string& days_text) { RunLocalManager(door, true, days_text); }

bool RunSortMode(DoorContext& door, const std::string& upper_argument) {
  const Settings& s = door.settings;
  BankFile bank;
  bank.SetLockWait(door.BankLockWait);
  if (!bank.Open(s.BankFile)) {
    Out(door, "\n\r " + ProperCase(s.BankFile) + " does not exist!" + door.screen.Beep());
    door.sysop.Tell(OpenFailureReport(s.BankFile, bank.OpenError()), Logged::ByTheReport);
    Terminate(door.log, 1);
  }
  const std::int32_t count = bank.RecordCount();
  if (count > kMaxAccounts) {
    Out(door, "\n\r Too Manys Accounts (" + Decimal(count) + "), Maximum is " + Decimal(kMaxAccounts) + "." + "\n\n\r");
    Out(door, " Try PURGING by date, the `/D#' option.\n");
    bank.Close();
    Terminate(door.log, 1);
  }
  door.flags.SortMode = true;
  const bool normal_order = upper_argument.find('-') == std::string::npos;
  const std::string keys = From(upper_argument, 2);
  bool sorted = false;
  const struct {
    const char* word;
    SortKey key;
  } sorts[] = {{"NAME", SortKey::Name}, {"DATE", SortKey::Date}, {"AMOUNT", SortKey::Amount}};
  for (const auto& sort : sorts) {
    if (keys.find(sort.word) == std::string::npos) continue;
    // At the DOS prompt the sort shows its progress plainly and quietly.
    door.screen.Quiet();
    Out(door, "\n\r Sorting " + ProperCase(s.BankFile) + " by " + sort.word +
                  (normal_order ? "" : ", in REVERSE order") + ".");
    sorted = SortBankFile(
        bank, sort.key, normal_order,
        SortScreen{[&door](std::string_view t) { Out(door, t); }, door.screen.Colour(6), door.screen.Beep()});
  }
  bank.Close();
  if (!sorted) return false;
  Out(door, "\n\r");
  EndLog(door.log, 0);
  return true;
}

void RunSessionLoop(DoorContext& door) {
  Session session(door);
  session.Run();
}

}  // namespace horasafe
