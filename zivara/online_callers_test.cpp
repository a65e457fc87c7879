/*
 * Tests how the callers on line are worked out from the names, times and contents of the host's
 * files. The name helpers are checked first, then the folder listing and the caller's key built on
 * them, then the match of accounts to callers, and last FindOnlineCallers, which joins them all.
 * Cases that need files write them into a ScratchDir on the real file system. The FindOnline cases
 * run against a string screen, a fixed clock and a log in that folder, so the exit code, the
 * screen and the log can be compared byte for byte.
 */
#include "zivara/online_callers.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include "platform/dos_name.hpp"
#include "tests/support/file_stamp.hpp"
#include "tests/support/vedira_fixtures.hpp"
#include "util/program_exit.hpp"

namespace horasafe::zivara {
namespace {

using horasafe::testing::FakeClock;
using horasafe::testing::ScratchDir;
using namespace horasafe::zivara::testing;

// Held as a std::string so that the expected lines can be joined to it with +, with literals on
// either side.
const std::string kStampText = kStamp;

// The exit code a step ends the run with; 0 when it returns.
int ExitCodeOrZero(const std::function<void()>& step) {
  // Another exception than ProgramExit is not caught here and fails the test. A step that throws
  // ProgramExit(0) cannot be told from one that returns.
  try {
    step();
  } catch (const ProgramExit& e) {
    return e.code();
  }
  return 0;
}

// Node 2 pins the leading zero, 10 and 171 the upper-case letters, and 0 and 255 the two ends of
// the range. Node 0 breaks the pattern: its digits are "00" but its last-user file is not
// LASTUS00.BBS.
TEST(HostFiles, NamesAsTheHostSpellsThem) {
  const struct {
    int node;
    const char* digits;
    const char* last_user;
  } cases[] = {
      {0, "00", "LASTUSER.BBS"},   {2, "02", "LASTUS02.BBS"},   {10, "0A", "LASTUS0A.BBS"},
      {171, "AB", "LASTUSAB.BBS"}, {255, "FF", "LASTUSFF.BBS"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NodeDigits(c.node), c.digits);
    EXPECT_EQ(LastUserFileName(c.node), c.last_user);
  }
}

TEST(HostFiles, NameInTheFolder) {
  const struct {
    const char* folder;
    const char* want;
  } cases[] = {
      {"", "ACTIVE02.BBS"},
      {"max", "max/ACTIVE02.BBS"},
      {"/srv/max/", "/srv/max/ACTIVE02.BBS"},
      {"C:\\MAX", "C:\\MAX\\ACTIVE02.BBS"},
      {"..\\max\\", "..\\max\\ACTIVE02.BBS"},
  };
  for (const auto& c : cases) EXPECT_EQ(HostFileName(c.folder, "ACTIVE02.BBS"), c.want) << c.folder;
}

// Only a name that is ACTIVE (or IPC), two hexadecimal digits and .BBS, in
// any letter case, marks a node as busy.
TEST(NodeFileNames, TwoHexadecimalDigitsOfTheName) {
  // The near misses matter as much as the hits. "-1" and " 1" are two characters that a number
  // parser such as strtol would accept, yet they are not two hexadecimal digits. Others have a
  // digit too few or too many, or text before or after the name.
  const struct {
    const char* name;
    std::optional<int> active;
    std::optional<int> ipc;
  } cases[] = {
      {"ACTIVE00.BBS", 0, std::nullopt},
      {"ACTIVE02.BBS", 2, std::nullopt},
      {"active0a.bbs", 10, std::nullopt},
      {"Active1F.Bbs", 31, std::nullopt},
      {"ACTIVEfF.bBs", 255, std::nullopt},
      {"ACTIVE2.BBS", std::nullopt, std::nullopt},
      {"ACTIVE002.BBS", std::nullopt, std::nullopt},
      {"ACTIVEG1.BBS", std::nullopt, std::nullopt},
      {"ACTIVE-1.BBS", std::nullopt, std::nullopt},
      {"ACTIVE 1.BBS", std::nullopt, std::nullopt},
      {"ACTIVE02.BBS.OLD", std::nullopt, std::nullopt},
      {"XACTIVE03.BBS", std::nullopt, std::nullopt},
      {"ACTIVE04.BB", std::nullopt, std::nullopt},
      {"ACTIVE05_BBS", std::nullopt, std::nullopt},
      {"ACTIVE06", std::nullopt, std::nullopt},
      {"LASTUS02.BBS", std::nullopt, std::nullopt},
      {"ipc03.bbs", std::nullopt, 3},
      {"IPC0A.BBS", std::nullopt, 10},
      {"Ipcff.Bbs", std::nullopt, 255},
      {"IPC3.BBS", std::nullopt, std::nullopt},
      {"IPC003.BBS", std::nullopt, std::nullopt},
      {"IPCX1.BBS", std::nullopt, std::nullopt},
      {"ipc03.bbs~", std::nullopt, std::nullopt},
      {"XIPC03.BBS", std::nullopt, std::nullopt},
      {"IPC03.DAT", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  // Each name goes through both functions, so an ACTIVE name must also be refused as an IPC name
  // and the other way round.
  for (const auto& c : cases) {
    EXPECT_EQ(ActiveFileNode(c.name), c.active) << c.name;
    EXPECT_EQ(IpcFileNode(c.name), c.ipc) << c.name;
  }
}

// The files of a folder that name nodes, each as it stands on disk (the
// folder's path as found, the file's name in its own case) with the local
// time of its last write.
TEST(NodeFilesIn, TheFilesOfTheNodesAsFound) {
  // The files are stamped 23:54:31 below. The text stops at the minute and the seconds are cut,
  // not rounded up to 23:55.
  const std::string stamp = "15 Jun 23:54";
  const struct {
    std::vector<std::string> files;
    NodeOfName node_of;
    std::vector<std::pair<int, std::string>> want;  // node, name in the folder
  } cases[] = {
      {{}, ActiveFileNode, {}},
      {{"ACTIVE02.BBS"}, ActiveFileNode, {{2, "ACTIVE02.BBS"}}},
      {{"ACTIVEFF.BBS", "Active00.Bbs", "ACTIVE0A.BBS"},
       ActiveFileNode,
       {{0, "Active00.Bbs"}, {10, "ACTIVE0A.BBS"}, {255, "ACTIVEFF.BBS"}}},
      {{"LASTUS02.BBS", "LASTUSER.BBS", "ACTIVE2.BBS", "ACTIVE02.BBS.OLD", "ipc02.bbs"}, ActiveFileNode, {}},
      {{"ipc03.bbs", "ACTIVE03.BBS", "IPC0A.BBS"}, IpcFileNode, {{3, "ipc03.bbs"}, {10, "IPC0A.BBS"}}},
  };
  // The third case writes nodes 255, 0 and 10 in that order and wants 0, 10, 255, so the result
  // has to be sorted by node and cannot depend on the order of writing.
  for (const auto& c : cases) {
    ScratchDir dir;
    // Makes the folder exist in the case without files, where the listing must succeed and be
    // empty. README itself gives no node.
    dir.Write("Max/README", "");
    for (const std::string& file : c.files) {
      dir.Write("Max/" + file, "");
      ASSERT_TRUE(horasafe::testing::StampLocal(dir / ("Max/" + file), 23, 54, 31));
    }
    // The wanted entries carry the path as it is on disk, so the vectors compare equal only if
    // node, path and stamp all agree.
    std::vector<NodeFile> want;
    for (const auto& [node, name] : c.want) want.push_back({node, dir / ("Max/" + name), stamp});
    const std::string what = c.files.empty() ? "(none)" : c.files[0];
    const auto got = NodeFilesIn(dir / "Max", c.node_of);
    // An ASSERT, because the next line reads the value, which is there only on success.
    ASSERT_TRUE(got.ok()) << what;
    EXPECT_EQ(*got, want) << what;
    // The folder's own name is a DOS name too; the files are named by its
    // path on disk.
    const auto as_dos_name = NodeFilesIn(dir / "MAX\\", c.node_of);
    ASSERT_TRUE(as_dos_name.ok()) << what;
    EXPECT_EQ(*as_dos_name, want) << what;
  }
  ScratchDir dir;
  dir.Write("FILE", "");
  // The system's error comes through as it is: a missing folder gives ENOENT and a path that is a
  // plain file ENOTDIR. Neither may pass for an empty folder, which would mean that nobody is on
  // line.
  EXPECT_EQ(NodeFilesIn(dir / "NONE", ActiveFileNode).error().error, ENOENT);
  EXPECT_EQ(NodeFilesIn(dir / "FILE", IpcFileNode).error().error, ENOTDIR);
}

// Case variants of one node's name leave the node's file unknown: which one
// the host writes cannot be told. The report names each node's variants.
TEST(NodeFilesIn, CaseVariantsOfOneNodesNameAreAClash) {
  // Needs a file system that tells letter case apart; elsewhere the variants would be one file.
  // Node 10 has three variants and IPC node 2 has two, while ACTIVE01.BBS stands alone and must
  // stay out of the report.
  ScratchDir dir;
  for (const char* file : {"ACTIVE01.BBS", "active0a.bbs", "Active0A.Bbs", "ACTIVE0A.BBS", "ipc02.bbs", "IPC02.BBS"}) {
    dir.Write(std::string("Max/") + file, "");
  }
  const auto got = NodeFilesIn(dir / "Max", ActiveFileNode);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().error, kAmbiguousName);
  // Built onto a string, not a literal put before one, which GCC 12 at -O3
  // takes for an overlapping copy.
  const auto quoted = [&dir](const char* file) { return std::string(1, '`').append(dir / file).append(1, '\''); };
  // The variants come in byte order, upper case before lower: ACTIVE0A, Active0A, active0a. A
  // comma parts them, with "and" before the last.
  EXPECT_EQ(NodeFileClashes(dir / "Max", ActiveFileNode),
            quoted("Max/ACTIVE0A.BBS") + ", " + quoted("Max/Active0A.Bbs") + " and " + quoted("Max/active0a.bbs") +
                " differ only in letter case");
  EXPECT_EQ(NodeFilesIn(dir / "Max", IpcFileNode).error().error, kAmbiguousName);
  // Asked for as MAX, the folder is still reported as Max, its name on disk.
  EXPECT_EQ(NodeFileClashes(dir / "MAX", IpcFileNode),
            quoted("Max/IPC02.BBS") + " and " + quoted("Max/ipc02.bbs") + " differ only in letter case");

  // A folder whose own name is ambiguous is no folder to read.
  dir.Write("max/ACTIVE01.BBS", "");
  // MAX now fits both Max and max, and the folder gives the same error as a clash of files inside
  // it.
  EXPECT_EQ(NodeFilesIn(dir / "MAX", ActiveFileNode).error().error, kAmbiguousName);
}

TEST(NodeFilesIn, TheCurrentFolderNamesTheFilesAlone) {
  ScratchDir dir;
  dir.Write("ipc05.bbs", "");
  // The current folder belongs to the whole process, so it is kept here to be put back.
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const auto got = NodeFilesIn("", IpcFileNode);
  // Put back before the first ASSERT: a failing one returns from the test at once and would leave
  // later tests running in a scratch folder that is gone.
  std::filesystem::current_path(before);
  ASSERT_TRUE(got.ok());
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].file, "ipc05.bbs");
  // Without a stamp the " of ..." part is left out, not shown empty.
  EXPECT_EQ(FileAndStamp({5, "ipc05.bbs", ""}), "`ipc05.bbs'");
  EXPECT_EQ(FileAndStamp({5, "ipc/ipc05.bbs", "05 Jan 23:54"}), "`ipc/ipc05.bbs' of 05 Jan 23:54");
}

// An /I with an empty value still counts as given: the last case wants "", the current folder, and
// not the default /bbs/max/ipc.
TEST(IpcFolderOf, TheFolderOfSlashIElseIpcInTheHostsFolder) {
  const struct {
    std::string host;
    std::optional<std::string> ipc;
    const char* want;
  } cases[] = {
      {"", std::nullopt, "ipc"},
      {"/bbs/max", std::nullopt, "/bbs/max/ipc"},
      {"C:\\MAX\\", std::nullopt, "C:\\MAX\\ipc"},
      {"/bbs/max", std::string("/run/max/ipc"), "/run/max/ipc"},
      {"/bbs/max", std::string(), ""},
  };
  for (const auto& c : cases) {
    ZivaraOptions options;
    options.HostFolder = c.host;
    options.IpcFolder = c.ipc;
    EXPECT_EQ(IpcFolderOf(options), c.want) << c.host;
  }
}

TEST(ReadCallerKey, NameAndAliasOfAWholeLastUserFile) {
  ScratchDir dir;
  const Bytes record = UserBytes({"John Doe", "Johnny", 50});
  dir.Write("LASTUS02.BBS", record);
  // One byte less than the two fields need, while FIELDS.BBS has exactly enough. Together they pin
  // the limit: the rest of the record is not required.
  dir.Write("SHORT.BBS", Bytes(record.begin(), record.begin() + kCallerKeyBytes - 1));
  dir.Write("FIELDS.BBS", Bytes(record.begin(), record.begin() + kCallerKeyBytes));
  // Opening a pipe for reading blocks until somebody opens it for writing, and nobody does here,
  // so a plain blocking open would hang the test.
  ASSERT_EQ(mkfifo((dir / "PIPE.BBS").c_str(), 0600), 0);
  // A folder can be opened for reading like a file, but reading bytes from it fails, so a good
  // open is not enough.
  ASSERT_EQ(mkdir((dir / "DIR.BBS").c_str(), 0700), 0);
  const struct {
    const char* name;
    bool read;
  } cases[] = {
      {"LASTUS02.BBS", true}, {"lastus02.bbs", true}, {"FIELDS.BBS", true}, {"SHORT.BBS", false},
      {"NONE.BBS", false},    {"PIPE.BBS", false},    {"DIR.BBS", false},
  };
  // "lastus02.bbs" has to reach LASTUS02.BBS, since file names are looked up in any letter case.
  for (const auto& c : cases) {
    const auto key = ReadCallerKey(dir / c.name);
    ASSERT_EQ(key.has_value(), c.read) << c.name;
    if (key) {
      // The key is the start of the record, byte for byte, with the padding of the fields
      // included.
      EXPECT_TRUE(std::equal(key->begin(), key->end(), record.begin())) << c.name;
    }
  }
}

TEST(OnlineCallers, AnAccountIsMatchedByNameThenAlias) {
  OnlineCallers callers;
  // Builds the key as ReadCallerKey returns it, from the leading bytes of a user record, without
  // going through a file.
  const auto add = [&callers](int node, const User& user) {
    const Bytes bytes = UserBytes(user);
    CallerKey key;
    std::copy(bytes.begin(), bytes.begin() + kCallerKeyBytes, key.begin());
    callers.Add({node, "ACTIVE" + NodeDigits(node) + ".BBS", ""}, key);
  };
  // Nodes 2 and 9 hold the same name on purpose: the account must be given to node 2, the lowest.
  add(2, {"John Doe"});
  add(5, {"Mary Major", "Maz"});
  add(9, {"John Doe"});
  // The match takes the whole field and minds letter case: "Ma" is shorter than the alias "Maz"
  // and "Mazz" longer, so neither fits, and "john doe" is not "John Doe".
  const struct {
    const char* account;
    std::optional<int> node;
  } cases[] = {
      {"John Doe", 2},
      {"Mary Major", 5},
      {"Maz", 5},
      {"john doe", std::nullopt},
      {"Ma", std::nullopt},
      {"Mazz", std::nullopt},
      // As in the user file: an empty name is the empty alias of a caller without one.
      {"", 2},
      {"Nobody", std::nullopt},
  };
  for (const auto& c : cases) {
    BankRecord account;
    account.SetName(c.account);
    EXPECT_EQ(callers.NodeOf(account), c.node) << c.account;
    // Both lookups must agree: a null pointer here goes with no node above, and a file with the
    // node in its name.
    const NodeFile* active = callers.ActiveFileOf(account);
    EXPECT_EQ(active ? std::optional<std::string>(active->file) : std::nullopt,
              c.node ? std::optional<std::string>("ACTIVE" + NodeDigits(*c.node) + ".BBS") : std::nullopt);
  }
  EXPECT_EQ(OnlineCallers().NodeOf(BankRecord()), std::nullopt);
  // Callers known by name are kept apart from those logging in, so adding the former does not hold
  // back the run.
  EXPECT_FALSE(callers.AnyoneLoggingIn());
}

class FindOnline : public ::testing::Test {
 protected:
  // The context writes to the fixture's own screen, so the text of several runs in one test
  // gathers in out.text unless it is cleared between them.
  ZivaraContext Run(const std::string& folder, std::optional<std::string> ipc_folder = std::nullopt) {
    ZivaraOptions options;
    options.HostFolder = folder;
    options.IpcFolder = std::move(ipc_folder);
    options.LogFile = dir / "MAX.LOG";
    return ZivaraContext{out, clock, options};
  }

