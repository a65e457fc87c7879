#include "tests/stress/stress_call.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <thread>

#include "tests/stress/stress_world.hpp"
#include "tests/support/door_call.hpp"
#include "tests/support/run_program.hpp"

namespace horasafe::stress {

namespace {

// Below this the caller neither withdraws nor gives minutes away, and above
// the top no more are deposited, so that doors on several lines at once
// never take an account below 0 or past 32767.
constexpr int kLowBalance = 400;
constexpr int kHighBalance = 30000;

enum class Waiting { Menu, Amount, Recipient, Offer, TransferAmount, End };

// The balance of the status line last shown before `at`.
int BalanceShownBefore(const std::string& screen, std::size_t at) {
  const std::size_t status = screen.rfind(" on Account.", at);
  if (status == std::string::npos) return 0;
  const std::size_t unit = screen.rfind(' ', status - 1);  // "Min." or "Minutes"
  if (unit == std::string::npos || unit == 0) return 0;
  const std::size_t number = screen.rfind(' ', unit - 1);
  try {
    return std::stoi(screen.substr(number + 1, unit - number - 1));
  } catch (const std::exception&) {
    return 0;
  }
}

class Caller {
 public:
  Caller(const CallPlan& plan, int fd, std::chrono::milliseconds pause) : plan_(plan), fd_(fd), pause_(pause) {}

  void Seen(std::string_view bytes) {
    screen_.append(bytes);
    plain_ = testing::Plain(screen_);
    while (Step()) {
    }
  }
  // The outcome of the whole call, the screen after the last menu included.
  CallOutcome Finished() {
    TallyCuts(plain_.size());
    CallOutcome outcome = outcome_;
    outcome.screen = plain_;
    return outcome;
  }

 private:
  // Moves on past the next `prompt` on the screen; false while it has not come.
  bool Past(const std::string& prompt) {
    const std::size_t at = plain_.find(prompt, mark_);
    if (at == std::string::npos) return false;
    mark_ = at + prompt.size();
    return true;
  }
  void Type(const std::string& keys) {
    std::this_thread::sleep_for(pause_);
    if (::write(fd_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()) && outcome_.problem.empty()) {
      outcome_.problem = std::string("the keys could not be typed: ") + keys;
    }
  }

  bool Step() {
    switch (waiting_) {
      case Waiting::Menu: return AtMenu();
      case Waiting::Amount: return Answer("how many ? ", std::to_string(move_.minutes) + "\r", Waiting::Menu);
      case Waiting::Recipient: return Answer("Search string]: ", move_.recipient + "\r", Waiting::Offer);
      case Waiting::Offer: return AtOffer();
      case Waiting::TransferAmount: return AtTransferAmount();
      case Waiting::End: return false;
    }
    return false;
  }

  bool Answer(const std::string& prompt, const std::string& keys, Waiting next) {
    if (!Past(prompt)) return false;
    Type(keys);
    waiting_ = next;
    return true;
  }

  // What the door told the caller between the last menu and `at`: one
  // movement at most, and whether it was booked short.
  void TallyCuts(std::size_t at) {
    const std::string_view told = std::string_view(plain_).substr(told_from_, at - std::min(at, told_from_));
    told_from_ = std::max(told_from_, at);
    if (told.find(" Maximum deposit is ") != std::string_view::npos) ++outcome_.deposits_cut;
    if (told.find(" You can only Withdraw ") != std::string_view::npos) ++outcome_.withdrawals_cut;
    if (told.find(" FULL!") != std::string_view::npos) ++outcome_.transfers_to_full;
  }

  void Quit() {
    Type("Q");
    outcome_.quit = true;
    waiting_ = Waiting::End;
  }

