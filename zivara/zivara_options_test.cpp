#include "zivara/zivara_options.hpp"

#include <gtest/gtest.h>

namespace horasafe::zivara {
namespace {

TEST(ZivaraUsage, ScreenByteForByte) {
  const std::string expected =
      "\r\n"
      " VEDIRA v2.14\xE1 a HoraSafe utility. Adjusts TimeOnToday.\r\n"
      "\r\n"
      " Usage: VEDIRA /B<bankfile> /U<userfile> /L<logfile> @<textfile> $\r\n"
      "\r\n"
      " /B<bankfile>  = path/filename of the  HoraSafe  data file.\r\n"
      "                 defaults to HORASAFE.DAT\r\n"
      " /U<userfile>  = path/filename  of the  Maximus USER  file.\r\n"
      "                 defaults to USER.BBS\r\n"
      " /L<logfile>   = path/filename of a Maximus CBCS style log\r\n"
      "                 file NO default.\r\n"
      " @             = global function NOT to subtract withdrawal\r\n"
      "                 from User's TimeOn Today.\r\n"
      " @[textfile]   = Check TEXTFILE for a list of user names to\r\n"
      "                 apply the @ option.\r\n"
      " $             = REFUND unused withdrawal amounts if TimeOn\r\n"
      "                 Today is less than withdrawal amount.\r\n"
      "\r\n"
      " Note: the v1.02  commandline \"Zivara <bankfile> <userfile> <logfile>\"\r\n"
      "       is still valid, but to access the new IGNORE withdrawal option\r\n"
      "       or the REFUND option requires you specify the correct switches.\r\n"
      "\r\n"
      " eg: \"Zivara @zivara.bad /lmax.log $\" look up bad names in zivara.bad,\r\n"
      "      if match found then IGNORE withdrawal, log good users in max.log.\r\n"
      "      Refund unused withdrawal, use defaults for \"/B\" and \"/U\".";
  EXPECT_EQ(ZivaraUsageText(), expected);
  StringSink out;
  ShowZivaraUsage(out);
  EXPECT_EQ(out.text, expected);
}

// "?" (or "--help") anywhere or as the bank file's name asks for the usage
// screen, "--version" for the version line; the first of them decides. Only
// the whole argument counts: inside a name they are just characters.
TEST(ZivaraCommandLine, UsageAndVersionRequests) {
  const struct {
    std::vector<std::string> args;
    ZivaraRequest request;
  } cases[] = {
      {{"?"}, ZivaraRequest::Usage},
      {{"/Bbank.dat", "?"}, ZivaraRequest::Usage},
      {{"@bad.txt", "$", "?", "/Lmax.log"}, ZivaraRequest::Usage},
      {{"/B?"}, ZivaraRequest::Usage},
      {{"/b?"}, ZivaraRequest::Usage},
      {{"?", "bank.dat"}, ZivaraRequest::Usage},
      {{"--help"}, ZivaraRequest::Usage},
      {{"bank.dat", "--help"}, ZivaraRequest::Usage},
      {{"--help", "--version"}, ZivaraRequest::Usage},
      {{"--version"}, ZivaraRequest::Version},
      {{"/Lmax.log", "--version", "?"}, ZivaraRequest::Version},
      {{"/B??"}, ZivaraRequest::Run},
      {{"?x"}, ZivaraRequest::Run},
      {{"--helpx"}, ZivaraRequest::Run},
      {{"--HELP"}, ZivaraRequest::Run},
      {{"-version"}, ZivaraRequest::Run},
      {{"/B--help"}, ZivaraRequest::Run},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseZivaraCommandLine(c.args).request, c.request) << c.args[0];
  // A look-alike stays the positional bank file name it always was.
  EXPECT_EQ(ParseZivaraCommandLine({"--helpx"}).options.BankFile, "--helpx");
}

// "-h" asks for the usage screen where it would otherwise name a file (the
// positional form); in the switch form it fits no option, is told about and
// is ignored.
TEST(ZivaraCommandLine, DashHInEachForm) {
  const struct {
    std::vector<std::string> args;
    ZivaraRequest request;
    std::vector<std::string> reports;
  } cases[] = {
      {{"-h"}, ZivaraRequest::Usage, {}},
      {{"bank.dat", "user.bbs", "-h"}, ZivaraRequest::Usage, {}},
      {{"-h", "--version"}, ZivaraRequest::Usage, {}},
      {{"-H"}, ZivaraRequest::Run, {}},
      {{"/Bbank.dat", "-h"}, ZivaraRequest::Run, {"`-h' is not an option; see VEDIRA ?"}},
      {{"-h", "@bad.txt"}, ZivaraRequest::Run, {"`-h' is not an option; see VEDIRA ?"}},
  };
  for (const auto& c : cases) {
    const ZivaraCommandLine line = ParseZivaraCommandLine(c.args);
    EXPECT_EQ(line.request, c.request) << c.args[0];
    EXPECT_EQ(line.reports, c.reports) << c.args[0];
  }
}

// The arguments of the switch form that fit no option are named, as typed,
// and otherwise ignored; the positional form has no such arguments.
TEST(ZivaraCommandLine, ArgumentsThatFitNoOption) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> reports;
  } cases[] = {
      {{"/X", "bank.dat", "/bone.dat", "/", ""},
       {"`/X' is not an option; see VEDIRA ?", "`bank.dat' is not an option; see VEDIRA ?",
        "`/' is not an option; see VEDIRA ?"}},
      {{"/B", "/u", "/L", "/A", "/I", "@", "@x", "$", "$x"}, {}},
      // A control character is not written to the sysop's terminal.
      {{"/Q\x1B[2J"}, {"`/Q?[2J' is not an option; see VEDIRA ?"}},
      {{"bank.dat", "user.bbs", "max.log", "more"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseZivaraCommandLine(c.args).reports, c.reports) << c.args[0];
  EXPECT_EQ(ParseZivaraCommandLine({"/X", "/Bbank.dat"}).options.BankFile, "bank.dat");
}

TEST(ZivaraVersion, OneLine) { EXPECT_EQ(ZivaraVersionLine(), "VEDIRA v2.14\xE1\n"); }

TEST(ZivaraCommandLine, BothForms) {
  const std::string long_name(70, 'u');
  struct Case {
    std::vector<std::string> args;
    ZivaraOptions want;
  };
  const auto with = [](auto change) {
    ZivaraOptions o;
    change(o);
    return o;
  };
  const Case cases[] = {
      {{}, ZivaraOptions{}},
      // A lone "$" is read in the positional form: refunds on, and it names the bank file.
      {{"$"}, with([](ZivaraOptions& o) {
         o.BankFile = "$";
         o.Refund = true;
       })},
      {{"@zivara.bad", "/lmax.log", "$"}, with([](ZivaraOptions& o) {
         o.IgnoreFile = "zivara.bad";
         o.UseIgnoreList = true;
         o.LogFile = "max.log";
         o.Refund = true;
       })},
      // "@file" then "@": the lone "@" wins, and the other order the list.
      {{"@bad.txt", "@"}, with([](ZivaraOptions& o) {
         o.IgnoreFile = "bad.txt";
         o.IgnoreAll = true;
       })},
      {{"@", "@bad.txt"}, with([](ZivaraOptions& o) {
         o.IgnoreFile = "bad.txt";
         o.UseIgnoreList = true;
       })},
      {{"/Bone.dat", "/btwo.dat"}, with([](ZivaraOptions& o) { o.BankFile = "two.dat"; })},
      {{"/B"}, with([](ZivaraOptions& o) { o.BankFile = ""; })},
      {{"/U" + long_name}, with([&](ZivaraOptions& o) { o.UserFile = std::string(63, 'u'); })},
      {{"/uC:\\Max\\User.Bbs", "/LMax.Log"}, with([](ZivaraOptions& o) {
         o.UserFile = "C:\\Max\\User.Bbs";
         o.LogFile = "Max.Log";
       })},
      // An unknown switch still selects the switch form, so "bank.dat" is not positional.
      {{"/X", "bank.dat"}, ZivaraOptions{}},
      {{"bank.dat", "user.bbs", "max.log", "more"}, with([](ZivaraOptions& o) {
         o.BankFile = "bank.dat";
         o.UserFile = "user.bbs";
         o.LogFile = "max.log";
       })},
      {{"bank.dat", "", "max.log"}, with([](ZivaraOptions& o) {
         o.BankFile = "bank.dat";
         o.LogFile = "max.log";
       })},
      {{"bank.dat", long_name}, with([&](ZivaraOptions& o) {
         o.BankFile = "bank.dat";
         o.UserFile = std::string(63, 'u');
       })},
      // The host's folder: "/A" in either case, the folder's name as given;
      // an empty one is the current folder.
      {{"/AC:\\Max\\", "/Lmax.log"}, with([](ZivaraOptions& o) {
         o.HostFolder = "C:\\Max\\";
         o.LogFile = "max.log";
       })},
      {{"/a/srv/bbs/Max", "/Aother", "/a"}, ZivaraOptions{}},
      {{"/Aone", "/atwo"}, with([](ZivaraOptions& o) { o.HostFolder = "two"; })},
      {{"bank.dat", "/Amax"}, with([](ZivaraOptions& o) { o.HostFolder = "max"; })},
      // The host's IPC folder: "/I" in either case; an empty one is the
      // current folder, named as such, not the default.
      {{"/IC:\\Max\\Ipc", "/Amax"}, with([](ZivaraOptions& o) {
         o.IpcFolder = "C:\\Max\\Ipc";
         o.HostFolder = "max";
       })},
      {{"/ione", "/Itwo"}, with([](ZivaraOptions& o) { o.IpcFolder = "two"; })},
      {{"/i"}, with([](ZivaraOptions& o) { o.IpcFolder = ""; })},
      {{"bank.dat", "$refund"}, with([](ZivaraOptions& o) {
         o.BankFile = "bank.dat";
         o.UserFile = "$refund";
         o.Refund = true;
       })},
  };
  for (const Case& c : cases) {
    const ZivaraCommandLine parsed = ParseZivaraCommandLine(c.args);
    ASSERT_EQ(parsed.request, ZivaraRequest::Run);
    const ZivaraOptions* got = &parsed.options;
    const std::string where = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(got->BankFile, c.want.BankFile) << where;
    EXPECT_EQ(got->UserFile, c.want.UserFile) << where;
    EXPECT_EQ(got->LogFile, c.want.LogFile) << where;
    EXPECT_EQ(got->IgnoreFile, c.want.IgnoreFile) << where;
    EXPECT_EQ(got->UseIgnoreList, c.want.UseIgnoreList) << where;
    EXPECT_EQ(got->IgnoreAll, c.want.IgnoreAll) << where;
    EXPECT_EQ(got->Refund, c.want.Refund) << where;
    EXPECT_EQ(got->HostFolder, c.want.HostFolder) << where;
    EXPECT_EQ(got->IpcFolder, c.want.IpcFolder) << where;
  }
}

}  // namespace
}  // namespace horasafe::zivara
