/*
 * Finds the nodes that have a caller on line and tells whether an account belongs to one of those
 * callers. FindOnlineCallers lists the host's folder for active files, reads the front of each
 * such node's last-user file and gathers the keys, in node order, into an OnlineCallers. NodeOf
 * later compares accounts with those keys in memory and touches no file. The reading helpers give
 * an empty optional on failure, which FindOnlineCallers turns into a report and a ProgramExit.
 */
#include "zivara/online_callers.hpp"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <memory>

#include "platform/dos_name.hpp"
#include "platform/file_handle.hpp"
#include "util/program_exit.hpp"
#include "util/text.hpp"
#include "zivara/holder_index.hpp"

namespace horasafe::zivara {

namespace {

// Lower-case digits are refused, so the name must be upper-cased first.
std::optional<int> HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// A failure that leaves the host's callers unknown: the line on the screen
// and in the log; the caller ends the run once every such line is out.
void ReportUnknown(ZivaraContext& run, const std::string& text) {
  run.out.Write(std::string(1, kBell) + "! " + ZivaraStamp(run.clock) + " " + text + std::string(kLineEnd));
  if (run.options.LogFile.empty()) return;
  if (auto log = OpenLogForAppend(run, LogVariant::Quiet)) {
    log->WriteLine("! " + ZivaraStamp(run.clock) + " BNK  " + text);
    log->Close();
  }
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

std::optional<int> ActiveFileNode(std::string_view file_name) {
  const std::string name = UpperCase(file_name);
  // The length goes first: compare throws when its start lies past the end, and positions 6 and 7
  // are read unchecked below.
  if (name.size() != 12 || name.compare(0, 6, "ACTIVE") != 0 || name.compare(8, 4, ".BBS") != 0) return std::nullopt;
  const auto high = HexDigit(name[6]);
  const auto low = HexDigit(name[7]);
  if (!high || !low) return std::nullopt;
  // `1F` gives 1 * 16 + 15 = 31; two digits reach 255 at most, so the result can index kNodeCount
  // flags.
  return *high * 16 + *low;
}

std::optional<std::vector<int>> NodesOnLine(std::string_view folder) {
  // One listing of the folder, found as every DOS name is found; the names
  // in it are compared as the resolver compares them, letter case aside.
  const std::string path = ResolveDosName(folder.empty() ? std::string_view(".") : folder);
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(path.c_str()), &::closedir);
  if (!listing) return std::nullopt;
  // Flags by node number put the result in ascending order and count a node once when two names
  // differ only in letter case.
  std::vector<bool> on_line(kNodeCount, false);
  // readdir gives null both at the end and on an error; only an errno cleared beforehand tells
  // them apart.
  errno = 0;
  while (const dirent* entry = ::readdir(listing.get())) {
    if (const auto node = ActiveFileNode(entry->d_name)) on_line[static_cast<std::size_t>(*node)] = true;
  }
  // A listing cut short by an error could miss a node on line.
  if (errno != 0) return std::nullopt;
  std::vector<int> nodes;
  for (int node = 0; node < kNodeCount; ++node) {
    if (on_line[static_cast<std::size_t>(node)]) nodes.push_back(node);
  }
  return nodes;
}

std::optional<CallerKey> ReadCallerKey(std::string_view last_user_file) {
  const SysResult<UniqueFd> fd = OpenExisting(last_user_file, O_RDONLY);
  if (!fd) return std::nullopt;
  CallerKey key{};
  const SysResult<std::size_t> got = ReadAtPosition(fd->get(), key.data(), key.size(), 0);
  if (!got || *got != key.size()) return std::nullopt;
  return key;
}

std::optional<int> OnlineCallers::NodeOf(const BankRecord& account) const {
  // The first match is the lowest node only because FindOnlineCallers adds the nodes in ascending
  // order.
  for (const Caller& caller : callers_) {
    if (UserRecordMatches(caller.key.data(), account)) return caller.node;
  }
  return std::nullopt;
}

OnlineCallers FindOnlineCallers(ZivaraContext& run) {
  const std::string& folder = run.options.HostFolder;
  const auto nodes = NodesOnLine(folder);
  if (!nodes) {
    ReportUnknown(
        run, "Can't read the host's folder `" + (folder.empty() ? std::string(".") : folder) + "', nothing booked.");
    throw ProgramExit(1);
  }
  OnlineCallers callers;
  bool all_known = true;
  for (const int node : *nodes) {
    const std::string last_user = HostFileName(folder, LastUserFileName(node));
    if (const auto key = ReadCallerKey(last_user)) {
      callers.Add(node, *key);
    } else {
      ReportUnknown(
          run, "Can't read `" + last_user + "' of the caller online on node " + NodeDigits(node) + ", nothing booked.");
      all_known = false;
    }
  }
  if (!all_known) throw ProgramExit(1);
  return callers;
}

}  // namespace horasafe::zivara
