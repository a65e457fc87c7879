/*
 * Holds the state of one run together while start-up settles it in stages. Settings and levels can
 * be changed until SettingsDecided closes them and copies out the values that the run starts from.
 * A NoLine stands in until AttachLine swaps in the real one, so there is a terminal from the
 * start. Questions about who owns the screen or standard error are answered from the expected port
 * before that swap, and from the attached line after it.
 */
#include "door/door_context.hpp"

#include <stdexcept>

#include "door/command_line.hpp"

namespace horasafe {

DoorContext::DoorContext(std::vector<std::string> arguments, const Clock& clock, Console& console, LineOpener open_line,
                         Waiter* waiter)
    : standard_error_(console.Charset()),
      args(std::move(arguments)),
      timing(clock),
      log(timing),
      sysop(console, log, standard_error_, system_log_,
            [this] {
              // The lambda may run only once construction is over, because line_ and
              // line_attached_ are declared after sysop and are not yet initialised here.
              return ReportSeats{CallerHasTheLocalScreen(), CallerHasStandardError()};
            }),
      access(sysop, timing, log, screen.Beep()),
      console_(console),
      open_line_(std::move(open_line)),
      waiter_(waiter),
      line_(std::make_unique<NoLine>()),
      terminal_(MakeTerminal(*line_)) {}

std::unique_ptr<Terminal> DoorContext::MakeTerminal(Line& line) {
  if (waiter_ != nullptr) return std::make_unique<Terminal>(console_, line, *waiter_);
  return std::make_unique<Terminal>(console_, line);
}

// Asking for write access too late throws, since a change made then would miss the copies
// SettingsDecided has taken.
Settings& DoorContext::SettingsToDecide() {
  if (settings_decided_) throw std::logic_error("the door's settings were decided at start-up");
  return settings_;
}

LevelTable& DoorContext::LevelsToDecide() {
  if (settings_decided_) throw std::logic_error("the door's privilege levels were decided at start-up");
  return levels_;
}

void DoorContext::SettingsDecided() {
  settings_decided_ = true;
  screen = ScreenTexts(settings_);
  flags.EventMinutes = settings_.EventMinutes;
  flags.ManagerName = settings_.ManagerName;
}

// LogEnabled is not consulted here, so that choice is left to whoever calls. An empty `going_on`
// leaves the report without its tail.
void DoorContext::OpenLog(std::string_view going_on) {
  log.OpenLog(settings.LogFile);
  if (log.enabled()) return;
  std::string report = "the log " + OpenFailureReport(settings.LogFile, log.OpenError());
  if (!going_on.empty()) report += "; " + std::string(going_on);
  sysop.Tell(report, Logged::ByTheReport);
}

void DoorContext::AttachLine(int fossil_port) {
  NamedLine opened = open_line_(fossil_port);
  std::unique_ptr<Line> line = std::move(opened.line);
  if (!line) line = std::make_unique<NoLine>();
  // The new terminal is built while the old one still exists, so that its output flags can be
  // copied over.
  auto terminal = MakeTerminal(*line);
  terminal->RemoteActive = terminal_->RemoteActive;
  terminal->AvatarMode = terminal_->AvatarMode;
  // The terminal goes before the line, because the old terminal was built on a reference to the
  // old line.
  terminal_ = std::move(terminal);
  line_ = std::move(line);
  line_attached_ = true;
  standard_error_is_the_line_ = StandardErrorIsTheLine(*line_);
  line_port_ = fossil_port;
  line_name_ = std::move(opened.name);
  line_problem_ = std::move(opened.problem);
}

bool DoorContext::CallerHasTheLocalScreen() const {
  if (line_attached_) return line_->UsesStandardStreams();
  // With a setting of 3 and no arguments this gives port 2; with no port, as for /E, the answer is
  // no.
  const std::optional<int> port = PortTheLineWillUse(args, settings.Port);
  return port && CallerLineTakesStandardStreams(*port);
}

bool DoorContext::CallerHasStandardError() const {
  if (line_attached_) return standard_error_is_the_line_;
  const std::optional<int> port = PortTheLineWillUse(args, settings.Port);
  return port && StandardErrorIsTheNamedLine(*port);
}

std::string LostCarrierLogText(const std::string& name) {
  return "BNK  " + name + " - Lost Carrier in HoraSafe " + kVersionText + ".";
}

}  // namespace horasafe
