// The sysop's bank manager: an account browser and editor over the open bank
// data file, with listing, searching, jumping, sorting, editing, marking by
// hand or by age, and the deletion of marked accounts when it is left. It
// runs in the manager run (/E), the purge run (/D#) and from the door's menu
// for a caller with the manager right.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/screen_texts.hpp"
#include "config/settings.hpp"
#include "files/bank_file.hpp"
#include "files/bank_record.hpp"
#include "files/log.hpp"
#include "manager/visit_days.hpp"
#include "terminal/terminal.hpp"
#include "util/time_texts.hpp"

namespace horasafe {

// What the manager works with; it belongs to the run that starts it.
struct ManagerContext {
  ManagerContext(Terminal& t, const Settings& s, const ScreenTexts& st, const LevelTable& l, Timing& tm, Log& lg,
                 BankFile& b)
      : terminal(t), settings(s), screen(st), levels(l), timing(tm), log(lg), bank(b), manager_name(s.ManagerName) {}

  Terminal& terminal;
  const Settings& settings;
  const ScreenTexts& screen;
  const LevelTable& levels;
  Timing& timing;
  Log& log;
  BankFile& bank;  // open, positioned one record past the record to show first
  bool purge_mode = false;
  bool account_is_new = false;  // the door's caller has an account only in memory
  int screen_height = 24;
  std::string purge_days;  // the number of days of /D#
  // The bank manager at the keyboard, in capitals: the settings' name, or
  // the caller a MANAGER line names.
  std::string manager_name;
};

// The account line of the browser: number, name, activity marker, last
// visit and balance, with the search text, the hidden mark and the
// deletion mark shown in colour.
std::string FormatAccountLine(const BankRecord& record, std::int32_t number, std::string_view search_text,
                              const ScreenTexts& screen);

class BankManager {
 public:
  explicit BankManager(ManagerContext& context) : m_(context) {}
  BankManager(const BankManager&) = delete;
  BankManager& operator=(const BankManager&) = delete;

  // Runs until Q)uit (in the purge run, until the purge is done).
  void Run();

  // The record read last: the one Q)uit went back to, or the last one the
  // deletion pass read.
  const BankRecord& record() const { return current_; }
  bool ManagerAccountDeleted() const { return manager_account_deleted_; }
  bool MarkedByAge() const { return marked_by_age_; }

 private:
  enum class Command { Done, Ignored, Quit };
  enum class Page { Go, Stop };

  // The browser.
  void Enter();
  void ShowCurrent();
  Command Perform(char key);
  void Next(char key);
  void Previous(char key);
  void List(char key);
  void Find(char key);
  void Jump(char key);
  void SortCommand();
  void RenumberMarks(const std::vector<std::int32_t>& order);
  void Exit(char key);
  Page Paged();
  void LookForStopKey();
  std::string ReadSearchLine();
  std::int32_t Count() { return m_.bank.RecordCount(); }
  std::int32_t CurrentNumber() { return m_.bank.Position() - 1; }
  void ShowLine(const BankRecord& record, std::int32_t number, std::string_view end);

  // The edit menu.
  void EditAccount(char key);
  Command EditCommand(char key);
  void ReadCurrent(std::int32_t n);
  void WriteCurrent();
  bool FindEdited(std::int32_t& n, BankRecord& now);
  void Limits(char key);
  void Add(char key);
  void Hide(char key);
  Command Mark(char key);
  Command PromptLine(char key, const std::string& prompt);
  Command Rename(char key);
  Command Date(char key);
  Command Balance(char key);

  // Marking by age and the deletion of marked accounts. The limit of a
  // mark-by-age: accounts last seen more than `days` days before the day
  // `today` are old.
  struct AgeLimit {
    std::int64_t today = 0;
    std::int64_t days = 0;
  };
  bool IsOld(const BankRecord& record, const AgeLimit& limit);
  // The mark an account has once a mark-by-age is over it: none when it is
  // young, 1 when it is old and neither hidden nor marked, else its own.
  std::uint8_t MarkByAge(const BankRecord& record, const AgeLimit& limit);
  void MarkOlderThan(char key);
  // The mark-by-age of the manager's P)urge: every account read, the old
  // ones listed, the marks that change written in place. Whether it leaves
  // an old account marked.
  bool MarkInPlace(const AgeLimit& limit);
  // The purge run's: whether an old account is left marked, for its
  // deletion pass to drop.
  bool PurgeFindsOldAccount();
  void UnmarkInPlace(std::int32_t first, std::int32_t last);
  void DeleteMarkedAccounts();
  void MarkedInThisRun(std::int32_t number, bool marked);
  void ForgetMarks();
  void NoteMark(const BankRecord& record);
  bool HolderCameBack(const BankRecord& record) const;

  // Waits without an inactivity limit: a key, or a line ended by Enter (or
  // by a lost carrier, with what was typed so far). With no caller on the
  // line and the local keyboard at its end (a run from cron, standard input
  // a file or a pipe that has ended) no key can come, and a wait ends at
  // once: with no key, or a line with nothing typed.
  char SingleKey();
  bool ReadLine();  // true when the line was ended with Enter
  // The key of the main menu and the edit menu, which wait for nothing but
  // a key: Q, which leaves the menu, once no key can come.
  char MenuKey();
  // Sets Key to a key from either end, waiting with the limits; Key is
  // empty when the wait ended without one.
  WaitEnd AwaitKey(const WaitLimits& limits);

  const std::string& C(int n) { return m_.screen.Colour(n); }
  void Out(std::string_view text) { m_.terminal.Output(text); }

  ManagerContext& m_;
  BankRecord current_;
  BankRecord as_read_;  // the account being edited as it was read, for what the sysop changed
  std::int32_t entry_record_ = 0;
  std::int32_t hidden_count_ = 0;
  // The accounts marked in this run, by record number: only these count,
  // so a mark-by-age that unmarks an account marked in an earlier run does
  // not undo what this run marked.
  std::vector<bool> marked_in_run_;
  std::int32_t marked_count_ = 0;
  // The last visit of every account this run marked, or found marked when
  // it read it, by name: a door takes the mark off when the holder calls,
  // and the deletion pass keeps an account whose last visit is no longer
  // the one seen here (its holder came back meanwhile) and says so.
  std::map<std::string, std::string, std::less<>> marks_seen_;
  // The purge run's limit, which its deletion pass applies again as it
  // rewrites the file.
  AgeLimit purge_limit_;
  VisitDays visit_days_;
  std::string search_text_;
  int page_length_ = 22;
  int lines_on_page_ = 1;
  bool non_stop_ = false;
  bool manager_account_deleted_ = false;
  bool marked_by_age_ = false;
};

}  // namespace horasafe
