// A call of the built door as the host starts it: build/HoraSafe in a
// scratch folder with a real last-user file, bank data file and log, the
// caller at the local console (keys from a file or typed on a terminal) or
// on a line handed over as descriptor 3. The caller answers each prompt only
// once it is on the screen, since the menu and the amount prompts drop
// whatever was typed ahead on the line. Also the bytes of the bank data
// file's records and the plain text of screens and logs.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/date_texts.hpp"
#include "tests/support/pty_pair.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/user_record_bytes.hpp"

namespace horasafe::testing {

inline constexpr char kUserFile[] = "LASTUSER.BBS";
inline constexpr char kBankFile[] = "Horasafe.Dat";
inline constexpr char kLog[] = "HORA.LOG";

// The bank data file's 64-byte records.
inline constexpr std::size_t kRecord = 64;
inline constexpr std::size_t kNameAt = 0;
inline constexpr std::size_t kLastVisitAt = 36;
inline constexpr std::size_t kBalanceAt = 55;
inline constexpr std::size_t kTodayNetAt = 57;
inline constexpr std::size_t kActivityAt = 59;
inline constexpr std::size_t kPrivLevelAt = 60;
// The time remaining in the caller's record.
inline constexpr std::size_t kTimeRemainingAt = 110;

// ---------------------------------------------------------------------------
// Screens, logs and records

// What a person reads on a screen: ANSI colour sequences and AVATAR
// attribute codes (16h 01h attr, 16h 02h) taken out, and line ends as a line
// feed alone (a terminal adds its own CR to each line feed). A code cut off
// at the end is left out, so the text read so far never changes as more
// arrives.
inline std::string Plain(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\x1b') {
      if (i + 1 >= s.size()) break;
      if (s[i + 1] != '[') {
        ++i;
        continue;
      }
      std::size_t end = i + 2;
      while (end < s.size() && !(s[end] >= 0x40 && s[end] <= 0x7e)) ++end;
      if (end >= s.size()) break;
      i = end + 1;
    } else if (c == '\x16') {
      if (i + 1 >= s.size()) break;
      if (s[i + 1] == '\x01') {
        if (i + 2 >= s.size()) break;
        i += 3;
      } else {
        i += s[i + 1] == '\x02' ? 2 : 1;
      }
    } else {
      if (c != '\r') out += c;
      ++i;
    }
  }
  return out;
}

inline std::size_t Count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
  return n;
}

// The date-time texts of the title lines, which change from run to run.
inline std::string WithoutDates(const std::string& screen) {
  static const std::regex kDateTime(R"(\d\d [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d)");
  return std::regex_replace(screen, kDateTime, "<now>");
}

// The reports the door writes to the local screen only: the missing
// configuration file and the bank data file it creates. Taken out of the
// screen as written (the local screen mirrors the line byte for byte
// otherwise), or out of its plain text.
inline std::string WithoutLocalReports(std::string screen, bool plain = false) {
  const char* const reports[] = {"\r\n\x07 Can't Open `Horasafe.Cfg' using hardcoded default values ?\r\n\r\n",
                                 " Creating Horasafe.Dat\n\r"};
  for (const char* report : reports) {
    const std::string text = plain ? Plain(report) : report;
    if (const std::size_t at = screen.find(text); at != std::string::npos) screen.erase(at, text.size());
  }
  return screen;
}

// The log's lines with the time stamp taken out ("+ BNK  ..."), the blank
// separator as an empty line. A line without a well-formed stamp is kept
// whole, so that a test shows it.
inline std::vector<std::string> LogLines(const std::string& log) {
  static const std::regex kStamped(R"(([!+=]) \d\d [A-Z][a-z]{2} \d\d:\d\d:\d\d (.*))");
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t end = log.find("\r\n"); end != std::string::npos; end = log.find("\r\n", from)) {
    const std::string line = log.substr(from, end - from);
    std::smatch m;
    lines.push_back(std::regex_match(line, m, kStamped) ? m[1].str() + " " + m[2].str() : line);
    from = end + 2;
  }
  if (from < log.size()) lines.push_back("(no line end) " + log.substr(from));
  return lines;
}

