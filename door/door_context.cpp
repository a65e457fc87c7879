#include "door/door_context.hpp"

namespace horasafe {

DoorContext::DoorContext(std::vector<std::string> arguments, const Clock& clock, Console& console, LineOpener open_line,
                         Waiter* waiter)
    : args(std::move(arguments)),
      timing(clock),
      log(settings.LogEnabled, settings.LogFile, timing),
      access(console, timing, log, settings.Beep),
      console_(console),
      open_line_(std::move(open_line)),
      waiter_(waiter),
      line_(std::make_unique<NoLine>()),
      terminal_(MakeTerminal(*line_)) {}

std::unique_ptr<Terminal> DoorContext::MakeTerminal(Line& line) {
  if (waiter_ != nullptr) return std::make_unique<Terminal>(console_, line, *waiter_);
  return std::make_unique<Terminal>(console_, line);
}

void DoorContext::AttachLine(int fossil_port) {
  auto line = open_line_(fossil_port);
  auto terminal = MakeTerminal(*line);
  terminal->RemoteActive = terminal_->RemoteActive;
  terminal->AvatarMode = terminal_->AvatarMode;
  terminal_ = std::move(terminal);
  line_ = std::move(line);
}

}  // namespace horasafe
