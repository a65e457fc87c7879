#include "zivara/online_callers.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>

#include "platform/dos_name.hpp"
#include "platform/file_handle.hpp"
#include "platform/sysop_report.hpp"
#include "util/clock.hpp"
#include "util/program_exit.hpp"
#include "util/text.hpp"
#include "util/time_texts.hpp"
#include "zivara/holder_index.hpp"

namespace horasafe::zivara {

namespace {

// Lower-case digits are refused, so the name must be upper-cased first.
std::optional<int> HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// The node of a name made of `head`, two hexadecimal digits and ".BBS", in
// any letter case.
std::optional<int> NodeOfFileName(std::string_view file_name, std::string_view head) {
  const std::string name = UpperCase(file_name);
  if (name.size() != head.size() + 6 || name.compare(0, head.size(), head) != 0 ||
      name.compare(head.size() + 2, 4, ".BBS") != 0) {
    return std::nullopt;
  }
  const auto high = HexDigit(name[head.size()]);
  const auto low = HexDigit(name[head.size() + 1]);
  if (!high || !low) return std::nullopt;
  return *high * 16 + *low;
}

// "05 Jan 23:54": the local time of a file's last write, as the log's stamps
// read; empty when the file has gone or its time has no local time.
std::string FileStamp(int folder_fd, const char* name) {
  struct stat st {};
  if (::fstatat(folder_fd, name, &st, 0) != 0) return {};
  std::tm tm{};
  const std::time_t when = st.st_mtime;
  if (localtime_r(&when, &tm) == nullptr) return {};
  const LocalTime local{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  return LogStamp(local).substr(0, 12);
}

// A line on the screen and in the log about the host's signs, with the mark
// "! ": a failure that leaves the host's callers unknown, or a caller who is
// logging in.
void ReportSign(ZivaraContext& run, const std::string& text) {
  run.out.Write(std::string(1, kBell) + "! " + ZivaraStamp(run.clock) + " " + text + std::string(kLineEnd));
  if (run.options.LogFile.empty()) return;
  if (auto log = OpenLogForAppend(run, LogVariant::Quiet)) {
    log->WriteLine("! " + ZivaraStamp(run.clock) + " BNK  " + text);
    log->Close();
  }
}

std::string FolderInReports(std::string_view folder) { return folder.empty() ? std::string(".") : std::string(folder); }

// The end of a run that met a host's file two files stand for, letter case
// aside: on the screen and in the log, and as the end's report.
[[noreturn]] void EndOnCaseClash(ZivaraContext& run, const std::string& clash) {
  ReportSign(run, clash + ", nothing booked.");
  throw ProgramExit(1, clash);
}

// The clash of a folder's node files, or of the folder's own name.
std::string FolderClash(std::string_view folder, NodeOfName node_of) {
  std::string text = NodeFileClashes(folder, node_of);
  return text.empty() ? OpenFailureReport(FolderInReports(folder), kAmbiguousName) : text;
}

}  // namespace

std::string NodeDigits(int node) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // The mask keeps both indexes inside the table: 171 is 0xAB, which picks `A` at 10 and `B` at
  // 11.
  const auto n = static_cast<unsigned>(node) & 0xFFu;
  return {kDigits[n >> 4], kDigits[n & 0xFu]};
}

std::string HostFileName(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // An empty folder gets no separator, since a leading slash would name the root.
  if (!path.empty() && path.back() != '\\' && path.back() != '/') {
    path += path.find('\\') != std::string::npos ? '\\' : '/';
  }
  return path.append(name);
}

std::string LastUserFileName(int node) { return node == 0 ? "LASTUSER.BBS" : "LASTUS" + NodeDigits(node) + ".BBS"; }

std::optional<int> ActiveFileNode(std::string_view file_name) { return NodeOfFileName(file_name, "ACTIVE"); }

std::optional<int> IpcFileNode(std::string_view file_name) { return NodeOfFileName(file_name, "IPC"); }

std::string FileAndStamp(const NodeFile& file) {
  return "`" + file.file + "'" + (file.stamp.empty() ? std::string() : " of " + file.stamp);
}

namespace {

using Listing = std::unique_ptr<DIR, int (*)(DIR*)>;

// The folder's path on disk, found as every DOS name is found.
SysResult<std::string> FolderPath(std::string_view folder) {
  return ResolveDosName(folder.empty() ? std::string_view(".") : folder);
}

// Every name in the listing that gives a node, by node, in byte order.
SysResult<std::vector<std::vector<std::string>>> NamesByNode(DIR* listing, NodeOfName node_of) {
  std::vector<std::vector<std::string>> names(kNodeCount);
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (const auto node = node_of(entry->d_name)) names[static_cast<std::size_t>(*node)].emplace_back(entry->d_name);
  }
  // A listing cut short by an error could miss a node.
  if (errno != 0) return SysError{errno, "readdir"};
  for (auto& of_node : names) std::sort(of_node.begin(), of_node.end());
  return names;
}

}  // namespace

std::string NodeFileClashes(std::string_view folder, NodeOfName node_of) {
  const SysResult<std::string> path = FolderPath(folder);
  if (!path) return CaseClashText(folder);
  const Listing listing(::opendir(path->c_str()), &::closedir);
  if (!listing) return {};
  const auto names = NamesByNode(listing.get(), node_of);
  if (!names) return {};
  // Named as NodeFilesIn names the files it finds.
  const std::string found_in = folder.empty() ? std::string() : *path;
  std::string text;
  for (const std::vector<std::string>& of_node : *names) {
    if (of_node.size() < 2) continue;
    if (!text.empty()) text += "; ";
    for (std::size_t i = 0; i < of_node.size(); ++i) {
      if (i > 0) text += i + 1 == of_node.size() ? " and " : ", ";
      text.append(1, '`').append(HostFileName(found_in, of_node[i])).append(1, '\'');
    }
    text += " differ only in letter case";
  }
  return text;
}

