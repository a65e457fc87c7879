// A whole door run in-process, in a scratch folder that is the current
// directory, on a fake clock: every pause of a waiting loop moves the clock
// one second on, and the caller's keys arrive at the second the test gives,
// on the local keyboard or on the caller's line.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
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
  int Run(std::vector<std::string> args = {"/LBANK.LOG"}) {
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
