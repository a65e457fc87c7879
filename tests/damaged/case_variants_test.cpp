// A file name the programs look up letter case aside, with two files on
// disk that differ only in letter case: build/HoraSafe and build/VEDIRA
// choose neither. Each row lays out a board in a scratch folder with a
// second spelling of one of its files, runs a program over it, and wants
// exit code 1, standard error naming both files as they stand on disk, and
// every file of the board as it was, byte for byte (the log a row opens
// takes the report, and nothing else).
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/damaged/damaged_run.hpp"
#include "tests/support/door_call.hpp"

namespace horasafe::testing {
namespace {

constexpr char kUsers[] = "USER.BBS";

// Every plain file under the folder, by its path in the folder, with its bytes.
std::map<std::string, std::string> AllFiles(const ScratchDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (!item.is_regular_file()) continue;
    const std::string name = std::filesystem::relative(item.path(), dir.path()).string();
    if (name != ".keys") files[name] = dir.Read(name);
  }
  return files;
}

std::string DayBank() {
  return HeaderBytes(3) + BankRecordBytes("John Smith", 30, 7) + BankRecordBytes("Bob Jones", 20, -5);
}
std::string Users() {
  return UserBytes().Name("Sysop").str() + UserBytes().Name("John Smith").TimeOnToday(10).str() +
         UserBytes().Name("Bob Jones").TimeOnToday(30).str();
}

struct Row {
  std::string name;
  Program program;
  std::vector<std::string> args;
  std::map<std::string, std::string> files;  // the board, both spellings among them
  std::vector<std::string> clash;            // the two files, as standard error must name them
  std::string log;                           // the log the run opens, which takes the report; empty: none
};
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// The door's board at the local console: its configuration (with `cfg`
// added), the caller's record and the bank data file.
std::map<std::string, std::string> DoorBoard(const std::string& cfg = "") {
  return {{"Horasafe.Cfg", "INACTIVITY 60\r\n" + cfg}, {kUserFile, Caller().str()}, {kBankFile, DayBank()}};
}
// VEDIRA's board: the bank, the host's user file, and John Smith on line
// on node 1.
std::map<std::string, std::string> VediraBoard() {
  return {{"horasafe.dat", DayBank()},
          {kUsers, Users()},
          {"ACTIVE01.BBS", ""},
          {"LASTUS01.BBS", UserBytes().Name("John Smith").str()}};
}
std::map<std::string, std::string> With(std::map<std::string, std::string> board, const std::string& name,
                                        const std::string& bytes) {
  board[name] = bytes;
  return board;
}

std::vector<Row> Rows() {
  const std::vector<std::string> vedira_args = {"horasafe.dat", kUsers};
  const std::string text = "a line\r\n";
  return {
      {"DoorBankFile",
       Program::Door,
       {},
       With(DoorBoard(), "HORASAFE.DAT", DayBank()),
       {"HORASAFE.DAT", kBankFile},
       ""},
      {"DoorBankFileWithTheLogOpen",
       Program::Door,
       {std::string("/L") + kLog},
       With(DoorBoard(), "HORASAFE.DAT", DayBank()),
       {"HORASAFE.DAT", kBankFile},
       kLog},
      {"DoorManagerBankFile",
       Program::Door,
       {"/E"},
       With(DoorBoard(), "HORASAFE.DAT", DayBank()),
       {"HORASAFE.DAT", kBankFile},
       ""},
      {"DoorSortBankFile",
       Program::Door,
       {"/SNAME"},
       With(DoorBoard(), "HORASAFE.DAT", DayBank()),
       {"HORASAFE.DAT", kBankFile},
       ""},
      {"DoorConfiguration",
       Program::Door,
       {},
       With(DoorBoard(), "HORASAFE.CFG", "INACTIVITY 30\r\n"),
       {"HORASAFE.CFG", "Horasafe.Cfg"},
       ""},
      {"DoorLastUserFile",
       Program::Door,
       {},
       With(DoorBoard(), "Lastuser.Bbs", Caller().str()),
       {"LASTUSER.BBS", "Lastuser.Bbs"},
       ""},
      {"DoorLastUserFileWithTheLogOpen",
       Program::Door,
       {std::string("/L") + kLog},
       With(DoorBoard(), "Lastuser.Bbs", Caller().str()),
       {"LASTUSER.BBS", "Lastuser.Bbs"},
       kLog},
      {"DoorLog",
       Program::Door,
       {std::string("/L") + kLog},
       With(With(DoorBoard(), kLog, text), "Hora.Log", text),
       {kLog, "Hora.Log"},
       ""},
      {"DoorHelpText",
       Program::Door,
       {},
       With(With(DoorBoard("HELP_FILE HORASAFE.HLP\r\n"), "HORASAFE.HLP", text), "Horasafe.Hlp", text),
       {"HORASAFE.HLP", "Horasafe.Hlp"},
       ""},
      {"DoorActivityFile",
       Program::Door,
       {},
       With(With(With(DoorBoard("USER_FILE HOST\\LASTUS01.BBS\r\n"), "Host/LASTUS01.BBS", Caller().str()),
                 "Host/Active01.Bbs", ""),
            "Host/ACTIVE01.BBS", ""),
       {"Host/ACTIVE01.BBS", "Host/Active01.Bbs"},
       ""},
      {"DoorStartTimeFile",
       Program::Door,
       {},
       With(With(DoorBoard("START_TIME_FILE STARTED.DAT\r\n"), "STARTED.DAT", ""), "Started.Dat", ""),
       {"STARTED.DAT", "Started.Dat"},
       ""},
      {"VediraBankFile",
       Program::Vedira,
       vedira_args,
       With(VediraBoard(), "HORASAFE.DAT", DayBank()),
       {"HORASAFE.DAT", "horasafe.dat"},
       ""},
      {"VediraUserFile",
       Program::Vedira,
       vedira_args,
       With(VediraBoard(), "User.Bbs", Users()),
       {kUsers, "User.Bbs"},
       ""},
      {"VediraLog",
       Program::Vedira,
       {"horasafe.dat", kUsers, "VEDIRA.LOG"},
       With(With(VediraBoard(), "VEDIRA.LOG", text), "Vedira.Log", text),
       {"VEDIRA.LOG", "Vedira.Log"},
       ""},
      {"VediraIgnoreList",
       Program::Vedira,
       {"horasafe.dat", kUsers, "@ZIVARA.BAD"},
       With(With(VediraBoard(), "ZIVARA.BAD", "Bob Jones\r\n"), "Zivara.Bad", "Bob Jones\r\n"),
       {"ZIVARA.BAD", "Zivara.Bad"},
       ""},
      {"VediraActivityFile",
       Program::Vedira,
       vedira_args,
       With(VediraBoard(), "Active01.Bbs", ""),
       {"ACTIVE01.BBS", "Active01.Bbs"},
       ""},
      {"VediraLastUserFile",
       Program::Vedira,
       vedira_args,
       With(VediraBoard(), "Lastus01.Bbs", UserBytes().Name("Bob Jones").str()),
       {"LASTUS01.BBS", "Lastus01.Bbs"},
       ""},
  };
}

class CaseVariants : public ::testing::TestWithParam<Row> {};

TEST_P(CaseVariants, NeitherFileIsChosenAndNothingIsWritten) {
  const Row& row = GetParam();
  ScratchDir dir;
  for (const auto& [name, bytes] : row.files) dir.Write(name, bytes);
  const std::map<std::string, std::string> before = AllFiles(dir);
  const ProgramResult r = RunIn(dir, row.program, row.args, "", std::nullopt);
  ASSERT_FALSE(r.timed_out) << Plain(r.out);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 1) << r.err << Plain(r.out);
  const std::string prefix = row.program == Program::Door ? "HoraSafe: " : "VEDIRA: ";
  EXPECT_NE(r.err.find(prefix), std::string::npos) << r.err;
  for (const std::string& file : row.clash) {
    EXPECT_NE(r.err.find("`" + file + "'"), std::string::npos) << file << " in: " << r.err;
  }
  EXPECT_NE(r.err.find("differ only in letter case"), std::string::npos) << r.err;

  std::map<std::string, std::string> after = AllFiles(dir);
  if (!row.log.empty()) {
    const std::string log = after[row.log];
    for (const std::string& file : row.clash) EXPECT_NE(log.find("`" + file + "'"), std::string::npos) << log;
    after.erase(row.log);
  }
  EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Rows, CaseVariants, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace horasafe::testing