inline bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The caller John Smith: ANSI, hot keys, privilege NORMAL (2), 45 minutes
// left and 20 online today, 2400 bits per second, no downloads, 24 lines.
// The name field holds bytes after its NUL, which an account name copies.
inline UserBytes Caller(std::size_t size = 180) {
  UserBytes caller(size);
  caller.Name("John Smith")
      .TimeRemaining(45)
      .TimeOnToday(20)
      .Options(0x01)
      .Video(0x20)
      .Privilege(2)
      .BaudRate(2400)
      .DownloadsToday(0)
      .ScreenHeight(24);
  for (std::size_t i = 11; i < 36; ++i) caller.U8(i, static_cast<std::uint8_t>(0xA0 + i));
  return caller;
}

inline std::string Put16(std::string record, std::size_t offset, int v) {
  record[offset] = static_cast<char>(v & 0xFF);
  record[offset + 1] = static_cast<char>((v >> 8) & 0xFF);
  return record;
}

// A 64-byte bank record: the name field (the name as given, filled up with
// NULs to 36 bytes), a last visit, the balance, the day's net minutes, the
// activity byte (bits 6 and 7 the last kind of movement, bits 0 to 5 the
// minutes given away today) and the privilege level. Without a last visit
// the account was last seen at midnight today: the visit is on the same
// day, so the day's counters stay and no interest is due.
inline std::string BankRecordBytes(const std::string& name36, int balance, int today_net = 0, std::uint8_t activity = 0,
                                   int priv = 2, const std::string& last_visit = TodayAtMidnight()) {
  std::string r(kRecord, '\0');
  std::string name = name36.substr(0, 36);
  name.resize(36, '\0');
  r.replace(kNameAt, 36, name);
  r.replace(kLastVisitAt, last_visit.size(), last_visit);
  r = Put16(r, kBalanceAt, balance);
  r = Put16(r, kTodayNetAt, today_net);
  r[kActivityAt] = static_cast<char>(activity);
  return Put16(r, kPrivLevelAt, priv);
}

// The header record, whose balance field counts the passes that wrote an
// account.
inline std::string HeaderBytes(int count, const std::string& last_visit = TodayAtMidnight()) {
  return BankRecordBytes("HoraSafe v2.14", count, 0, 0, 0, last_visit);
}

// Host user records or bank data records written into the folder by
// build/hsfixture: its arguments, "user" or "bank", the file and the fields.
inline void WriteWithFixture(const ScratchDir& dir, const std::vector<std::string>& args) {
  ProgramRun run;
  run.path = BuildDir() + "/hsfixture";
  run.args = args;
  run.cwd = dir.path().string();
  const ProgramResult result = RunProgram(run);
  ASSERT_EQ(result.exit_code, 0) << result.err;
}

inline std::string RecordOf(const std::string& file, std::size_t n) { return file.substr(n * kRecord, kRecord); }
inline int FieldOf(const std::string& file, std::size_t n, std::size_t offset) {
  return I16At(file, n * kRecord + offset);
}
inline std::string LastVisitOf(const std::string& record) {
  const std::string field = record.substr(kLastVisitAt, 19);
  return field.substr(0, field.find('\0'));
}

inline bool IsDateTimeText(const std::string& text) {
  static const std::regex kDateTime(R"(\d\d [A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d)");
  return std::regex_match(text, kDateTime);
}

