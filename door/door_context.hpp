// Everything one run of the door owns: the settings, the caller's record,
// the run flags, the log, the local console and the caller's line.
#pragma once

#include <chrono>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/screen_texts.hpp"
#include "config/settings.hpp"
#include "door/sysop_reports.hpp"
#include "files/bank_file.hpp"
#include "files/bank_record.hpp"
#include "files/caller_record.hpp"
#include "files/handle_access.hpp"
#include "files/log.hpp"
#include "platform/caller_line.hpp"
#include "platform/console.hpp"
#include "platform/line.hpp"
#include "platform/sysop_report.hpp"
#include "platform/wait.hpp"
#include "terminal/output.hpp"
#include "util/clock.hpp"
#include "util/time_texts.hpp"

namespace horasafe {

// Opens the caller's line of a FOSSIL port number (0 = COM1), and says why
// when the line the sysop named cannot be used.
using LineOpener = std::function<NamedLine(int fossil_port)>;

// Run flags of the door, all false or 0 at the start but the minutes left to
// the event and the manager's name, which begin from the settings.
struct RunFlags {
  bool PurgeMode = false;
  bool SortMode = false;
  bool IsManager = false;
  bool HotKeys = false;
  bool FirstPassDone = false;
  bool OpenedThisCall = false;
  bool WelcomeShown = false;
  std::int16_t OnlineHalfMinutes = 0;
  std::int16_t HostTimeOnToday = 0;
  // The interest of the visit that raises the day's withdrawal ceiling.
  std::int16_t InterestAllowance = 0;
  // The minutes until the host's event: the settings' figure when start-up
  // has decided them, less every minute billed since.
  std::int16_t EventMinutes = 1440;
  // The bank manager at the keyboard, for the manager's log lines: the
  // settings' name, or the caller a MANAGER line names.
  std::string ManagerName;
};

class DoorContext {
  // First: the members below read them from their start.
  Settings settings_;
  LevelTable levels_;
  // Where the reports for the sysop are written.
  StandardErrorSink standard_error_;
  SystemLogSink system_log_;

 public:
  // Waits for input sleep on the line and the keyboard, or go to `waiter`
  // when one is given (a test's waiter moves a fake clock).
  DoorContext(std::vector<std::string> args, const Clock& clock, Console& console, LineOpener open_line,
              Waiter* waiter = nullptr);

  // The settings and the privilege-level table while start-up decides them
  // (the configuration file, then the command line); once it has, they are
  // only read, through `settings` and `levels`.
  Settings& SettingsToDecide();
  LevelTable& LevelsToDecide();
  // The end of deciding the settings: the run state that begins from them
  // (the screens' texts, the minutes left to the event) takes them.
  void SettingsDecided();

  // Opens the log the settings name. One that cannot be opened is reported
  // with its reason and `going_on` ("the call goes on without a log"), and
  // the run goes on with the log off.
  void OpenLog(std::string_view going_on);

  // Replaces the line (after the port is known) and keeps the output flags.
  void AttachLine(int fossil_port);
  // The FOSSIL port (0 = COM1) of the attached line.
  int LinePort() const { return line_port_; }
  // The name of the attached line, and why it cannot be used when the sysop
  // named a line that is not there; empty when it can be used.
  const std::string& LineName() const { return line_name_; }
  const std::string& LineProblem() const { return line_problem_; }
  Terminal& terminal() { return *terminal_; }
  Line& line() { return *line_; }
  Console& console() { return console_; }
  // The local screen is the caller's line: the line attached uses the
  // standard streams, or, before the port is known for sure, the line the
  // settings and the command line name will.
  bool CallerHasTheLocalScreen() const;
  // Standard error is the caller's line: decided once the line is attached,
  // from what its descriptors and standard error are; before, from the name
  // of the line the settings and the command line name.
  bool CallerHasStandardError() const;

  const std::vector<std::string> args;
  // What the configuration file and the command line said.
  const Settings& settings = settings_;
  const LevelTable& levels = levels_;
  // The colours and the beep the screens show, from the settings.
  ScreenTexts screen;
  Timing timing;
  Log log;
  // Where the reports meant for the sysop alone go: the local screen and
  // standard error, or, where standard error is the caller's, the system
  // log and the log.
  DoorReports sysop;
  HandleAccess access;
  CallerRecord caller;
  HeldCallerFile caller_file;  // the node's last-user file, for the whole call
  BankRecord HeaderTemplate;
  RunFlags flags;
  // How long the door waits for other programs to let the bank data file go.
  std::chrono::milliseconds BankLockWait = kBankLockWait;

 private:
  std::unique_ptr<Terminal> MakeTerminal(Line& line);

  Console& console_;
  LineOpener open_line_;
  Waiter* waiter_;
  std::unique_ptr<Line> line_;
  std::unique_ptr<Terminal> terminal_;
  bool settings_decided_ = false;
  bool line_attached_ = false;
  bool standard_error_is_the_line_ = false;
  int line_port_ = 0;
  std::string line_name_;
  std::string line_problem_;
};

// The log line's text of a caller whose line went, whether before the call
// began or during it.
std::string LostCarrierLogText(const std::string& name);

}  // namespace horasafe