  bool AtMenu() {
    const std::size_t at = plain_.find("Q)uit ? ", mark_);
    if (at == std::string::npos) return false;
    TallyCuts(at);
    const std::size_t line_start = plain_.rfind('\n', at);
    const std::string menu = plain_.substr(line_start == std::string::npos ? 0 : line_start, at - line_start);
    const int balance = BalanceShownBefore(plain_, at);
    mark_ = at + 8;
    if (next_ >= plan_.moves.size()) {
      Quit();
      return true;
    }
    move_ = plan_.moves[next_++];
    const bool can_deposit = menu.find(" D)eposit,") != std::string::npos && balance < kHighBalance;
    const bool can_withdraw = menu.find(" W)ithdraw,") != std::string::npos && balance >= kLowBalance;
    const bool can_give = menu.find(" T)ransfer,") != std::string::npos && balance >= kLowBalance;
    const auto offered = [&](Move kind) {
      return kind == Move::Deposit ? can_deposit : kind == Move::Withdrawal ? can_withdraw : can_give;
    };
    const Move choices[] = {move_.kind, Move::Deposit, Move::Withdrawal, Move::Transfer};
    const Move* choice = std::find_if(std::begin(choices), std::end(choices), offered);
    if (choice == std::end(choices)) {
      // A full account whose call may withdraw no more, and nothing to give.
      outcome_.moves_not_offered += static_cast<int>(plan_.moves.size() - next_ + 1);
      Quit();
      return true;
    }
    move_.kind = *choice;
    switch (move_.kind) {
      case Move::Deposit:
        ++outcome_.deposits;
        Type("D");
        waiting_ = Waiting::Amount;
        break;
      case Move::Withdrawal:
        ++outcome_.withdrawals;
        Type("W");
        waiting_ = Waiting::Amount;
        break;
      case Move::Transfer:
        ++outcome_.transfers;
        Type("T");
        waiting_ = Waiting::Recipient;
        break;
    }
    return true;
  }

  // A full account is refused before the amount is asked, and the menu
  // comes back.
  bool AtTransferAmount() {
    const std::size_t full = plain_.find(" Bank account is FULL!", mark_);
    const std::size_t prompt = plain_.find("Min.) ? ", mark_);
    if (full != std::string::npos && (prompt == std::string::npos || full < prompt)) {
      mark_ = full;
      waiting_ = Waiting::Menu;
      return true;
    }
    return Answer("Min.) ? ", std::to_string(move_.minutes) + "\r", Waiting::Menu);
  }

  // The recipient's account is offered first; a recipient who has no
  // account yet is not found, and the menu comes back.
  bool AtOffer() {
    const std::size_t offer = plain_.find("[y,N,q,?] ? ", mark_);
    const std::size_t none = plain_.find("User Names", mark_);
    if (offer == std::string::npos && none == std::string::npos) return false;
    if (offer != std::string::npos && (none == std::string::npos || offer < none)) {
      mark_ = offer;
      return Answer("[y,N,q,?] ? ", "y", Waiting::TransferAmount);
    }
    ++outcome_.recipients_not_found;
    mark_ = none;
    waiting_ = Waiting::Menu;
    return true;
  }

  const CallPlan& plan_;
  int fd_;
  std::chrono::milliseconds pause_;
  std::string screen_;
  std::string plain_;
  std::size_t mark_ = 0;
  std::size_t told_from_ = 0;  // the screen before it is tallied
  std::size_t next_ = 0;
  PlannedMove move_;
  Waiting waiting_ = Waiting::Menu;
  CallOutcome outcome_;
};

}  // namespace

CallOutcome RunDoorCall(const std::string& build, const std::string& dir, const CallPlan& plan,
                        std::chrono::milliseconds pause) {
  const testing::SocketPair line;
  Caller caller(plan, line.caller, pause);
  testing::ProgramRun run;
  run.path = build + "/HoraSafe";
  run.args = {std::string("/T") + std::to_string(plan.line), std::string("/L") + DoorLogOf(plan.line)};
  run.cwd = dir;
  run.env = {"HORASAFE_COM1=fd:3"};
  run.descriptors = {testing::ChildDescriptor::Give(3, line.door)};
  run.watched = {{line.caller, [&caller](std::string_view b) { caller.Seen(b); }}};
  run.timeout = std::chrono::seconds(90);
  const testing::ProgramResult result = testing::RunProgram(run);
  CallOutcome outcome = caller.Finished();
  const std::string door = std::string("the door on line ") + std::to_string(plan.line);
  if (result.timed_out) {
    outcome.problem = door + " did not end";
  } else if (!result.exited || result.exit_code != 0) {
    outcome.problem = door + " ended with code " + std::to_string(result.exit_code) + ", signal " +
                      std::to_string(result.signal) + ": " + result.err;
  }
  return outcome;
}

}  // namespace horasafe::stress