  ScratchDir dir;
  FakeClock clock{TestTime()};
  StringSink out;
};

// There is no IPC folder here and no /I, which is not an error. Node 0 pairs Active00.Bbs with
// lastuser.bbs, both spelt unlike the host's own names.
TEST_F(FindOnline, CallersOfTheActiveNodes) {
  dir.Write("MAX/ACTIVE02.BBS", "");
  dir.Write("MAX/LASTUS02.BBS", UserBytes({"John Doe"}));
  dir.Write("MAX/Active00.Bbs", "");
  dir.Write("MAX/lastuser.bbs", UserBytes({"Sam Sysop"}));
  // A caller who has gone leaves the last-user file behind.
  dir.Write("MAX/LASTUS03.BBS", UserBytes({"Ann"}));
  ZivaraContext run = Run(dir / "MAX");
  const OnlineCallers callers = FindOnlineCallers(run);
  BankRecord john, sam, ann;
  john.SetName("John Doe");
  sam.SetName("Sam Sysop");
  ann.SetName("Ann");
  EXPECT_EQ(callers.NodeOf(john), 2);
  EXPECT_EQ(callers.NodeOf(sam), 0);
  EXPECT_EQ(callers.NodeOf(ann), std::nullopt);
  // A lookup with nothing to report leaves the screen empty and does not even create the log.
  EXPECT_EQ(out.text, "");
  EXPECT_FALSE(dir.Exists("MAX.LOG"));
}

// A caller on line who cannot be named, or a host folder that cannot be
// read, ends the run before any booking: that caller's minutes could not be held
// back. Every such node is reported.
TEST_F(FindOnline, UnknownCallersEndTheRun) {
  dir.Write("MAX/ACTIVE02.BBS", "");
  // Too short to hold name and alias. Node 03 has no last-user file at all, and node 04 has a good
  // one, so it must not appear in the report.
  dir.Write("MAX/LASTUS02.BBS", Bytes(50, 'x'));
  dir.Write("MAX/ACTIVE03.BBS", "");
  dir.Write("MAX/ACTIVE04.BBS", "");
  dir.Write("MAX/LASTUS04.BBS", UserBytes({"Ann"}));
  const std::string max = dir / "MAX";
  const std::string none = dir / "NONE";
  const std::string file = dir / "MAX/LASTUS04.BBS";
  // The screen line starts with the bell and has no BNK; the log line below has BNK and no bell.
  const auto line = [&](const std::string& text) { return "\a! " + kStampText + " " + text + "\r\n"; };
  const auto logged = [&](const std::string& text) { return "! " + kStampText + " BNK  " + text + "\r\n"; };
  const std::string last_02 = "Can't read `" + max + "/LASTUS02.BBS' of the caller online on node 02, nothing booked.";
  const std::string last_03 = "Can't read `" + max + "/LASTUS03.BBS' of the caller online on node 03, nothing booked.";
  const struct {
    std::string folder;
    std::vector<std::string> texts;
  } cases[] = {
      {max, {last_02, last_03}},
      {none, {"Can't read the host's folder `" + none + "', nothing booked."}},
      {file, {"Can't read the host's folder `" + file + "', nothing booked."}},
  };
  for (const auto& c : cases) {
    out.text.clear();
    // The log is appended to, so lines of the case before would stay in it. When there is no log
    // yet, remove returns false and does not throw.
    std::filesystem::remove(dir / "MAX.LOG");
    ZivaraContext run = Run(c.folder);
    EXPECT_EQ(ExitCodeOf([&] { FindOnlineCallers(run); }), 1) << c.folder;
    std::string screen, log;
    // Nodes 02 and 03 must both be reported, in that order, before the run ends: stopping at the
    // first would hide the second.
    for (const std::string& text : c.texts) {
      screen += line(text);
      log += logged(text);
    }
    EXPECT_EQ(out.text, screen);
    EXPECT_EQ(dir.Read("MAX.LOG"), log);
  }
}

// The host's signs of a busy node: the IPC file from the connect on, the
// ACTIVE file (and the caller's name in the last-user file) from the
// password on. A node with the IPC file alone has a caller logging in whom
// nobody can name yet: each such node is reported, and nobody is booked.
TEST_F(FindOnline, SignsOfTheHost) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // under the scratch folder; LASTUS* files name John Doe
    std::optional<std::string> ipc_folder;
    int code;  // 0: the lookup returned
    bool logging_in;
    std::optional<int> john;         // John Doe's node
    std::vector<std::string> texts;  // the "! " lines, without the stamp
  };
  const std::string max = dir / "MAX";
  const std::string logging_in_03 = "A caller is logging in on node 03 (`" + max +
                                    "/ipc/ipc03.bbs' of 15 Jun 23:54), nothing booked: the minutes wait for the "
                                    "next run.";
  const std::string none = dir / "NONE";
  const std::string file = dir / "MAX/README";
  // The ACTIVE file decides: with it the caller is on line, whether or not an IPC file is there,
  // and an IPC file alone means logging in. A missing default IPC folder is accepted, but a
  // missing folder named by /I, or either one being a file, ends the run.
  const Case cases[] = {
      {"the IPC file alone", {"MAX/ipc/ipc03.bbs"}, std::nullopt, 0, true, std::nullopt, {logging_in_03}},
      {"the IPC file and the ACTIVE file",
       {"MAX/ipc/ipc02.bbs", "MAX/ACTIVE02.BBS", "MAX/LASTUS02.BBS"},
       std::nullopt,
       0,
       false,
       2,
       {}},
      {"the ACTIVE file alone: the caller is logging off",
       {"MAX/ipc/README", "MAX/ACTIVE02.BBS", "MAX/LASTUS02.BBS"},
       std::nullopt,
       0,
       false,
       2,
       {}},
      {"no IPC folder: the host keeps no IPC files",
       {"MAX/ACTIVE02.BBS", "MAX/LASTUS02.BBS"},
       std::nullopt,
       0,
       false,
       2,
       {}},
      {"an empty IPC folder", {"MAX/ipc/README"}, std::nullopt, 0, false, std::nullopt, {}},
      {"names in any case",
       {"MAX/IPC/IPC03.BBS", "MAX/IPC/Ipc0a.Bbs", "MAX/active0a.bbs", "MAX/Lastus0A.Bbs"},
       std::nullopt,
       0,
       true,
       10,
       {"A caller is logging in on node 03 (`" + max +
        "/IPC/IPC03.BBS' of 15 Jun 23:54), nothing booked: the minutes wait for the next run."}},
      {"the folder of /I, not the one in the host's folder",
       {"IPCS/IPC05.BBS", "MAX/ipc/ipc03.bbs"},
       dir / "ipcs",
       0,
       true,
       std::nullopt,
       {"A caller is logging in on node 05 (`" + dir / "IPCS/IPC05.BBS" +
        "' of 15 Jun 23:54), nothing booked: the minutes wait for the next run."}},
      {"two nodes logging in, one on line, node by node",
       {"MAX/ipc/ipc03.bbs", "MAX/ipc/ipc01.bbs", "MAX/ipc/ipc02.bbs", "MAX/ACTIVE02.BBS", "MAX/LASTUS02.BBS"},
       std::nullopt,
       0,
       true,
       2,
       {"A caller is logging in on node 01 (`" + max +
            "/ipc/ipc01.bbs' of 15 Jun 23:54), nothing booked: the minutes wait for the next run.",
        logging_in_03}},
      {"a node logging in and one on line that cannot be named",
       {"MAX/ipc/ipc03.bbs", "MAX/ACTIVE04.BBS"},
       std::nullopt,
       1,
       true,
       std::nullopt,
       {logging_in_03, "Can't read `" + max + "/LASTUS04.BBS' of the caller online on node 04, nothing booked."}},
      {"a folder of /I that is not there",
       {"MAX/ipc/ipc03.bbs"},
       none,
       1,
       false,
       std::nullopt,
       {"Can't read the host's IPC folder `" + none + "', nothing booked."}},
      {"a folder of /I that is a file",
       {},
       file,
       1,
       false,
       std::nullopt,
       {"Can't read the host's IPC folder `" + file + "', nothing booked."}},
      {"an IPC folder in the host's folder that is a file",
       {"MAX/IPC"},
       std::nullopt,
       1,
       false,
       std::nullopt,
       {"Can't read the host's IPC folder `" + max + "/ipc', nothing booked."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Files of the case before would count as signs of busy nodes, and MAX/IPC left beside MAX/ipc
    // would make the folder's name ambiguous.
    std::filesystem::remove_all(dir / "MAX");
    std::filesystem::remove_all(dir / "IPCS");
    std::filesystem::remove(dir / "MAX.LOG");
    out.text.clear();
    // Keeps the host's folder readable in cases that put nothing in it, so that the error reported
    // is that of the IPC folder. It is also the plain file that one case names with /I.
    dir.Write("MAX/README", "");
    for (const std::string& name : c.files) {
      // Looks for the two spellings the table uses; a case with another one would get an empty
      // file, and its caller could not be named.
      const bool last_user = name.find("LASTUS") != std::string::npos || name.find("Lastus") != std::string::npos;
      dir.Write(name, last_user ? UserBytes({"John Doe"}) : Bytes());
      ASSERT_TRUE(horasafe::testing::StampLocal(dir / name, 23, 54, 10));
    }
    ZivaraContext run = Run(max, c.ipc_folder);
    // Declared outside the step so that the callers outlive it; when the lookup throws, nothing is
    // assigned.
    OnlineCallers callers;
    const int code = ExitCodeOrZero([&] { callers = FindOnlineCallers(run); });
    EXPECT_EQ(code, c.code);
    std::string screen, log;
    for (const std::string& text : c.texts) {
      screen += "\a! " + kStampText + " " + text + "\r\n";
      log += "! " + kStampText + " BNK  " + text + "\r\n";
    }
    EXPECT_EQ(out.text, screen);
    EXPECT_EQ(dir.Read("MAX.LOG"), log);
    // An ended run gives no callers to look at, so logging_in and john are not compared in the
    // cases with code 1.
    if (code != 0) continue;
    EXPECT_EQ(callers.AnyoneLoggingIn(), c.logging_in);
    BankRecord john;
    john.SetName("John Doe");
    EXPECT_EQ(callers.NodeOf(john), c.john);
    // The stamp is that of the ACTIVE file, set to 23:54:10 above, again without its seconds.
    if (const NodeFile* active = callers.ActiveFileOf(john)) {
      EXPECT_EQ(active->stamp, "15 Jun 23:54");
    }
  }
}

}  // namespace
}  // namespace horasafe::zivara