SysResult<std::vector<NodeFile>> NodeFilesIn(std::string_view folder, NodeOfName node_of) {
  // One listing of the folder; the names in it are compared as the resolver
  // compares them, letter case aside.
  const SysResult<std::string> resolved = FolderPath(folder);
  if (!resolved) return resolved.error();
  const std::string& path = *resolved;
  const Listing listing(::opendir(path.c_str()), &::closedir);
  if (!listing) return SysError{errno, "opendir"};
  const auto variants = NamesByNode(listing.get(), node_of);
  if (!variants) return variants.error();
  std::vector<std::string> names(kNodeCount);
  for (int node = 0; node < kNodeCount; ++node) {
    const std::vector<std::string>& of_node = (*variants)[static_cast<std::size_t>(node)];
    if (of_node.size() > 1) return SysError{kAmbiguousName, "readdir"};
    if (!of_node.empty()) names[static_cast<std::size_t>(node)] = of_node.front();
  }
  // Each file is named as it was found, by the folder's path on disk, so
  // the sysop can clear one a crash left behind by that name.
  const std::string found_in = folder.empty() ? std::string() : path;
  std::vector<NodeFile> files;
  for (int node = 0; node < kNodeCount; ++node) {
    const std::string& name = names[static_cast<std::size_t>(node)];
    if (name.empty()) continue;
    files.push_back({node, HostFileName(found_in, name), FileStamp(::dirfd(listing.get()), name.c_str())});
  }
  return files;
}

std::string IpcFolderOf(const ZivaraOptions& options) {
  return options.IpcFolder ? *options.IpcFolder : HostFileName(options.HostFolder, "ipc");
}

std::optional<CallerKey> ReadCallerKey(std::string_view last_user_file) {
  const SysResult<UniqueFd> fd = OpenExisting(last_user_file, O_RDONLY);
  if (!fd) return std::nullopt;
  CallerKey key{};
  const SysResult<std::size_t> got = ReadAtPosition(fd->get(), key.data(), key.size(), 0);
  if (!got || *got != key.size()) return std::nullopt;
  return key;
}

const NodeFile* OnlineCallers::ActiveFileOf(const BankRecord& account) const {
  for (const Caller& caller : callers_) {
    if (UserRecordMatches(caller.key.data(), account)) return &caller.active;
  }
  return nullptr;
}

std::optional<int> OnlineCallers::NodeOf(const BankRecord& account) const {
  if (const NodeFile* active = ActiveFileOf(account)) return active->node;
  return std::nullopt;
}

OnlineCallers FindOnlineCallers(ZivaraContext& run) {
  const std::string& folder = run.options.HostFolder;
  const auto active = NodeFilesIn(folder, ActiveFileNode);
  if (!active && active.error().error == kAmbiguousName) EndOnCaseClash(run, FolderClash(folder, ActiveFileNode));
  if (!active) {
    ReportSign(run, "Can't read the host's folder `" + FolderInReports(folder) + "', nothing booked.");
    throw ProgramExit(1);
  }
  // The IPC folder is read last, nearest to the booking: a caller who
  // connects in between is the one who could be missed. A host that keeps
  // no IPC files has no such folder, unless /I names one.
  const std::string ipc_folder = IpcFolderOf(run.options);
  auto ipc = NodeFilesIn(ipc_folder, IpcFileNode);
  if (!ipc && !run.options.IpcFolder && ipc.error().error == ENOENT) ipc = std::vector<NodeFile>();
  if (!ipc && ipc.error().error == kAmbiguousName) EndOnCaseClash(run, FolderClash(ipc_folder, IpcFileNode));
  if (!ipc) {
    ReportSign(run, "Can't read the host's IPC folder `" + FolderInReports(ipc_folder) + "', nothing booked.");
    throw ProgramExit(1);
  }

  OnlineCallers callers;
  bool all_known = true;
  auto next_active = active->begin();
  auto next_ipc = ipc->begin();
  // Node by node, lowest first: a caller known by the ACTIVE file, or one
  // logging in whom only the IPC file shows.
  while (next_active != active->end() || next_ipc != ipc->end()) {
    const bool ipc_only =
        next_active == active->end() || (next_ipc != ipc->end() && next_ipc->node < next_active->node);
    if (ipc_only) {
      callers.AddLogin(*next_ipc);
      ReportSign(run, "A caller is logging in on node " + NodeDigits(next_ipc->node) + " (" + FileAndStamp(*next_ipc) +
                          "), nothing booked: the minutes wait for the next run.");
      ++next_ipc;
      continue;
    }
    if (next_ipc != ipc->end() && next_ipc->node == next_active->node) ++next_ipc;
    const int node = next_active->node;
    const std::string last_user = HostFileName(folder, LastUserFileName(node));
    if (const auto key = ReadCallerKey(last_user)) {
      callers.Add(*next_active, *key);
    } else if (!CaseClashText(last_user).empty()) {
      EndOnCaseClash(run, OpenFailureReport(last_user, kAmbiguousName));
    } else {
      ReportSign(
          run, "Can't read `" + last_user + "' of the caller online on node " + NodeDigits(node) + ", nothing booked.");
      all_known = false;
    }
    ++next_active;
  }
  if (!all_known) throw ProgramExit(1);
  return callers;
}

}  // namespace horasafe::zivara
