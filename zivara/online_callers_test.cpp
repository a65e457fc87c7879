/*
 * Checks the host's file names, the listing of active nodes, the reading of caller keys, the
 * matching of accounts, and the search that joins these steps. The first tests call one function
 * each, mostly over a table of cases; the FindOnline tests run FindOnlineCallers on a scratch
 * folder and compare the screen and the log byte for byte. Files are created under mixed letter
 * cases, because names in the host's folder must be found whatever their case.
 */
#include "zivara/online_callers.hpp"

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "tests/support/vedira_fixtures.hpp"
#include "util/program_exit.hpp"

namespace horasafe::zivara {
namespace {

using horasafe::testing::FakeClock;
using horasafe::testing::ScratchDir;
using namespace horasafe::zivara::testing;

const std::string kStampText = kStamp;

// Node 0 is the exception in the last-user name, though its digits are still `00`; 171 is 10 * 16
// + 11 and so covers two letter digits.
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

// The separator follows the folder's own style: a backslash if it holds one, otherwise a slash.
// One that already ends the folder is not doubled, and an empty folder leaves the name bare.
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

// Only a name that is ACTIVE, two hexadecimal digits and .BBS, in any letter
// case, marks a node as having a caller on line.
TEST(ActiveFileNode, TwoHexadecimalDigitsOfTheName) {
  // `-1` and ` 1` are forms that strtol would accept, so these cases fail if the two characters
  // are not checked one by one as digits.
  const struct {
    const char* name;
    std::optional<int> node;
  } cases[] = {
      {"ACTIVE00.BBS", 0},
      {"ACTIVE02.BBS", 2},
      {"active0a.bbs", 10},
      {"Active1F.Bbs", 31},
      {"ACTIVEfF.bBs", 255},
      {"ACTIVE2.BBS", std::nullopt},
      {"ACTIVE002.BBS", std::nullopt},
      {"ACTIVEG1.BBS", std::nullopt},
      {"ACTIVE-1.BBS", std::nullopt},
      {"ACTIVE 1.BBS", std::nullopt},
      {"ACTIVE02.BBS.OLD", std::nullopt},
      {"XACTIVE03.BBS", std::nullopt},
      {"ACTIVE04.BB", std::nullopt},
      {"ACTIVE05_BBS", std::nullopt},
      {"ACTIVE06", std::nullopt},
      {"LASTUS02.BBS", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ActiveFileNode(c.name), c.node) << c.name;
}

// `active0a.bbs` and `ACTIVE0A.BBS` are two files on a case-sensitive file system but one node, so
// 10 is wanted once. The wanted lists are ascending whatever order the files were written in.
TEST(NodesOnLine, FromTheActiveFilesOfTheFolder) {
  const struct {
    std::vector<std::string> files;
    std::vector<int> want;
  } cases[] = {
      {{}, {}},
      {{"ACTIVE02.BBS"}, {2}},
      {{"ACTIVEFF.BBS", "active0a.bbs", "Active00.Bbs", "ACTIVE0A.BBS"}, {0, 10, 255}},
      {{"LASTUS02.BBS", "LASTUSER.BBS", "ACTIVE2.BBS", "ACTIVE02.BBS.OLD"}, {}},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    // The case without files needs a folder that exists: an empty list means no caller is on line,
    // while a missing folder gives nullopt.
    dir.Write("MAX/README", "");
    for (const std::string& file : c.files) dir.Write("MAX/" + file, "");
    EXPECT_EQ(NodesOnLine(dir / "MAX"), c.want) << (c.files.empty() ? "(none)" : c.files[0]);
    // The folder's own name is a DOS name too.
    EXPECT_EQ(NodesOnLine(dir / "max\\"), c.want);
  }
  ScratchDir dir;
  dir.Write("FILE", "");
  // A missing folder and a plain file in a folder's place must both give nullopt; an empty list
  // would let bookings go ahead as if no one were on line.
  EXPECT_EQ(NodesOnLine(dir / "NONE"), std::nullopt);
  EXPECT_EQ(NodesOnLine(dir / "FILE"), std::nullopt);
}

TEST(ReadCallerKey, NameAndAliasOfAWholeLastUserFile) {
  ScratchDir dir;
  const Bytes record = UserBytes({"John Doe", "Johnny", 50});
  dir.Write("LASTUS02.BBS", record);
  // One byte less than the key is refused and exactly the key is enough, so the limit is tested
  // from both sides.
  dir.Write("SHORT.BBS", Bytes(record.begin(), record.begin() + kCallerKeyBytes - 1));
  dir.Write("FIELDS.BBS", Bytes(record.begin(), record.begin() + kCallerKeyBytes));
  // Nothing writes to this pipe, so a plain blocking open for reading would hang the test rather
  // than fail.
  ASSERT_EQ(mkfifo((dir / "PIPE.BBS").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir / "DIR.BBS").c_str(), 0700), 0);
  const struct {
    const char* name;
    bool read;
  } cases[] = {
      {"LASTUS02.BBS", true}, {"lastus02.bbs", true}, {"FIELDS.BBS", true}, {"SHORT.BBS", false},
      {"NONE.BBS", false},    {"PIPE.BBS", false},    {"DIR.BBS", false},
  };
  for (const auto& c : cases) {
    const auto key = ReadCallerKey(dir / c.name);
    ASSERT_EQ(key.has_value(), c.read) << c.name;
    if (key) {
      EXPECT_TRUE(std::equal(key->begin(), key->end(), record.begin())) << c.name;
    }
  }
}

// John Doe is on nodes 2 and 9, and the one added first wins. `Ma` and `Mazz` show that the alias
// `Maz` must match whole, and `john doe` that letter case counts here, unlike in the ignore list.
TEST(OnlineCallers, AnAccountIsMatchedByNameThenAlias) {
  OnlineCallers callers;
  const auto add = [&callers](int node, const User& user) {
    const Bytes bytes = UserBytes(user);
    CallerKey key;
    // The key is the front of the record, the same bytes ReadCallerKey takes from offset 0 of a
    // last-user file.
    std::copy(bytes.begin(), bytes.begin() + kCallerKeyBytes, key.begin());
    callers.Add(node, key);
  };
  add(2, {"John Doe"});
  add(5, {"Mary Major", "Maz"});
  add(9, {"John Doe"});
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
  }
  EXPECT_EQ(OnlineCallers().NodeOf(BankRecord()), std::nullopt);
}

// The context writes to the fixture's own sink, so a test reads the screen from out.text. The log
// stands beside the MAX folder, not in it, and so is not part of the listing.
class FindOnline : public ::testing::Test {
 protected:
  ZivaraContext Run(const std::string& folder) {
    ZivaraOptions options;
    options.HostFolder = folder;
    options.LogFile = dir / "MAX.LOG";
    return ZivaraContext{out, clock, options};
  }