// What the first call of Caller() (the record `user`), a deposit of 10
// minutes and Q, leaves in the folder, on whatever line it was made.
inline void ExpectFirstDepositOfTen(const ScratchDir& dir, const std::string& user) {
  const std::string bank = dir.Read(kBankFile);
  ASSERT_EQ(bank.size(), 2 * kRecord);
  // The account: the caller's 36 name bytes as they are, a last visit of
  // now, 10 minutes on it and 10 as the day's net; a deposit, privilege 2.
  const std::string account = RecordOf(bank, 1);
  const std::string visit = LastVisitOf(account);
  EXPECT_TRUE(IsDateTimeText(visit)) << visit;
  std::string expected = BankRecordBytes(user.substr(0, 36), 10, 10, 0, 2);
  expected.replace(kLastVisitAt, 19, visit + std::string(19 - visit.size(), '\0'));
  EXPECT_EQ(account, expected);
  // The header: the banner, a count of one pass that wrote an account, and
  // that account's last visit.
  std::string header = HeaderBytes(1);
  header.replace(kLastVisitAt, 19, account.substr(kLastVisitAt, 19));
  EXPECT_EQ(RecordOf(bank, 0), header);
  // Only the time remaining changed in the caller's record. The run lasts
  // far less than a minute, and only whole minutes since the start are
  // billed.
  EXPECT_EQ(dir.Read(kUserFile), Put16(user, kTimeRemainingAt, 35));
  EXPECT_EQ(LogLines(dir.Read(kLog)), (std::vector<std::string>{
                                          "+ BNK  John Smith - Enters the HoraSafe v2.14.",
                                          "+ BNK  OnToday = 20, Remains = 45, Online = 0.",
                                          "+ BNK  Creating a New Bank Account?",
                                          "= BNK  Deposits 10 min. Time Remaining = 35, Balance = 10.",
                                          "+ BNK  John Smith - Leaves the HoraSafe v2.14.",
                                          "+ BNK  OnToday = 20, Remains = 35, Online = 0, Balance = 10.",
                                          "",
                                      }));
}

// What the caller reads in that call (WithoutDates), from the first title
// line to the last.
inline std::string FirstDepositOfTenScreen() {
  const std::string title = " +------. HoraSafe v2.14 .------. <now> .------+\n";
  return title + "\n" +
         " Opening a new account.\n\n"
         " Welcome to the Time Bank `John Smith'.\n\n"
         " 20 Min. OnToday,  45 Min. Remain.  0 Min. on Account.\n\n"
         " D)eposit, Q)uit ? D\n\n"
         " You have 45 minutes. Deposit how many ? 10\n\n" +
         title + "\n" +
         " 20 Min. OnToday,  35 Min. Remain.  10 Min. on Account.\n\n"
         " D)eposit, W)ithdraw, Q)uit ? Q\n\n"
         " 20 Min. OnToday,  35 Min. Remain.  10 Min. on Account.\n\n" +
         title;
}

// ---------------------------------------------------------------------------
// Running a call

// Where the caller sits: at the local console with the keys in a file or
// typed on a terminal, or at the other end of the line.
enum class Seat { KeyFile, Keyboard, Line };

inline const char* SeatName(Seat seat) {
  switch (seat) {
    case Seat::KeyFile: return "KeyFile";
    case Seat::Keyboard: return "Keyboard";
    case Seat::Line: return "Line";
  }
  return "?";
}
inline void PrintTo(Seat seat, std::ostream* os) { *os << SeatName(seat); }

// One answer of the caller: once `after` is on the screen (plain text, after
// what the previous answer waited for), the keys are typed, or the caller
// hangs up.
struct Answer {
  std::string after;
  std::string keys;
  bool hang_up = false;
};

inline Answer HangUpAfter(std::string after) { return {std::move(after), "", true}; }

struct CallResult {
  ProgramResult program;
  std::string local;  // the local screen as written
  std::string line;   // what went out on the caller's line
  std::size_t answered = 0;
  // What the caller saw, as plain text.
  std::string caller(Seat seat) const {
    return seat == Seat::Line ? Plain(line) : WithoutLocalReports(Plain(local), true);
  }
};

// Plays the caller: watches the screen and answers each prompt in turn. On
// the line an answer waits a little after its prompt, so that it is not
// typed before the door has dropped the keys typed ahead.
class CallerScript {
 public:
  CallerScript(std::vector<Answer> answers, int fd, std::chrono::milliseconds pause)
      : answers_(std::move(answers)), fd_(fd), pause_(pause) {}

