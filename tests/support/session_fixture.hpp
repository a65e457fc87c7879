// A whole door run in-process, in a scratch folder that is the current
// directory, on a fake clock: every pause of a waiting loop moves the clock
// one second on, and the caller's keys arrive at the second the test gives,
// on the local keyboard or on the caller's line.
#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/horasafe.hpp"
#include "files/bank_record.hpp"
#include "tests/support/capture_console.hpp"
#include "tests/support/fake_clock.hpp"
#include "tests/support/fake_line.hpp"
#include "tests/support/fake_waiter.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/user_record_bytes.hpp"

namespace horasafe::testing {

// The test's line, lent to the door (which owns the line it is given).
class LentLine : public Line {
 public:
  explicit LentLine(FakeLine& line) : line_(line) {}
  bool CarrierDetect() override { return line_.CarrierDetect(); }
  bool DataReady() override { return line_.DataReady(); }
  void Send(std::string_view bytes) override { line_.Send(bytes); }
  unsigned char Receive() override { return line_.Receive(); }
  void FlushOutput() override { line_.FlushOutput(); }
  bool Initialise() override { return line_.Initialise(); }
  void Deinitialise() override { line_.Deinitialise(); }

 private:
  FakeLine& line_;
};

// The bank data file with the header record and the given accounts.
inline std::string BankFileOf(const std::vector<BankRecord>& accounts) {
  BankRecord header;
  header.SetName("HoraSafe v2.14");
  header.SetLastVisit("01 Dec 26 10:00:00");
  header.SetBalance(5);
  std::string bytes(reinterpret_cast<const char*>(header.data()), 64);
  for (const BankRecord& a : accounts) bytes.append(reinterpret_cast<const char*>(a.data()), 64);
  return bytes;
}

inline BankRecord AccountOf(const std::string& name, int balance, int today_net = 0) {
  BankRecord r;
  r.SetName(name);
  r.SetLastVisit("20 Dec 26 10:00:00");
  r.SetBalance(static_cast<std::int16_t>(balance));
  r.SetTodayNet(static_cast<std::int16_t>(today_net));
  r.SetPrivLevel(2);
  return r;
}

// The accounts in the bytes of a bank data file: every whole record after
// the header record.
inline std::vector<BankRecord> AccountsIn(const std::string& bytes) {
  std::vector<BankRecord> accounts;
  for (std::size_t n = 1; (n + 1) * 64 <= bytes.size(); ++n) {
    BankRecord r;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(n * 64), 64, r.data());
    accounts.push_back(r);
  }
  return accounts;
}

// A run of HoraSafe by another program in the same folder, beside the
// test's own (a door on another line, a sort): on a clock of its own set to
// `at` that moves a second with each pause, the keys on its local keyboard,
// no caller's line. Its exit code.
inline int RunOtherDoor(const std::vector<std::string>& args, const LocalTime& at, const std::string& keys = "") {
  FakeClock clock{at};
  CaptureConsole console;
  FakeWaiter waiter;
  console.Type(keys);
  waiter.TickSeconds(clock);
  return RunHoraSafe(
      args, clock, console, [](int) -> std::unique_ptr<Line> { return std::make_unique<NoLine>(); }, &waiter);
}

