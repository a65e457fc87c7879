// The callers on line at the host while VEDIRA runs. The host keeps
// ACTIVExx.BBS in its folder while node xx has a caller on line, and that
// caller's record in the node's last-user file; at logoff it writes the whole
// record, as it holds it in memory, over the caller's record in the user
// file. A booking made in the user file meanwhile would be written over, so
// the accounts of callers on line wait in the bank data file for a run after
// they have gone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/bank_record.hpp"
#include "files/user_record.hpp"
#include "zivara/zivara_files.hpp"

namespace horasafe::zivara {

// The host numbers its nodes 0 to 255 and writes the number in its file
// names as two upper-case hexadecimal digits: "02", "0A", "FF".
inline constexpr int kNodeCount = 256;
std::string NodeDigits(int node);

// A file in the host's folder; an empty folder is the current one.
std::string HostFileName(std::string_view folder, std::string_view name);
// "LASTUS02.BBS"; node 0 has "LASTUSER.BBS".
std::string LastUserFileName(int node);

// The node whose ACTIVExx.BBS the file name is, in any letter case: ACTIVE,
// two hexadecimal digits, .BBS; nothing for any other name.
std::optional<int> ActiveFileNode(std::string_view file_name);
// The nodes, lowest first, whose ACTIVExx.BBS stands in the folder (a DOS
// name; empty: the current folder); nothing when the folder cannot be read.
std::optional<std::vector<int>> NodesOnLine(std::string_view folder);

// The bytes of a caller's record an account is matched on: UserName and
// UserAlias, at their offsets.
inline constexpr std::size_t kCallerKeyBytes = UserRecord::kUserAliasOffset + kUserAliasWidth;
using CallerKey = std::array<std::uint8_t, kCallerKeyBytes>;

// The caller's name and alias from a last-user file; nothing when the file
// cannot be opened or is too short to hold both fields.
std::optional<CallerKey> ReadCallerKey(std::string_view last_user_file);

class OnlineCallers {
 public:
  void Add(int node, const CallerKey& key) { callers_.push_back({node, key}); }
  // The lowest node whose caller holds the account, matched as an account is
  // matched to a record of the user file (UserName, then UserAlias).
  std::optional<int> NodeOf(const BankRecord& account) const;

 private:
  struct Caller {
    int node;
    CallerKey key;
  };
  std::vector<Caller> callers_;
};

// Who is on line at the host whose folder run.options.HostFolder names. A
// folder that cannot be read, or a node on line whose last-user file cannot
// be read, is reported on the screen and in the log, and ends the run with
// exit code 1 before any account is booked: the booking of a caller who
// cannot be named could not be held back.
OnlineCallers FindOnlineCallers(ZivaraContext& run);

}  // namespace horasafe::zivara
