// How build/HoraSafe and build/VEDIRA tell the sysop what went wrong: a
// caller's line that cannot be used, the reports of a door whose standard
// streams are the caller's line, a run-time error and its log line, a bank
// data file that cannot be written, the manager with no keyboard left, the
// options and sort keys they do not know, and the files they cannot open.
// Each row lays out a board's folder, runs the
// program for a few seconds at most, and says how it must end, what standard
// error must say (whole), what the screen must and must not show, what the
// log must hold (line by line, without the time stamps) and which files may
// differ afterwards; every other file is as it was, byte for byte.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/damaged/damaged_run.hpp"
#include "tests/support/door_call.hpp"
#include "tests/support/stray_descriptors.hpp"
#include "tests/support/unreadable_file.hpp"

namespace horasafe::testing {
namespace {

using Setup = std::function<void(const ScratchDir&)>;

Setup Put(const std::string& name, const std::string& bytes) {
  return [name, bytes](const ScratchDir& dir) { dir.Write(name, bytes); };
}
Setup Mode(const std::string& name, std::filesystem::perms mode) {
  return [name, mode](const ScratchDir& dir) { std::filesystem::permissions(dir.path() / name, mode); };
}
Setup Folder(const std::string& name) {
  return [name](const ScratchDir& dir) { std::filesystem::create_directory(dir.path() / name); };
}
Setup Link(const std::string& name, const std::string& target) {
  return [name, target](const ScratchDir& dir) { std::filesystem::create_symlink(target, dir.path() / name); };
}
Setup All(const std::vector<Setup>& parts) {
  return [parts](const ScratchDir& dir) {
    for (const Setup& part : parts) part(dir);
  };
}

constexpr char kCfg[] = "Horasafe.Cfg";
constexpr char kBoardCfg[] = "INACTIVITY 60\r\n";

// Forty accounts, none of them John Smith's: a bank data file big enough
// that a log of a few lines stays below a file-size limit just above it.
std::string ManyAccounts() {
  std::string bank = HeaderBytes(3);
  for (int i = 1; i <= 40; ++i) bank += BankRecordBytes("Holder " + std::to_string(i), 10);
  return bank;
}
std::string BankWithJohn() {
  return HeaderBytes(3) + BankRecordBytes("Ann Smith", 30) + BankRecordBytes("John Smith", 50);
}
std::string Unsorted() { return HeaderBytes(3) + BankRecordBytes("Cy Cole", 30) + BankRecordBytes("Al Adams", 20); }
// A board: its configuration, the caller's record and the bank data file.
Setup Board(const std::string& bank) {
  return All({Put(kCfg, kBoardCfg), Put(kUserFile, Caller().str()), Put(kBankFile, bank)});
}

const std::vector<std::string> kLogArgs = {std::string("/L") + kLog};

// The log's first lines of every call of John Smith: his entry and the
// figures at the start.
const std::string kEnters = "+ BNK  John Smith - Enters the HoraSafe v2.14.";
const std::string kStartFigures = "+ BNK  OnToday = 20, Remains = 45, Online = 0";
const std::string kAbnormal = "! BNK  HoraSafe Abnormal Termination.";

// ---------------------------------------------------------------------------
// The rows

struct Seen {
  std::string text;
  bool absent;  // the text must not be there
};
Seen Shown(std::string text) { return {std::move(text), false}; }
Seen NotShown(std::string text) { return {std::move(text), true}; }

using Check = std::function<void(const Snapshot& before, const ScratchDir& dir, Findings& f)>;

class Row {
 public:
  explicit Row(std::string row_name) : name(std::move(row_name)) {}