  void Seen(std::string_view bytes) {
    screen_.append(bytes);
    const std::string plain = Plain(screen_);
    while (next_ < answers_.size()) {
      const Answer& answer = answers_[next_];
      const std::size_t at = plain.find(answer.after, mark_);
      if (at == std::string::npos) return;
      mark_ = at + answer.after.size();
      ++next_;
      std::this_thread::sleep_for(pause_);
      if (answer.hang_up) {
        // The caller's end is shut both ways: the door sees the line hung up.
        ::shutdown(fd_, SHUT_RDWR);
      } else if (::write(fd_, answer.keys.data(), answer.keys.size()) != static_cast<ssize_t>(answer.keys.size())) {
        ADD_FAILURE() << "the keys could not be typed: " << answer.keys;
      }
    }
  }
  const std::string& screen() const { return screen_; }
  std::size_t answered() const { return next_; }

 private:
  std::vector<Answer> answers_;
  int fd_;
  std::chrono::milliseconds pause_;
  std::string screen_;
  std::size_t mark_ = 0;
  std::size_t next_ = 0;
};

// A connected pair of stream sockets: the caller's line.
struct SocketPair {
  SocketPair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("no socket pair");
    door = fds[0];
    caller = fds[1];
  }
  ~SocketPair() {
    ::close(door);
    ::close(caller);
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;
  int door = -1;
  int caller = -1;
};

class SessionCall : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(BuildDir() + "/HoraSafe")) GTEST_FAIL() << "build/HoraSafe has not been built";
  }

  // Runs one call with the log on; the keys of a key file are the answers'
  // keys one after the other.
  CallResult Run(Seat seat, const std::vector<Answer>& answers) {
    ProgramRun run;
    run.path = BuildDir() + "/HoraSafe";
    run.args = {std::string("/L") + kLog};
    run.cwd = dir.path().string();
    run.timeout = std::chrono::seconds(15);
    CallResult result;
    switch (seat) {
      case Seat::KeyFile: {
        std::string keys;
        for (const Answer& a : answers) keys += a.keys;
        dir.Write(".keys", keys);
        run.env = {"HORASAFE_COM1=none"};
        run.stdin_path = dir / ".keys";
        result.program = RunProgram(run);
        result.local = result.program.out;
        result.answered = answers.size();
        break;
      }
      case Seat::Keyboard: {
        // The terminal is both the local keyboard and the local screen.
        PtyPair pty;
        CallerScript script(answers, pty.master(), std::chrono::milliseconds(0));
        run.env = {"HORASAFE_COM1=none"};
        run.stdin_path = pty.slave_name();
        run.stdout_path = pty.slave_name();
        run.watched = {{pty.master(), [&script](std::string_view b) { script.Seen(b); }}};
        result.program = RunProgram(run);
        result.local = script.screen();
        result.answered = script.answered();
        break;
      }
      case Seat::Line: {
        // The door's end of the line is descriptor 3; the caller holds the other.
        const SocketPair line;
        CallerScript script(answers, line.caller, std::chrono::milliseconds(60));
        run.env = {"HORASAFE_COM1=fd:3"};
        run.descriptors = {ChildDescriptor::Give(3, line.door)};
        run.watched = {{line.caller, [&script](std::string_view b) { script.Seen(b); }}};
        result.program = RunProgram(run);
        result.local = result.program.out;
        result.line = script.screen();
        result.answered = script.answered();
        break;
      }
    }
    EXPECT_FALSE(result.program.timed_out) << "the door did not end\n" << Plain(result.local);
    EXPECT_TRUE(result.program.exited) << "signal " << result.program.signal;
    EXPECT_EQ(result.program.exit_code, 0) << result.program.err;
    EXPECT_EQ(result.answered, answers.size()) << "a prompt never came\n" << Plain(result.local);
    return result;
  }

  std::vector<std::string> Log() const { return LogLines(dir.Read(kLog)); }

  ScratchDir dir;
};
}  // namespace horasafe::testing
