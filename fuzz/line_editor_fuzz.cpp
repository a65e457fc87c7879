// Key and line input: the input is a script of steps, each led by a byte
// that picks it: the caller types on the line, the sysop types at the local
// keyboard, the carrier drops or comes back, or the door waits for a line,
// an amount, a menu choice, a key, or drains the line. Every wait has a
// short inactivity limit and each of its pauses moves the clock one second,
// so a wait that never ends stops the fuzzer.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "terminal/terminal.hpp"
#include "tests/support/capture_console.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/fake_line.hpp"
#include "tests/support/fake_waiter.hpp"
#include "util/text.hpp"

namespace {

using horasafe::WaitEnd;
using horasafe::fuzzing::Require;

struct Call {
  horasafe::testing::FakeClock clock{horasafe::LocalTime{1994, 1, 5, 14, 3, 9}};
  horasafe::Timing timing{clock};
  horasafe::testing::CaptureConsole console;
  horasafe::testing::FakeLine line;
  horasafe::testing::FakeWaiter waiter;
  horasafe::Terminal term{console, line, waiter};
};

void Wait(Call& call, FuzzedDataProvider& input, int kind) {
  call.timing.LastActivity = call.timing.SecondsSinceMidnight();
  const horasafe::WaitLimits limits = horasafe::WaitLimits::Caller(call.timing, input.ConsumeIntegralInRange(0, 5));
  call.waiter.idles = 0;
  const std::string accepted = input.ConsumeBytesAsString(input.ConsumeIntegralInRange(0, 4));
  const auto accepts = [&accepted](char key) { return accepted.find(key) != std::string::npos; };
  WaitEnd end = WaitEnd::Answered;
  switch (kind) {
    case 0: end = call.term.ReadLine(limits); break;
    case 1: end = call.term.ReadAmount(limits); break;
    case 2: end = call.term.ReadChoice(accepts, limits, input.ConsumeBool()); break;
    case 3: call.term.WaitForKey(input.ConsumeIntegral<char>(), limits); break;
    default: call.term.DrainInput(input.ConsumeBool()); break;
  }
  Require(call.term.InputLine.size() <= horasafe::kMaxText, "a typed line holds at most 255 characters");
  if (kind <= 1 && end == WaitEnd::Answered) Require(call.term.LineDone, "an answered line was ended by Enter");
  if (kind == 0 && end == WaitEnd::TimedOut) Require(call.term.InputLine.empty(), "a line that timed out is empty");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Call call;
  call.waiter.limit = 1000;
  call.waiter.TickSeconds(call.clock);
  call.term.RemoteActive = input.ConsumeBool();
  call.term.AvatarMode = input.ConsumeBool();
  while (input.remaining_bytes() > 0) {
    const int step = input.ConsumeIntegralInRange(0, 7);
    switch (step) {
      case 0: call.line.Type(input.ConsumeBytesAsString(input.ConsumeIntegralInRange(0, 300))); break;
      case 1: call.console.Type(input.ConsumeBytesAsString(input.ConsumeIntegralInRange(0, 300))); break;
      case 2: call.line.carrier = !call.line.carrier; break;
      default: Wait(call, input, step - 3); break;
    }
  }
  Wait(call, input, 0);
  return 0;
}