class SessionRun : public ::testing::Test {
 protected:
  SessionRun() : old_dir_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir.path());
    waiter.on_idle = [this](int second) {
      FakeWaiter::AddSecond(clock);
      for (auto it = keys_.begin(); it != keys_.end() && it->first <= second; it = keys_.erase(it)) {
        if (remote) {
          line.Type(it->second);
        } else {
          console.Type(it->second);
        }
      }
      if (second == hang_up_at) line.carrier = false;
      if (const auto event = events_.find(second); event != events_.end()) event->second();
    };
  }
  ~SessionRun() override { std::filesystem::current_path(old_dir_); }

  // A caller with hot keys off, plain text (neither ANSI nor AVATAR), level
  // NORMAL (2), 45 minutes left, nothing online or downloaded today.
  static UserBytes Caller(const std::string& name = "John Smith") {
    return UserBytes()
        .Name(name)
        .TimeRemaining(45)
        .TimeOnToday(0)
        .Options(0)
        .Video(0)
        .Privilege(2)
        .BaudRate(0)
        .DownloadsToday(0)
        .ScreenHeight(24);
  }
  void WriteCaller(const UserBytes& bytes) { dir.Write("LASTUSER.BBS", bytes.str()); }
  void Config(const std::string& text) { dir.Write("HORASAFE.CFG", text); }
  // Keys typed `second` seconds after the start (at the first pause then).
  void Keys(int second, const std::string& text) { keys_[second] += text; }
  // Something that happens `second` seconds after the start.
  void At(int second, std::function<void()> event) { events_[second] = std::move(event); }
  // Drops the keys and events a run left unused, for the next run.
  void ForgetScript() {
    keys_.clear();
    events_.clear();
  }

  // Runs the door with the log in BANK.LOG.
  int Run(const std::vector<std::string>& args = {"/LBANK.LOG"}) {
    line.carrier = remote;
    return RunHoraSafe(
        args, clock, console,
        [this](int) -> std::unique_ptr<Line> {
          if (remote) return std::make_unique<LentLine>(line);
          return std::make_unique<NoLine>();
        },
        &waiter, lock_wait);
  }

  std::string Log() const { return dir.Read("BANK.LOG"); }
  std::string Bank() const { return dir.Exists("Horasafe.Dat") ? dir.Read("Horasafe.Dat") : std::string(); }
  BankRecord Record(std::size_t n) const {
    BankRecord r;
    const std::string bytes = Bank().substr(n * 64, 64);
    std::copy(bytes.begin(), bytes.end(), r.data());
    return r;
  }
  std::string LastUser() const { return dir.Read("LASTUSER.BBS"); }
  // The accounts in the bank data file, from one reading of the file.
  std::vector<BankRecord> Accounts() const { return AccountsIn(Bank()); }
  // The first account of that name in the file, if it holds one.
  std::optional<BankRecord> FindAccount(const std::string& name) const {
    for (const BankRecord& account : Accounts()) {
      if (account.Name() == name) return account;
    }
    return std::nullopt;
  }
  // Changes record n of the bank data file in place, as another door or
  // VEDIRA writes it.
  void ChangeRecord(std::size_t n, const std::function<void(BankRecord&)>& change) {
    std::string bytes = Bank();
    BankRecord r = Record(n);
    change(r);
    bytes.replace(n * 64, 64, reinterpret_cast<const char*>(r.data()), 64);
    dir.Write("Horasafe.Dat", bytes);
  }
  // Keys a second apart from `first` on; the second after the last.
  int KeysFrom(int first, const std::vector<std::string>& keys) {
    for (const std::string& k : keys) Keys(first++, k);
    return first;
  }
  // A pass that picks `item` at the menu and answers its prompts two seconds
  // apart, with `meddle` changing the files just before the last answer;
  // then Q. The screen shows this call alone.
  void CallWhileChanged(const std::string& item, const std::vector<std::string>& answers, std::function<void()> meddle,
                        int exit_code = 0) {
    clock.Set(LocalTime{2026, 12, 20, 14, 3, 9});
    console.screen.clear();
    waiter.idles = 0;
    Keys(1, item + "\r");
    int second = 1;
    for (const std::string& a : answers) Keys(second += 2, a);
    At(second - 1, std::move(meddle));
    Keys(second + 2, "Q\r");
    EXPECT_EQ(Run(), exit_code);
  }

  ScratchDir dir;
  FakeClock clock{LocalTime{2026, 12, 20, 14, 3, 9}};
  CaptureConsole console;
  FakeLine line;
  FakeWaiter waiter;
  bool remote = false;  // the keys come on the caller's line, which has a carrier
  int hang_up_at = -1;  // the second the caller's carrier goes
  std::chrono::milliseconds lock_wait = kBankLockWait;

 private:
  std::filesystem::path old_dir_;
  std::map<int, std::string> keys_;
  std::map<int, std::function<void()>> events_;
};

}  // namespace horasafe::testing