  // The row runs VEDIRA rather than the door.
  Row& Of(Program p) { return Set(program, p); }
  Row& Line(std::string com1) { return Set(line, std::optional<std::string>(std::move(com1))); }
  Row& Args(std::vector<std::string> a) { return Set(args, std::move(a)); }
  Row& Files(Setup s) { return Set(setup, std::move(s)); }
  Row& Keys(std::string k) { return Set(keys, std::move(k)); }
  // Connected sockets handed over at these numbers; the caller's ends are
  // read while the door runs.
  Row& Sockets(std::vector<int> numbers) { return Set(sockets, std::move(numbers)); }
  Row& Limit(const char* file, long delta) {
    limit_file = file;
    return Set(limit_delta, delta);
  }
  // The door runs without a superuser's right to write where the file
  // permissions say no.
  Row& AsABoardUser() { return Set(as_board_user, true); }
  Row& Exit(int code) { return Set(exit_code, code); }
  Row& Errors(std::string e) { return Set(errors, std::move(e)); }
  // Standard error ends with these lines; what comes before is another
  // row's concern.
  Row& ErrorsEnd(std::string e) {
    errors_at_end = true;
    return Errors(std::move(e));
  }
  Row& Screen(std::vector<Seen> s) { return Set(screen, std::move(s)); }
  Row& LogIs(std::vector<std::string> lines) { return Set(log, std::optional(std::move(lines))); }
  Row& Changes(std::vector<std::string> c) { return Set(changed, std::move(c)); }
  Row& Holds(Check c) { return Set(check, std::move(c)); }
  // The row runs only where `here` holds; elsewhere it is skipped, saying why not.
  Row& Needs(bool (*here)(), std::string why) {
    runs_here = here;
    return Set(skipped_because, std::move(why));
  }

  std::string name;
  Program program = Program::Door;
  std::optional<std::string> line;  // HORASAFE_COM1; not set when none
  std::vector<std::string> args;
  Setup setup;
  std::string keys;
  std::vector<int> sockets;
  const char* limit_file = nullptr;
  long limit_delta = 0;
  bool as_board_user = false;
  int exit_code = 0;
  std::string errors;
  bool errors_at_end = false;
  std::vector<Seen> screen;
  std::optional<std::vector<std::string>> log;
  std::vector<std::string> changed;
  Check check;
  bool (*runs_here)() = nullptr;
  std::string skipped_because;

