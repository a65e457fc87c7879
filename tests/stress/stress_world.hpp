// The bank that the stress run's lines and the sysop share: a dozen callers
// in the host's user file, most of them with an account holding the same
// minutes, the rest without one yet, and the file names of every line.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.hpp"

namespace horasafe::stress {

inline constexpr int kLines = 8;
inline constexpr int kStartBalance = 3000;
// High enough that no withdrawal VEDIRA applies takes the time online today
// below 0 (where it would stop), low enough that no deposit takes it past
// 32767.
inline constexpr int kStartTimeOnToday = 10000;
// The time left in every call the host hands the door.
inline constexpr int kTimeRemaining = 1000;

// The limits of level NORMAL, the callers' level, in a run with limits. The
// account limit is a little above the start balance, so that deposits and
// transfers fill accounts to it often. The daily limit leaves a call a
// withdrawal ceiling of about 20 minutes (the limit less the time online
// today and the time remaining, raised by a deposit in the same call), so
// that many withdrawals of up to 30 minutes are cut.
inline constexpr int kDailyLimit = 11020;
inline constexpr int kAccountLimit = 3050;

inline constexpr char kBankFile[] = "Horasafe.Dat";
inline constexpr char kUserFile[] = "USER.BBS";
inline constexpr char kVediraLog[] = "VEDIRA.LOG";

struct Holder {
  std::string name;
  bool has_account = false;
};

// The callers in the order of the user file (after the sysop's record,
// which VEDIRA leaves alone). No name holds another, so that a transfer's
// search for a recipient's whole name offers that account first.
const std::vector<Holder>& Holders();
bool IsHolder(const std::string& name);

// The host's record of a caller, as in the user file and as the host hands
// it to the door of a line in its last-user file.
std::string UserRecordOf(const std::string& name);

// Line n (1 to kLines): its task number's last-user file and its door log.
std::string LastUserFileOf(int line);
std::string DoorLogOf(int line);

// What the files held at the start.
struct StartState {
  std::map<std::string, int> balance;  // only the callers with an account
  int account_limit = 0;               // of the callers' level; 0: none
  std::string bank;
  std::string users;
};

// Writes the configuration (with `limits`, the daily and account limits of
// level NORMAL above; without, no limits), the user file and the bank data
// file; every account was last seen today, so that no call resets a day's
// figures.
StartState WriteStart(const testing::ScratchDir& dir, bool limits);

}  // namespace horasafe::stress
