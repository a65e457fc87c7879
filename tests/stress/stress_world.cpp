#include "tests/stress/stress_world.hpp"

#include <algorithm>
#include <cstdio>

#include "tests/support/door_call.hpp"
#include "tests/support/user_record_bytes.hpp"

namespace horasafe::stress {

namespace {

constexpr char kSysop[] = "Sam Sysop";

// Transfers on, interest off (the default), no limits of any level (the
// default), no free minutes for a new account, no deposit-only hours and no
// event: every minute that moves is a deposit, a withdrawal or a transfer.
// A caller whose keys went astray is let go after 20 seconds.
constexpr char kConfig[] = "TRANSFER-OK\r\nNEWACCOUNT 0\r\nINACTIVITY 20\r\n";

// The privilege line of the callers' level in a run with limits.
std::string NormalLimits() {
  return "NORMAL " + std::to_string(kDailyLimit) + " " + std::to_string(kAccountLimit) + "\r\n";
}

testing::UserBytes Record(const std::string& name) {
  testing::UserBytes user;
  user.Name(name).TimeRemaining(kTimeRemaining).TimeOnToday(kStartTimeOnToday);
  // Hot keys, no colour codes, privilege NORMAL, 24 lines.
  user.Options(0x01).Video(0x00).Privilege(2).BaudRate(2400).DownloadsToday(0).ScreenHeight(24);
  return user;
}

std::string Hex2(int n) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", n & 0xFF);
  return text;
}

}  // namespace

const std::vector<Holder>& Holders() {
  static const std::vector<Holder> holders = {
      {"Ann Abbott", true}, {"Bob Barker", true},  {"Cleo Chan", true},  {"Dan Dorsey", true},
      {"Eve Ellis", true},  {"Finn Ford", true},   {"Gail Grant", true}, {"Hugo Hart", true},
      {"Ida Irwin", false}, {"Jack Jules", false}, {"Kay Klein", false}, {"Leo Lamb", false},
  };
  return holders;
}

bool IsHolder(const std::string& name) {
  const std::vector<Holder>& all = Holders();
  return std::any_of(all.begin(), all.end(), [&](const Holder& h) { return h.name == name; });
}

std::string UserRecordOf(const std::string& name) { return Record(name).str(); }

std::string LastUserFileOf(int line) { return std::string("LASTUS") + Hex2(line) + ".BBS"; }
std::string DoorLogOf(int line) { return std::string("NODE") + Hex2(line) + ".LOG"; }

StartState WriteStart(const testing::ScratchDir& dir, bool limits) {
  StartState start;
  if (limits) start.account_limit = kAccountLimit;
  start.users = UserRecordOf(kSysop);
  start.bank = testing::HeaderBytes(0);
  for (const Holder& h : Holders()) {
    const std::string user = UserRecordOf(h.name);
    start.users += user;
    if (!h.has_account) continue;
    start.bank += testing::BankRecordBytes(user.substr(0, 36), kStartBalance);
    start.balance[h.name] = kStartBalance;
  }
  dir.Write("HORASAFE.CFG", std::string(kConfig) + (limits ? NormalLimits() : std::string()));
  dir.Write(kUserFile, start.users);
  dir.Write(kBankFile, start.bank);
  return start;
}

}  // namespace horasafe::stress