 private:
  template <typename T, typename V>
  Row& Set(T& field, V&& value) {
    field = std::forward<V>(value);
    return *this;
  }
};
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// Nothing was made inside a folder.
Check EmptyFolder(const std::string& name) {
  return [name](const Snapshot&, const ScratchDir& dir, Findings& f) {
    f.Check(std::filesystem::is_empty(dir.path() / name), "something was made in " + name);
  };
}

// A line the sysop named that cannot be used: the report on standard error,
// the log's line and the abnormal end, and no call at all (the caller would
// hear nothing).
Row UnusableLine(std::string row_name, std::string com1, const std::string& why) {
  Row row(std::move(row_name));
  const std::string shown = com1;
  row.Line(std::move(com1))
      .Args(kLogArgs)
      .Files(Board(BankWithJohn()))
      .Keys("Q")
      .Exit(1)
      .Errors("HoraSafe: HORASAFE_COM1=" + shown + ": " + why + "\r\n")
      .Screen({NotShown("Q)uit ?")})
      .LogIs({"! BNK  Line `" + shown + "' of COM1 cannot be used: " + why + ".", kAbnormal, ""})
      .Changes({kLog});
  return row;
}

std::vector<Row> LineRows() {
  return {
      UnusableLine("LineNameMistyped", "telent:3", "not a line name"),
      UnusableLine("LineNameWithoutAPath", "ttyS0", "not a line name"),
      UnusableLine("LineNameEmpty", "", "not a line name"),
      UnusableLine("DescriptorNotHandedOver", "fd:7", "descriptor 7 is not open"),
      // Descriptor 3 is free for the door's own log, which is no line.
      UnusableLine("DescriptorTheDoorOpenedItself", "telnet:3", "descriptor 3 is not open"),
      UnusableLine("DeviceMissing", "/dev/ttyS9", "no such file or directory"),
      UnusableLine("NoInheritedSocket", "fd:auto", "no connected stream socket among the inherited descriptors"),
      UnusableLine("TwoInheritedSockets", "telnet:auto", "2 connected stream sockets (4, 8); name one with telnet:<k>")
          .Sockets({8, 4}),
      UnusableLine("TwoInheritedSocketsOnAQuietLine", "telnet-quiet:auto",
                   "2 connected stream sockets (4, 8); name one with telnet-quiet:<k>")
          .Sockets({4, 8}),
      // The ways to run locally on purpose: "none", and no name at all for a
      // port whose serial device is not there.
      Row("NoneIsALocalCall")
          .Line("none")
          .Args(kLogArgs)
          .Files(Board(BankWithJohn()))
          .Keys("Q")
          .Exit(0)
          .Screen({Shown("Q)uit ? Q")})
          .Changes({kLog}),
      Row("NoNameForAPortWithoutItsDeviceIsALocalCall")
          .Args({"/P8", std::string("/L") + kLog})
          .Files(Board(BankWithJohn()))
          .Keys("Q")
          .Exit(0)
          .Screen({Shown("Q)uit ? Q")})
          .Changes({kLog}),
  };
}

// The caller on the door's standard input and output: the sysop's reports
// go to standard error, never to the caller.
std::vector<Row> StandardStreamsRows() {
  return {
      Row("StdioMissingConfigurationAndBankDataFile")
          .Line("stdio")
          .Files(Put(kUserFile, Caller().str()))
          .Keys("Q")
          .Exit(0)
          .Errors("HoraSafe: Can't Open `Horasafe.Cfg' using hardcoded default values ?\r\n"
                  "HoraSafe: Creating Horasafe.Dat\r\n")
          .Screen({Shown("Opening a new account."), NotShown("Can't Open"), NotShown("Creating")})
          .Changes({kBankFile}),
      Row("StdioMissingLastUserFile")
          .Line("stdio")
          .Args(kLogArgs)
          .Files(All({Put(kCfg, kBoardCfg), Put(kBankFile, BankWithJohn())}))
          .Keys("Q")
          .Exit(1)
          .Errors("HoraSafe: ! <stamp> ERROR: Opening File ` Lastuser.Bbs'.\r\n"
                  "HoraSafe: `Lastuser.Bbs' cannot be opened: no such file or directory\r\n")
          .Screen({NotShown("ERROR"), NotShown("Usage:")})
          .LogIs({"! BNK  Can't find `Lastuser.Bbs'.", kAbnormal, ""})
          .Changes({kLog}),
  };
}

// A run-time error ends the log with its own line: after the line begun in
// pieces, ended as it stands, when the error came before the first pass's
// figures.
std::vector<Row> RunTimeErrorRows() {
  return {
      Row("FullDiskAtTheNewAccount")
          .Args(kLogArgs)
          .Files(Board(ManyAccounts()))
          .Keys("D10\rQ")
          .Limit(kBankFile, 10)
          .Exit(101)
          .Errors("\r\nHoraSafe: Runtime error 101: bank data file Horasafe.Dat: cannot write record 41: File too "
                  "large\r\n")
          .LogIs({kEnters, kStartFigures + ".", "+ BNK  Creating a New Bank Account?",
                  "! BNK  Runtime error 101: bank data file Horasafe.Dat: cannot write record 41: File too large.",
                  kAbnormal, ""})
          .Changes({kLog}),
      // The purge opens its log once the bank data file is found whole
      // enough to start on: a file without its header record stops it
      // before, and no log is made.
      Row("PurgeOfAnEmptyBankDataFileBeforeItsLogIsOpen")
          .Args({std::string("/L") + kLog, "/D30"})
          .Files(Put(kBankFile, ""))
          .Exit(100)
          .Errors("\r\nHoraSafe: Runtime error 100: bank data file Horasafe.Dat: cannot seek to record 1 of 0\r\n"),
      Row("BankCannotBeCreatedInAReadOnlyFolder")
          .AsABoardUser()
          .Args(kLogArgs)
          .Files(All({Put(kCfg, "BANK_FILE ro\\Horasafe.Dat\r\n"), Put(kUserFile, Caller().str()), Folder("ro"),
                      Mode("ro", std::filesystem::perms(0555))}))
          .Keys("D10\rQ")
          .Exit(101)
          .Errors("\r\nHoraSafe: Runtime error 101: bank data file RO\\HORASAFE.DAT: cannot create it: Permission "
                  "denied\r\n")
          .Screen({Shown(" Creating Ro\\Horasafe.Dat")})
          .LogIs({kEnters, kStartFigures,
                  "! BNK  Runtime error 101: bank data file RO\\HORASAFE.DAT: cannot create it: Permission denied.",
                  kAbnormal, ""})
          .Changes({kLog})
          .Holds(EmptyFolder("ro")),
      // A configuration a read error cut short would run the board on part
      // of its settings: the door stops before the log is opened, the line
      // attached or any file written.
      Row("ConfigurationThatCannotBeRead")
          .Needs(HaveUnreadableFile, "no file here whose reads fail")
          .Args(kLogArgs)
          .Files(All({Link(kCfg, kUnreadableFile), Put(kUserFile, Caller().str()), Put(kBankFile, BankWithJohn())}))
          .Keys("Q")
          .Exit(100)
          .Errors("\r\nHoraSafe: Runtime error 100: configuration file Horasafe.Cfg: cannot read it: Input/output "
                  "error\r\n")
          .Screen({NotShown("Can't Open"), NotShown("Q)uit ?")}),
  };
}

// A bank data file that is there but cannot be written: the real reason,
// and nothing made or written.
std::vector<Row> BankFileRows() {
  return {
      Row("BankFileReadOnly")
          .AsABoardUser()
          .Args(kLogArgs)
          .Files(All({Board(BankWithJohn()), Mode(kBankFile, std::filesystem::perms(0444))}))
          .Keys("D10\rQ")
          .Exit(1)
          .Errors("HoraSafe: `Horasafe.Dat' cannot be opened: permission denied\r\n")
          .Screen({Shown("! <stamp> ERROR: Opening File ` Horasafe.Dat'."), NotShown("Creating"), NotShown("Q)uit ?")})
          .LogIs({kEnters, kStartFigures, "! BNK  Can't open `Horasafe.Dat': permission denied.", kAbnormal, ""})
          .Changes({kLog}),
  };
}

// The manager whose keyboard has reached its end, as from cron: it leaves
// as if Q were pressed, and the question about the marked accounts gets
// the empty answer, which removes the marks.
std::vector<Row> ManagerRows() {
  return {
      Row("ManagerWithNoKeys")
          .Args({"/E"})
          .Files(Put(kBankFile, BankWithJohn()))
          .Exit(0)
          .Screen({Shown("E)dit, Q)uit ? Q\n"), Shown("Local Bank Manager")}),
      Row("ManagerKeysEndInTheEditMenuWithAnAccountMarked")
          .Args({"/E"})
          .Files(Put(kBankFile, BankWithJohn()))
          .Keys("NEM")
          .Exit(0)
          .Screen(
              {Shown(" Delete all Marked Bank Accounts [y,N] ? \n\n Removing Markers."), NotShown("Deleting Marked")}),
      Row("ManagerKeysEndInsideALine")
          .Args({"/E"})
          .Files(Put(kBankFile, BankWithJohn()))
          .Keys("J2")
          .Exit(0)
          .Screen({Shown("Account #   0."), NotShown("Account #   2.")}),
  };
}

// Options the door does not know are named on standard error and left
// alone, as before.
std::vector<Row> OptionRows() {
  return {
      Row("UnknownOptions")
          .Line("none")
          .Args({"/X", "-q", std::string("/L") + kLog})
          .Files(Board(BankWithJohn()))
          .Keys("Q")
          .Exit(0)
          .Errors("HoraSafe: unknown option `/X' ignored\r\nHoraSafe: unknown option `-q' ignored\r\n")
          .Screen({Shown("Q)uit ? Q")})
          .Changes({kLog}),
      Row("SortKeyWithMoreThanAKey")
          .Args({"/SNAMEX"})
          .Files(Put(kBankFile, Unsorted()))
          .Exit(0)
          .Errors("HoraSafe: /S key `NAMEX' is not NAME, DATE or AMOUNT\r\n")
          .Screen({Shown("Sorting Horasafe.Dat by NAME.")})
          .Changes({kBankFile}),
      Row("SortKeyUnknownGoesOnAsADoorCall")
          .Line("none")
          .Args({"/Snmae-"})
          .Files(Board(Unsorted()))
          .Keys("Q")
          .Exit(0)
          .Errors("HoraSafe: /S key `nmae-' is not NAME, DATE or AMOUNT\r\n")
          .Screen({NotShown("Sorting"), Shown("Q)uit ? Q")}),
      Row("SortKeysOfTwoWordsReversed")
          .Args({"/SNAMEDATE-"})
          .Files(Put(kBankFile, Unsorted()))
          .Exit(0)
          .Screen({Shown("Sorting Horasafe.Dat by NAME, in REVERSE order."),
                   Shown("Sorting Horasafe.Dat by DATE, in REVERSE order.")})
          .Changes({kBankFile}),
  };
}

// Each failure says why where the sysop looks: standard error, beside the
// screens and log lines the door has always shown, which stay as they are.
std::vector<Row> DoorReasonRows() {
  const std::string invalid_task = "! BNK  Task #300 is invalid. Maximus uses 0 to 255.";
  return {
      // The usage screen goes to the local screen, which a socket line
      // leaves to the sysop; it does not say which option was wrong.
      Row("TaskNumberOutOfRangeOnASocketLine")
          .Line("fd:3")
          .Sockets({3})
          .Args({std::string("/L") + kLog, "/t300"})
          .Files(Board(BankWithJohn()))
          .Exit(1)
          .Errors("HoraSafe: /t300: the task number is outside 0 to 255\r\n")
          .Screen({Shown(" Usage:  HoraSafe /C<filename>")})
          .LogIs({invalid_task, kAbnormal, ""})
          .Changes({kLog}),
      // On the caller's standard streams the usage screen is report lines
      // too, and the reason comes after them.
      Row("TaskNumberOutOfRangeOnStdio")
          .Line("stdio")
          .Args({"/T300"})
          .Files(Board(BankWithJohn()))
          .Exit(1)
          .ErrorsEnd("HoraSafe: NOTE: This program will not work as an External Error Level Exit.\r\n"
                     "HoraSafe: /T300: the task number is outside 0 to 255\r\n")
          .Screen({NotShown("Usage:")}),
      Row("LogThatCannotBeOpened")
          .Line("none")
          .Args({"/Lnologs\\HORA.LOG"})
          .Files(Board(BankWithJohn()))
          .Keys("Q")
          .Exit(0)
          .Errors("HoraSafe: the log `nologs\\HORA.LOG' cannot be opened: no such file or directory; the call goes on "
                  "without a log\r\n")
          .Screen({Shown("Q)uit ? Q")}),
      // A configuration file the door's user may not read: the board's
      // settings (its account limit, its log) are unknown, so the door ends
      // before it serves the caller or writes anything.
      Row("ConfigurationWithoutPermission")
          .AsABoardUser()
          .Args(kLogArgs)
          .Files(All({Board(BankWithJohn()), Mode(kCfg, std::filesystem::perms::none)}))
          .Keys("Q")
          .Exit(1)
          .Errors("HoraSafe: `Horasafe.Cfg' cannot be opened: permission denied\r\n")
          .Screen({Shown(" Can't Open `Horasafe.Cfg' using hardcoded default values ?"), NotShown("Q)uit ?")}),
      // The screen names the file in proper case, as it always has; the
      // report names it as the sysop typed it, and says why.
      Row("ConfigurationOfCMissing")
          .Line("none")
          .Args({"/Cboard/MY.cfg"})
          .Files(All({Put(kUserFile, Caller().str()), Put(kBankFile, BankWithJohn())}))
          .Keys("Q")
          .Exit(0)
          .Errors("HoraSafe: `board/MY.cfg' cannot be opened: no such file or directory\r\n")
          .Screen({Shown(" Can't Open `Board/My.Cfg' using hardcoded default values ?"), Shown("Q)uit ? Q")}),
      Row("ConfigurationOfCMissingOnStdio")
          .Line("stdio")
          .Args({"/Cboard/MY.cfg"})
          .Files(All({Put(kUserFile, Caller().str()), Put(kBankFile, BankWithJohn())}))
          .Keys("Q")
          .Exit(0)
          .Errors("HoraSafe: Can't Open `board/MY.cfg' using hardcoded default values ?\r\n"
                  "HoraSafe: `board/MY.cfg' cannot be opened: no such file or directory\r\n")
          .Screen({NotShown("Can't Open"), Shown("Q)uit ?")}),
      // A board that names its lines in the environment, but not the line
      // of the port asked for, would serve the caller as a local call.
      Row("PortWithoutItsLineVariable")
          .Line("none")
          .Args({std::string("/L") + kLog, "/P2"})
          .Files(Board(BankWithJohn()))
          .Keys("Q")
          .Exit(1)
          .Errors("HoraSafe: /P2 names COM2, but HORASAFE_COM2 is not set (HORASAFE_COM1 is): set HORASAFE_COM2 or use "
                  "/P1\r\n")
          .Screen({NotShown("Q)uit ?")})
          .LogIs({"! BNK  No line for COM2: HORASAFE_COM2 is not set (HORASAFE_COM1 is).", kAbnormal, ""})
          .Changes({kLog}),
  };
}

constexpr char kVediraUsers[] = "User.Bbs";

// VEDIRA's board after the calls of the day: John Smith withdrew 10
// minutes, Ann Smith 5; the sysop's record comes first in the user file.
Setup VediraBoard() {
  return All(
      {Put(kVediraUsers, UserBytes().Name("Sysop").Privilege(2).str() +
                             UserBytes().Name("John Smith").TimeOnToday(20).Privilege(2).str() +
                             UserBytes().Name("Ann Smith").TimeOnToday(30).Privilege(2).str()),
       Put(kBankFile, HeaderBytes(3) + BankRecordBytes("Ann Smith", 30, -5) + BankRecordBytes("John Smith", 50, -10))});
}

std::vector<Row> VediraReasonRows() {
  return {
      Row("VediraBankFileMissing")
          .Of(Program::Vedira)
          .Args({"/BNOSUCH.DAT"})
          .Files(All({}))
          .Exit(1)
          .Errors("VEDIRA: `NOSUCH.DAT' cannot be opened: no such file or directory\n")
          .Screen({Shown("! <stamp> BANK Can't find Nosuch.Dat"), Shown(" Usage: VEDIRA")}),
      Row("VediraUserFileMissing")
          .Of(Program::Vedira)
          .Args({"/UNOUSER.BBS"})
          .Files(VediraBoard())
          .Exit(1)
          .Errors("VEDIRA: `NOUSER.BBS' cannot be opened: no such file or directory\n")
          .Screen({Shown("! <stamp> ERROR: Opening File ` NOUSER.BBS'.")}),
      Row("VediraUserFileIsAFolder")
          .Of(Program::Vedira)
          .Files(All({VediraBoard(), Folder("users")}))
          .Args({"/Uusers"})
          .Exit(1)
          .Errors("VEDIRA: `users' cannot be opened: is a folder\n"),
      // One report for the run, though every holder's line tries the log.
      Row("VediraLogInAMissingFolder")
          .Of(Program::Vedira)
          .Args({"/Lnologs\\MAX.LOG"})
          .Files(VediraBoard())
          .Exit(0)
          .Errors("VEDIRA: the log `nologs\\MAX.LOG' cannot be opened: no such file or directory; the run goes on "
                  "without a log\n")
          .Screen({Shown("! <stamp> ERROR: `Nologs\\Max.Log', Can't be created."), Shown("Finished.")})
          .Changes({kBankFile, kVediraUsers}),
      // Two withdrawals, one report: both are subtracted.
      Row("VediraIgnoreListMissing")
          .Of(Program::Vedira)
          .Args({"@ZIVARA.BAD"})
          .Files(VediraBoard())
          .Exit(0)
          .Errors("VEDIRA: the ignore list `ZIVARA.BAD' cannot be opened: no such file or directory: no withdrawal is "
                  "ignored by it\n")
          .Screen({Shown("= Found `Ann Smith' who withdrew 5 mins., TimeToday 25 mins."),
                   Shown("= Found `John Smith' who withdrew 10 mins., TimeToday 10 mins."), NotShown("Ignored")})
          .Changes({kBankFile, kVediraUsers}),
      // The switch form ignores what fits no option, as it always has, and
      // now says so.
      Row("VediraArgumentThatFitsNoOption")
          .Of(Program::Vedira)
          .Args({"-h", "/L"})
          .Files(VediraBoard())
          .Exit(0)
          .Errors("VEDIRA: `-h' is not an option; see VEDIRA ?\n")
          .Screen({Shown("Finished.")})
          .Changes({kBankFile, kVediraUsers}),
      // In the positional form "-h" would name the bank data file: it asks
      // for the usage screen instead, and nothing is opened.
      Row("VediraDashHInThePositionalForm")
          .Of(Program::Vedira)
          .Args({"-h"})
          .Files(VediraBoard())
          .Exit(0)
          .Screen({Shown(" Usage: VEDIRA /B<bankfile>"), NotShown("Can't find"), NotShown("Starting.")}),
  };
}

std::vector<Row> AllRows() {
  std::vector<Row> rows;
  for (auto part : {LineRows(), StandardStreamsRows(), RunTimeErrorRows(), BankFileRows(), ManagerRows(), OptionRows(),
                    DoorReasonRows(), VediraReasonRows()}) {
    rows.insert(rows.end(), part.begin(), part.end());
  }
  return rows;
}

// ---------------------------------------------------------------------------
// One row

// The date-time texts and log stamps of a report, which change from run to
// run.
std::string WithoutStamps(const std::string& text) {
  static const std::regex kStamp(R"(\d\d [A-Z][a-z]{2} (\d\d )?\d\d:\d\d:\d\d)");
  return std::regex_replace(text, kStamp, "<stamp>");
}

// setpriv, where the system has it, runs the door without the capabilities
// that let the superuser write over file permissions.
std::optional<std::string> Setpriv() {
  for (const char* path : {"/usr/bin/setpriv", "/bin/setpriv"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return std::nullopt;
}

struct Ran {
  ProgramResult result;
  std::vector<std::string> lines;  // what each socket's caller end read
};

Ran RunRow(const Row& row, const ScratchDir& dir, std::optional<std::uint64_t> limit) {
  dir.Write(".keys", row.keys);
  ProgramRun run;
  run.path = BuildDir() + (row.program == Program::Door ? "/HoraSafe" : "/VEDIRA");
  run.args = row.args;
  if (row.as_board_user && ::geteuid() == 0) {
    run.args.insert(run.args.begin(), {"--bounding-set=-dac_override,-dac_read_search,-fowner", "--", run.path});
    run.path = *Setpriv();
  }
  run.cwd = dir.path().string();
  if (row.line) run.env = {"HORASAFE_COM1=" + *row.line};
  run.stdin_path = dir / ".keys";
  run.file_size_limit = limit;
  run.timeout = std::chrono::seconds(5);
  std::vector<std::unique_ptr<SocketPair>> sockets;
  Ran ran;
  ran.lines.resize(row.sockets.size());
  for (std::size_t i = 0; i < row.sockets.size(); ++i) {
    sockets.push_back(std::make_unique<SocketPair>());
    run.descriptors.push_back(ChildDescriptor::Give(row.sockets[i], sockets.back()->door));
    run.watched.push_back({sockets.back()->caller, [&ran, i](std::string_view b) { ran.lines[i].append(b); }});
  }
  // Only what the row hands over is inherited: descriptors 3 and 7 are free.
  const std::vector<ChildDescriptor> stray = StrayDescriptorsClosed(run.descriptors);
  run.descriptors.insert(run.descriptors.end(), stray.begin(), stray.end());
  ran.result = RunProgram(run);
  std::filesystem::remove(dir.path() / ".keys");
  return ran;
}

void CheckRun(const Row& row, const Ran& ran, const ScratchDir& dir, Findings& f) {
  const ProgramResult& r = ran.result;
  f.Check(r.exited, "ended by signal " + std::to_string(r.signal));
  f.Check(r.exit_code == row.exit_code,
          "exit code " + std::to_string(r.exit_code) + ", not " + std::to_string(row.exit_code));
  const std::string errors = WithoutStamps(r.err);
  f.Check(row.errors_at_end ? errors.ends_with(row.errors) : errors == row.errors,
          "standard error is not what it must be:\n" + r.err);
  const std::string screen = WithoutStamps(Plain(r.out));
  for (const Seen& s : row.screen) {
    const bool there = screen.find(s.text) != std::string::npos;
    f.Check(there != s.absent, (s.absent ? "shown although it must not be: " : "not shown: ") + s.text);
  }
  for (std::size_t i = 0; i < ran.lines.size(); ++i) {
    f.Check(ran.lines[i].empty(), "the socket at " + std::to_string(row.sockets[i]) + " got bytes");
  }
  if (row.log) {
    const bool kept = std::filesystem::is_regular_file(dir.path() / kLog);
    f.Check(kept && LogLines(dir.Read(kLog)) == *row.log, "the log is not what it must be:\n" + dir.Read(kLog));
  }
}

class FailureReport : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(BuildDir() + "/HoraSafe")) GTEST_FAIL() << "build/HoraSafe has not been built";
    if (!std::filesystem::exists(BuildDir() + "/VEDIRA")) GTEST_FAIL() << "build/VEDIRA has not been built";
  }
};

TEST_P(FailureReport, TellsTheSysop) {
  const Row& row = GetParam();
  if (row.as_board_user && ::geteuid() == 0 && !Setpriv()) GTEST_SKIP() << "no setpriv to run as a board's user";
  if (row.line == "/dev/ttyS9" && std::filesystem::exists("/dev/ttyS9")) GTEST_SKIP() << "this machine has a ttyS9";
  if (row.runs_here != nullptr && !row.runs_here()) GTEST_SKIP() << row.skipped_because;
  ScratchDir dir;
  row.setup(dir);
  const Snapshot before = TakeSnapshot(dir);
  const std::optional<std::uint64_t> limit = FileSizeLimit(before, row.limit_file, row.limit_delta);
  const Ran ran = RunRow(row, dir, limit);
  ASSERT_FALSE(ran.result.timed_out) << "the door did not end\n" << Plain(ran.result.out);

  Findings f;
  CheckRun(row, ran, dir, f);
  CheckFiles(row, before, dir, f);
  // Folders made read-only for the row can be removed again.
  for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
    if (item.is_directory()) std::filesystem::permissions(item.path(), std::filesystem::perms(0755));
  }
  if (f.empty()) return;
  ADD_FAILURE() << f.Text() << "standard error:\n" << ran.result.err << "screen:\n" << Plain(ran.result.out);
}

INSTANTIATE_TEST_SUITE_P(Rows, FailureReport, ::testing::ValuesIn(AllRows()),
                         [](const ::testing::TestParamInfo<Row>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace horasafe::testing