  ScratchDir dir;
  FakeClock clock{TestTime()};
  StringSink out;
};

// Ann's node 3 has a last-user file but no active file, so she must not be found; going by
// last-user files alone would hold her bookings back.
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
  // A search that succeeds is silent: nothing is shown, and the log is not even created.
  EXPECT_EQ(out.text, "");
  EXPECT_FALSE(dir.Exists("MAX.LOG"));
}

// A caller on line who cannot be named, or a host folder that cannot be
// read, ends the run before any booking: that caller's minutes could not be held
// back. Every such node is reported.
TEST_F(FindOnline, UnknownCallersEndTheRun) {
  // Node 2 has a last-user file too short for the key, node 3 has none, and node 4 has a good one.
  // The first two must be reported in node order and the third not at all, which also shows that
  // the loop goes on after a failure.
  dir.Write("MAX/ACTIVE02.BBS", "");
  dir.Write("MAX/LASTUS02.BBS", Bytes(50, 'x'));
  dir.Write("MAX/ACTIVE03.BBS", "");
  dir.Write("MAX/ACTIVE04.BBS", "");
  dir.Write("MAX/LASTUS04.BBS", UserBytes({"Ann"}));
  const std::string max = dir / "MAX";
  const std::string none = dir / "NONE";
  const std::string file = dir / "MAX/LASTUS04.BBS";
  // The screen line starts with a bell and has no BNK mark; the log line has the mark and no bell.
  // Both end in CR LF.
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
    // The log is opened for appending, so lines of the case before would otherwise still be in it.
    std::filesystem::remove(dir / "MAX.LOG");
    ZivaraContext run = Run(c.folder);
    EXPECT_EQ(ExitCodeOf([&] { FindOnlineCallers(run); }), 1) << c.folder;
    std::string screen, log;
    for (const std::string& text : c.texts) {
      screen += line(text);
      log += logged(text);
    }
    EXPECT_EQ(out.text, screen);
    EXPECT_EQ(dir.Read("MAX.LOG"), log);
  }
}

}  // namespace
}  // namespace horasafe::zivara
