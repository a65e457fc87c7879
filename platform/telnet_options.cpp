#include "platform/telnet_options.hpp"

namespace horasafe {

namespace {

// The verb that asks for (or agrees to) an option on a side, and the one
// that refuses it or turns it off.
unsigned char OnVerb(OptionSide side) { return side == OptionSide::Ours ? telnet::kWill : telnet::kDo; }
unsigned char OffVerb(OptionSide side) { return side == OptionSide::Ours ? telnet::kWont : telnet::kDont; }

}  // namespace

std::string TelnetCommand(unsigned char verb, unsigned char option) {
  return std::string{static_cast<char>(telnet::kIac), static_cast<char>(verb), static_cast<char>(option)};
}

TelnetOptions::TelnetOptions(std::initializer_list<unsigned char> ours, std::initializer_list<unsigned char> theirs) {
  for (const unsigned char option : ours) ours_allowed_.set(option);
  for (const unsigned char option : theirs) theirs_allowed_.set(option);
}

OptionState TelnetOptions::State(OptionSide side, unsigned char option) const { return TableOf(side)[option].state; }

bool TelnetOptions::Queued(OptionSide side, unsigned char option) const { return TableOf(side)[option].queued; }

bool TelnetOptions::Allowed(OptionSide side, unsigned char option) const {
  return side == OptionSide::Ours ? ours_allowed_.test(option) : theirs_allowed_.test(option);
}

std::string TelnetOptions::Ask(OptionSide side, unsigned char option, bool on) {
  return on ? AskOn(side, option) : AskOff(side, option);
}

std::string TelnetOptions::Received(unsigned char verb, unsigned char option) {
  switch (verb) {
    case telnet::kWill: return ReceivedOn(OptionSide::Theirs, option);
    case telnet::kWont: return ReceivedOff(OptionSide::Theirs, option);
    case telnet::kDo: return ReceivedOn(OptionSide::Ours, option);
    case telnet::kDont: return ReceivedOff(OptionSide::Ours, option);
    default: return std::string();
  }
}

void TelnetOptions::Agreed(OptionSide side, unsigned char option) {
  if (Allowed(side, option)) TableOf(side)[option] = Entry{OptionState::Yes, false};
}

std::string TelnetOptions::AskOn(OptionSide side, unsigned char option) {
  Entry& e = TableOf(side)[option];
  switch (e.state) {
    case OptionState::No: e.state = OptionState::WantYes; return TelnetCommand(OnVerb(side), option);
    case OptionState::WantNo: e.queued = true; break;  // on again once the off is answered
    case OptionState::WantYes: e.queued = false; break;
    case OptionState::Yes: break;
  }
  return std::string();
}

std::string TelnetOptions::AskOff(OptionSide side, unsigned char option) {
  Entry& e = TableOf(side)[option];
  switch (e.state) {
    case OptionState::Yes: e.state = OptionState::WantNo; return TelnetCommand(OffVerb(side), option);
    case OptionState::WantYes: e.queued = true; break;  // off again once the on is answered
    case OptionState::WantNo: e.queued = false; break;
    case OptionState::No: break;
  }
  return std::string();
}

// WILL for their side, DO for ours.
std::string TelnetOptions::ReceivedOn(OptionSide side, unsigned char option) {
  Entry& e = TableOf(side)[option];
  switch (e.state) {
    case OptionState::No:
      if (!Allowed(side, option)) return TelnetCommand(OffVerb(side), option);
      e.state = OptionState::Yes;
      return TelnetCommand(OnVerb(side), option);
    case OptionState::Yes: break;  // an agreement we already have
    case OptionState::WantNo:
      // An on that answers our off breaks the rules: the off we sent stands,
      // unless an on was asked for meanwhile.
      e.state = e.queued ? OptionState::Yes : OptionState::No;
      e.queued = false;
      break;
    case OptionState::WantYes:
      if (!e.queued) {
        e.state = OptionState::Yes;
        break;
      }
      e.state = OptionState::WantNo;
      e.queued = false;
      return TelnetCommand(OffVerb(side), option);
  }
  return std::string();
}

// WONT for their side, DONT for ours.
std::string TelnetOptions::ReceivedOff(OptionSide side, unsigned char option) {
  Entry& e = TableOf(side)[option];
  switch (e.state) {
    case OptionState::No: break;  // off already: nothing to answer
    case OptionState::Yes: e.state = OptionState::No; return TelnetCommand(OffVerb(side), option);
    case OptionState::WantNo:
      if (!e.queued) {
        e.state = OptionState::No;
        break;
      }
      e.state = OptionState::WantYes;
      e.queued = false;
      return TelnetCommand(OnVerb(side), option);
    case OptionState::WantYes:  // refused: no asking again
      e.state = OptionState::No;
      e.queued = false;
      break;
  }
  return std::string();
}

}  // namespace horasafe
