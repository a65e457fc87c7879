// One run of HoraSafe from its arguments to its exit code.
#pragma once

#include <string>
#include <vector>

#include "door/door_context.hpp"

namespace horasafe {

// Waits for input sleep on the line and the keyboard, or go to `waiter` when
// one is given; a test may also wait less for the bank data file's lock.
int RunHoraSafe(const std::vector<std::string>& args, const Clock& clock, Console& console, LineOpener open_line,
                Waiter* waiter = nullptr, std::chrono::milliseconds bank_lock_wait = kBankLockWait);

}  // namespace horasafe
