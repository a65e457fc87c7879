#include "door/run_modes.hpp"

#include <optional>

#include "door/session.hpp"
#include "door/title_line.hpp"
#include "manager/bank_manager.hpp"
#include "manager/sort.hpp"
#include "platform/sysop_report.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

const std::string& C(const DoorContext& door, int n) { return door.settings.Colour(n); }

void Out(DoorContext& door, std::string_view text) { door.terminal().Output(text); }

// The manager run and the purge run.
[[noreturn]] void RunLocalManager(DoorContext& door, bool purge, const std::string& days_text) {
  door.terminal().AvatarMode = false;
  Out(door, TitleLine(door.settings, "", C(door, 6) + "Local Bank Manager", "\r"));
  BankFile bank;
  bank.SetLockWait(door.BankLockWait);
  if (!bank.Open(door.settings.BankFile)) {
    Out(door, "\n\n\r" + C(door, 2) + " * Error: " + C(door, 7) + "Can't find `" + C(door, 4) +
                  ProperCase(door.settings.BankFile) + C(door, 7) + "', and " + C(door, 2) + "*" + C(door, 6) + "NOT" +
                  C(door, 2) + "*" + C(door, 7) + " creating it!");
    ReportOpenFailure(door.settings.BankFile, bank.OpenError());
    door.settings.LogEnabled = false;
  } else {
    bank.Seek(1);
    door.flags.IsManager = true;
    if (purge) {
      if (door.settings.LogEnabled) door.log.OpenLog();
      door.flags.PurgeMode = true;
    } else {
      door.settings.LogEnabled = false;
    }
    ManagerContext context(door.terminal(), door.settings, door.levels, door.timing, door.log, bank);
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
    if (door.settings.LogEnabled && purge && manager.MarkedByAge()) door.log.WriteEmptyLine();
  }
  const std::string now = door.timing.DateTimeText();
  Out(door, TitleLine(door.settings, "\n\n\r", DateTimeMiddle(door.settings, now), "\n\r"));
  Terminate(door.log, 0);
}

}  // namespace

void RunManagerMode(DoorContext& door) { RunLocalManager(door, false, std::string()); }

void RunPurgeMode(DoorContext& door, const std::string& days_text) { RunLocalManager(door, true, days_text); }

void RunSortMode(DoorContext& door, const std::string& upper_argument) {
  Settings& s = door.settings;
  s.LogEnabled = false;
  BankFile bank;
  bank.SetLockWait(door.BankLockWait);
  if (!bank.Open(s.BankFile)) {
    Out(door, "\n\r " + ProperCase(s.BankFile) + " does not exist!" + s.Beep);
    ReportOpenFailure(s.BankFile, bank.OpenError());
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
    s.Beep.clear();
    s.Colour6.clear();
    Out(door, "\n\r Sorting " + ProperCase(s.BankFile) + " by " + sort.word +
                  (normal_order ? "" : ", in REVERSE order") + ".");
    sorted = SortBankFile(bank, sort.key, normal_order,
                          SortScreen{[&door](std::string_view t) { Out(door, t); }, s.Colour6, s.Beep});
  }
  bank.Close();
  if (sorted) {
    Out(door, "\n\r");
    Terminate(door.log, 0);
  }
}

void RunSessionLoop(DoorContext& door) {
  Session session(door);
  session.Run();
}

}  // namespace horasafe
