// The least a deposit call does, for the door benchmarks to measure the door
// against: started as the door is (same spawn, folder, keys on standard
// input and environment), it books the deposit the keys ask for onto the
// caller's account with one search of the bank data file and the writes
// that cannot be left out:
//
//   read the caller's record from the last-user file; open the bank data
//   file; take the shared lock (F_SETLKW); find the caller's account by
//   name in 64 KiB reads from record 0 (the first match, the header record
//   never taken for one); let the lock go; take the exclusive lock; look
//   once for a journal a crashed program left beside the bank file (there
//   is none: the open fails with ENOENT); read the account at the place
//   found and check its name; write it back with the minutes added to its
//   balance and the day's net; read and write the header record (one more
//   pass that wrote an account); let the lock go; write the caller's record
//   back with the minutes taken off the time remaining; append the call's
//   six log lines, each in one write.
//
// A call of the door is made of passes, and every pass opens the bank data
// file and searches it afresh: the call of the keys below is two, the pass
// of the deposit and the pass whose menu the caller quits at. With
// --searches=2 (the default) the floor makes that second pass's look too:
// open the file, take the shared lock, search, let go, close. --searches=1
// leaves it out: one search for the whole call.
//
//   deposit_call_floor --last-user=FILE --bank=FILE --log=FILE [--searches=N]
//
// The keys are the door's: the menu choice, the amount and Enter ("D\r10\r
// Q\r"); the first number in them is the amount. It ends with exit code 0
// once the deposit is booked, 1 and a report on standard error when it
// cannot be (no such account, a journal standing, an account moved meanwhile,
// more minutes than the caller has, a file that cannot be used). It never
// opens an account, settles a journal or follows a file a sort put in the old
// one's place: the benchmarks give it none of those to do.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "files/bank_journal.hpp"
#include "files/bank_record.hpp"
#include "files/user_record.hpp"
#include "util/little_endian.hpp"

namespace {

using horasafe::BankRecord;
using horasafe::kBankRecordSize;
using horasafe::kUserRecordBaseSize;
using horasafe::UserRecord;

constexpr std::size_t kBlock = std::size_t{64} * 1024;
constexpr char kBanner[] = "HoraSafe v2.14";

struct Failed {
  std::string why;
};

std::string Why(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

std::string Option(int argc, char** argv, const std::string& name, const char* otherwise = nullptr) {
  const std::string option = "--" + name + "=";
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]).starts_with(option)) return argv[i] + option.size();
  }
  if (otherwise != nullptr) return otherwise;
  throw Failed{"usage: deposit_call_floor --last-user=FILE --bank=FILE --log=FILE [--searches=N]"};
}

// The first number in the keys on standard input.
std::int16_t AmountTyped() {
  char keys[256];
  ssize_t n;
  do {
    n = ::read(STDIN_FILENO, keys, sizeof keys);
  } while (n < 0 && errno == EINTR);
  const std::string_view typed(keys, n > 0 ? static_cast<std::size_t>(n) : 0);
  const std::size_t from = typed.find_first_of("0123456789");
  if (from == std::string_view::npos) throw Failed{"no amount in the keys"};
  int amount = 0;
  for (std::size_t i = from; i < typed.size() && i < from + 4 && typed[i] >= '0' && typed[i] <= '9'; ++i) {
    amount = amount * 10 + (typed[i] - '0');
  }
  if (amount == 0) throw Failed{"an amount of 0"};
  return static_cast<std::int16_t>(amount);
}

void ReadAll(int fd, std::uint8_t* bytes, std::size_t count, off_t at, const std::string& what) {
  if (::pread(fd, bytes, count, at) != static_cast<ssize_t>(count)) throw Failed{Why("cannot read", what)};
}

void WriteAll(int fd, const std::uint8_t* bytes, std::size_t count, off_t at, const std::string& what) {
  if (::pwrite(fd, bytes, count, at) != static_cast<ssize_t>(count)) throw Failed{Why("cannot write", what)};
}

// The whole file, shared or exclusive; waits as long as another program holds it.
void Lock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  int r;
  do {
    r = ::fcntl(fd, F_SETLKW, &lock);
  } while (r != 0 && errno == EINTR);
  if (r != 0) throw Failed{Why("cannot lock", "the bank data file")};
}

// Whether the record's name field holds exactly the name: its bytes, then
// a NUL (the name is shorter than the field and holds no NUL). The NUL is
// looked at first, which turns most other accounts down by one byte.
bool NameIs(const std::uint8_t* record, std::string_view name) {
  const std::uint8_t* field = record + BankRecord::kNameOffset;
  return field[name.size()] == 0 && std::memcmp(field, name.data(), name.size()) == 0;
}

// The record number of the first account of that name, or 0.
std::size_t FindAccount(int bank, std::string_view name) {
  std::vector<std::uint8_t> block(kBlock);
  off_t at = 0;
  for (;;) {
    ssize_t n;
    do {
      n = ::pread(bank, block.data(), kBlock, at);
    } while (n < 0 && errno == EINTR);
    if (n < 0) throw Failed{Why("cannot read", "the bank data file")};
    const std::size_t records = static_cast<std::size_t>(n) / kBankRecordSize;
    const std::size_t first = static_cast<std::size_t>(at) / kBankRecordSize;
    for (std::size_t r = first == 0 ? 1 : 0; r < records; ++r) {
      if (NameIs(block.data() + r * kBankRecordSize, name)) return first + r;
    }
    if (records == 0 || static_cast<std::size_t>(n) < kBlock) return 0;
    at += n;
  }
}

