#include "terminal/terminal.hpp"

#include "terminal/avatar.hpp"

namespace horasafe {

Terminal::Terminal(Console& console, Line& line)
    : console_(console), line_(line), own_waiter_(std::make_unique<PollWaiter>(line, console)), waiter_(*own_waiter_) {
  if (line_.UsesStandardStreams()) console_.Detach();
}

Terminal::Terminal(Console& console, Line& line, Waiter& waiter) : console_(console), line_(line), waiter_(waiter) {
  if (line_.UsesStandardStreams()) console_.Detach();
}

void Terminal::Output(std::string_view text) {
  if (!RemoteActive) {
    console_.Write(text);
    return;
  }
  if (!CarrierDetect()) return;
  // The whole text goes to the line in one piece; the local screen gets it
  // unconverted.
  if (!text.empty()) {
    if (AvatarMode) {
      line_.Send(AnsiToAvatar(text));
    } else {
      line_.Send(text);
    }
  }
  console_.Write(text);
}

}  // namespace horasafe
