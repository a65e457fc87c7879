// The callers at the host while VEDIRA runs. A node is busy from the
// caller's connect: the host keeps IPCxx.BBS in its IPC folder from then on.
// From the caller's password on it also keeps ACTIVExx.BBS in its own folder,
// and that caller's record in the node's last-user file. It reads the
// caller's record at the name prompt and at logoff writes the whole record,
// as it holds it in memory, over the caller's record in the user file. A
// booking made in the user file meanwhile would be written over, so the
// accounts of callers on line wait in the bank data file for a run after
// they have gone, and while a caller is logging in, not yet known by name,
// nobody is booked.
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
#include "platform/sys_result.hpp"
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
// The same for IPCxx.BBS: IPC, two hexadecimal digits, .BBS.
std::optional<int> IpcFileNode(std::string_view file_name);

// A file the host keeps for a node, as it stands in the folder.
struct NodeFile {
  int node = 0;
  std::string file;   // the folder's path and the file's name, as they are on disk
  std::string stamp;  // its last write, "05 Jan 23:54"; empty when unknown
  bool operator==(const NodeFile&) const = default;
};

// "`ipc/ipc03.bbs' of 05 Jan 23:54": the file and its time stamp as the
// reports name them, so a sign a crash left behind shows since when.
std::string FileAndStamp(const NodeFile& file);

// The files of a folder (a DOS name; empty: the current folder) whose names
// give a node, lowest node first, one a node; the error of the listing when
// the folder cannot be read to its end, kAmbiguousName when it holds case
// variants of one node's name (which one the host writes cannot be told).
using NodeOfName = std::optional<int> (*)(std::string_view);
SysResult<std::vector<NodeFile>> NodeFilesIn(std::string_view folder, NodeOfName node_of);
// What NodeFilesIn found ambiguous, for a report: "`/bbs/ACTIVE02.BBS' and
// `/bbs/Active02.Bbs' differ only in letter case", each node's files named as
// NodeFilesIn names them; the folder is listed again. Empty when nothing
// clashes now.
std::string NodeFileClashes(std::string_view folder, NodeOfName node_of);

// The host's IPC folder: that of /I, else "ipc" in the host's folder.
std::string IpcFolderOf(const ZivaraOptions& options);

// The bytes of a caller's record an account is matched on: UserName and
// UserAlias, at their offsets.
inline constexpr std::size_t kCallerKeyBytes = UserRecord::kUserAliasOffset + kUserAliasWidth;
using CallerKey = std::array<std::uint8_t, kCallerKeyBytes>;

// The caller's name and alias from a last-user file; nothing when the file
// cannot be opened or is too short to hold both fields.
std::optional<CallerKey> ReadCallerKey(std::string_view last_user_file);

class OnlineCallers {
 public:
  // A caller on line, known by the ACTIVExx.BBS of the node.
  void Add(const NodeFile& active, const CallerKey& key) { callers_.push_back({active, key}); }
  // The ACTIVExx.BBS of the lowest node whose caller holds the account,
  // matched as an account is matched to a record of the user file
  // (UserName, then UserAlias); nothing when no caller on line holds it.
  const NodeFile* ActiveFileOf(const BankRecord& account) const;
  std::optional<int> NodeOf(const BankRecord& account) const;

  // A caller logging in, the node busy by its IPCxx.BBS alone: the host may
  // hold any caller's record, so no account can be booked in this run.
  void AddLogin(const NodeFile& ipc) { logins_.push_back(ipc); }
  bool AnyoneLoggingIn() const { return !logins_.empty(); }

 private:
  struct Caller {
    NodeFile active;
    CallerKey key;
  };
  std::vector<Caller> callers_;
  std::vector<NodeFile> logins_;
};

// Who is on line at the host whose folders run.options.HostFolder and
// IpcFolderOf(run.options) name. Each node where a caller is logging in (an
// IPC file and no ACTIVE file) is reported on the screen and in the log.
// A folder that cannot be read (the default IPC folder may be missing: the
// host keeps none), or a node on line whose last-user file cannot be read,
// is reported on the screen and in the log, and ends the run with exit code
// 1 before any account is booked: the booking of a caller who cannot be
// named could not be held back.
OnlineCallers FindOnlineCallers(ZivaraContext& run);

}  // namespace horasafe::zivara