std::string Now(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

// The deposit booked onto account `number`, under the exclusive lock.
BankRecord BookDeposit(int bank, const std::string& bank_path, std::size_t number, std::string_view name,
                       std::int16_t amount) {
  Lock(bank, F_WRLCK);
  const int journal = ::open(horasafe::JournalPathFor(bank_path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (journal >= 0 || errno != ENOENT) throw Failed{"a journal stands beside the bank data file"};
  BankRecord account;
  const off_t at = static_cast<off_t>(number * kBankRecordSize);
  ReadAll(bank, account.data(), kBankRecordSize, at, "the account");
  if (!account.NameEquals(name)) throw Failed{"the account moved"};
  account.SetBalance(static_cast<std::int16_t>(std::min(account.Balance() + amount, 32767)));
  account.SetTodayNet(static_cast<std::int16_t>(std::min(account.TodayNet() + amount, 32767)));
  account.SetLastVisit(Now("%d %b %y %H:%M:%S"));
  account.SetLastKind(horasafe::LastKindValue::KindDeposit);
  WriteAll(bank, account.data(), kBankRecordSize, at, "the account");
  BankRecord header;
  ReadAll(bank, header.data(), kBankRecordSize, 0, "the header record");
  header.SetBalance(static_cast<std::int16_t>(std::min(header.Balance() + 1, 32000)));
  WriteAll(bank, header.data(), kBankRecordSize, 0, "the header record");
  Lock(bank, F_UNLCK);
  return account;
}

void AppendLog(const std::string& path, const std::string& name, const UserRecord& before, std::int16_t amount,
               std::int16_t balance) {
  const int log = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (log < 0) throw Failed{Why("cannot open", path)};
  const std::string on = std::to_string(before.TimeOnToday());
  const std::string left = std::to_string(before.TimeRemaining());
  const std::string after = std::to_string(before.TimeRemaining() - amount);
  const std::string lines[] = {
      std::string("+ BNK  ") + name + " - Enters the " + kBanner + ".",
      "+ BNK  OnToday = " + on + ", Remains = " + left + ", Online = 0, Balance = " + std::to_string(balance - amount) +
          ".",
      "= BNK  Deposits " + std::to_string(amount) + " min. Time Remaining = " + after +
          ", Balance = " + std::to_string(balance) + ".",
      std::string("+ BNK  ") + name + " - Leaves the " + kBanner + ".",
      "+ BNK  OnToday = " + on + ", Remains = " + after + ", Online = 0, Balance = " + std::to_string(balance) + ".",
  };
  const std::string stamp = Now(" %d %b %H:%M:%S ");
  for (const std::string& line : lines) {
    const std::string text = line.substr(0, 1) + stamp + line.substr(2) + "\r\n";
    if (::write(log, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      throw Failed{Why("cannot write", path)};
  }
  if (::write(log, "\r\n", 2) != 2 || ::close(log) != 0) throw Failed{Why("cannot write", path)};
}

void Call(int argc, char** argv) {
  const std::string last_user_path = Option(argc, argv, "last-user");
  const std::string bank_path = Option(argc, argv, "bank");
  const std::string log_path = Option(argc, argv, "log");
  const int searches = std::atoi(Option(argc, argv, "searches", "2").c_str());
  if (searches < 1) throw Failed{"--searches must be 1 or more"};
  const std::int16_t amount = AmountTyped();

  const int last_user = ::open(last_user_path.c_str(), O_RDWR | O_CLOEXEC);
  if (last_user < 0) throw Failed{Why("cannot open", last_user_path)};
  UserRecord caller;
  ReadAll(last_user, caller.data(), kUserRecordBaseSize, 0, last_user_path);
  const UserRecord before = caller;
  const std::string name = caller.UserName();
  if (name.empty() || name.size() >= horasafe::kNameWidth) throw Failed{"no caller's name to look for"};
  if (amount > caller.TimeRemaining()) throw Failed{"more minutes than the caller has"};

  const int bank = ::open(bank_path.c_str(), O_RDWR | O_CLOEXEC);
  if (bank < 0) throw Failed{Why("cannot open", bank_path)};
  Lock(bank, F_RDLCK);
  const std::size_t number = FindAccount(bank, name);
  Lock(bank, F_UNLCK);
  if (number == 0) throw Failed{"no account of " + name};
  const BankRecord account = BookDeposit(bank, bank_path, number, name, amount);
  ::close(bank);
  // The looks of the passes after the deposit's.
  for (int pass = 2; pass <= searches; ++pass) {
    const int again = ::open(bank_path.c_str(), O_RDWR | O_CLOEXEC);
    if (again < 0) throw Failed{Why("cannot open", bank_path)};
    Lock(again, F_RDLCK);
    if (FindAccount(again, name) != number) throw Failed{"the account moved"};
    Lock(again, F_UNLCK);
    ::close(again);
  }

  caller.SetTimeRemaining(static_cast<std::int16_t>(caller.TimeRemaining() - amount));
  WriteAll(last_user, caller.data(), kUserRecordBaseSize, 0, last_user_path);
  ::close(last_user);
  AppendLog(log_path, name, before, amount, account.Balance());
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Call(argc, argv);
    return 0;
  } catch (const Failed& failed) {
    std::fprintf(stderr, "deposit_call_floor: %s\n", failed.why.c_str());
    return 1;
  }
}
