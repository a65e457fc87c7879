// The main menu: one line of the items the caller may choose now, and the
// choice, with hot keys or confirmed with Enter.
#include <cctype>

#include "door/session.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

struct MenuItem {
  char key;
  const char* rest;
};

// In the order the menu shows them.
constexpr MenuItem kItems[] = {
    {'E', ")ditor,"},   {'D', ")eposit,"}, {'W', ")ithdraw,"}, {'T', ")ransfer,"},
    {'B', ")yteBank,"}, {'H', ")elp,"},    {'Q', ")uit "},
};

}  // namespace

bool Session::Offers(char key) {
  const UserRecord& caller = Caller();
  const std::int16_t balance = pass_.Account.Balance();
  switch (key) {
    case 'E': return door_.flags.IsManager;
    case 'T': return TransferOffered();
    case 'D':
      return caller.TimeRemaining() > 0 && (pass_.CallerAccountLimit == 0 || balance < pass_.CallerAccountLimit);
    case 'W': return pass_.MaxWithdrawal > 0 && !door_.settings.DepositOnly && balance > 0;
    case 'B': return door_.caller.DownloadsToday() > 0 && balance > 0;
    case 'H': return !door_.settings.HelpFile.empty();
    case 'Q':
    case kEnter: return true;
    default: return false;
  }
}

void Session::ShowMenu() {
  std::string text;
  for (const MenuItem& item : kItems) {
    if (Offers(item.key)) text += C(6) + " " + item.key + C(4) + item.rest;
  }
  Out(text + C(2) + "? " + C(1));
}

std::optional<char> Session::MenuChoice() {
  ShowMenu();
  Terminal& terminal = door_.terminal();
  for (;;) {
    if (terminal.CarrierDetect()) terminal.DrainInput(false);
    door_.timing.LastActivity = door_.timing.SecondsSinceMidnight();
    const WaitEnd end =
        terminal.ReadChoice([this](char key) { return Offers(UpperChar(key)); }, CallerLimits(), door_.flags.HotKeys);
    if (end == WaitEnd::Cancelled) continue;  // Backspace instead of Enter: choose again
    const char key = end == WaitEnd::Answered ? UpperChar(terminal.Key[0]) : 'Q';
    if (key == 'Q' || key == kEnter) {
      // Q, Enter, a lost carrier or an idle caller: the pass ends with no action.
      return std::nullopt;
    }
    return key;
  }
}

PassEnd Session::RunAction(char key) {
  switch (key) {
    case 'D': return Deposit();
    case 'W': return Withdraw();
    case 'B': return ByteBank();
    case 'H': return HelpText();
    case 'T': return TransferMinutes();
    case 'E': return BankManagerFromMenu();
    default: return PassEnd::NothingChosen;
  }
}

}  // namespace horasafe
