// The least a VEDIRA run can read and write, started as VEDIRA is:
//   vedira_floor /B<bank file> /U<user file> [VEDIRA's other arguments] --holders=<file>
// It does no search: the holders file names, for each account from record 1
// on, the number of its holder's user record (-1 for a holder who is not in
// the user file), after a first number that is the user records' size; all
// little-endian 64-bit numbers.
//
// It reads the bank file and the user file once, whole, as the run must to
// find the holders. Then it books the accounts with a day's minutes in
// groups of 256, as the run does (a group also ends, as there, before a
// second account of a holder it has): the group's journal made whole and on disk
// (an unnamed file in the bank file's folder, written, flushed, linked to the
// journal's name; the folder flushed); for each account the holder's user
// record read and written back with the minutes, and the account written
// back with its minutes cleared; at the group's end both files flushed, the
// journal removed and the folder flushed again. Nothing is shown.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/floors/floor_files.hpp"
#include "files/bank_journal.hpp"
#include "files/bank_record.hpp"
#include "files/user_record.hpp"
#include "util/little_endian.hpp"

namespace {

namespace floors = horasafe::bench::floors;
using floors::FloorFailure;
using horasafe::BankRecord;
using horasafe::JournalEntry;
using horasafe::kBankRecordSize;
using horasafe::UniqueFd;
using horasafe::UserRecord;

constexpr std::size_t kGroupSize = 256;
constexpr std::size_t kBlockBytes = 1 << 20;

struct Holders {
  std::size_t record_size = 0;
  std::vector<std::int64_t> records;  // by account, from record 1 on
};

Holders ReadHolders(const std::string& path) {
  const UniqueFd fd = floors::OpenOrFail(path, O_RDONLY);
  const std::vector<std::uint8_t> bytes = floors::ReadWholeFile(fd.get(), kBlockBytes, path);
  if (bytes.size() < 8 || bytes.size() % 8 != 0) throw FloorFailure(path + " is no holders file");
  Holders holders;
  holders.record_size = static_cast<std::size_t>(horasafe::ReadU64(bytes.data()));
  for (std::size_t at = 8; at < bytes.size(); at += 8) {
    holders.records.push_back(static_cast<std::int64_t>(horasafe::ReadU64(&bytes[at])));
  }
  return holders;
}

std::string AbsolutePath(const std::string& path) {
  char* const real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) floors::Fail("cannot follow " + path);
  std::string absolute(real);
  std::free(real);
  return absolute;
}

// The journal's bytes made whole and on disk under its name: an unnamed file
// linked to the name once it is, where the file system can make one (a name
// of its own, linked and then removed, where not).
void PutJournal(const std::string& journal_path, const std::string& bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  UniqueFd fd(::open(floors::FolderOf(journal_path).c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0644));
  if (fd) {
    floors::WriteAllAt(fd.get(), data, bytes.size(), 0, "the journal");
    if (::fdatasync(fd.get()) != 0) floors::Fail("cannot flush the journal");
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, journal_path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      floors::Fail("cannot link the journal to " + journal_path);
    }
  } else {
    const std::string named = journal_path + ".floor";
    fd = floors::OpenOrFail(named, O_WRONLY | O_CREAT | O_EXCL);
    floors::WriteAllAt(fd.get(), data, bytes.size(), 0, "the journal");
    if (::fdatasync(fd.get()) != 0) floors::Fail("cannot flush the journal");
    if (::link(named.c_str(), journal_path.c_str()) != 0) floors::Fail("cannot link the journal to " + journal_path);
    if (::unlink(named.c_str()) != 0) floors::Fail("cannot remove " + named);
  }
  if (!fd.Close()) floors::Fail("cannot close the journal");
  floors::FlushFolderOf(journal_path);
}

// One account of a group, as it is booked.
struct Booking {
  std::int32_t record = 0;
  BankRecord before;
  BankRecord after;
  std::int64_t user_at = -1;  // the holder's record, -1 for none
  std::vector<std::uint8_t> user;
};

class Floor {
 public:
  Floor(const std::string& bank_path, const std::string& user_path, const std::string& holders_path)
      : bank_path_(AbsolutePath(bank_path)),
        user_path_(AbsolutePath(user_path)),
        journal_path_(horasafe::JournalPathFor(bank_path_)),
        holders_(ReadHolders(holders_path)),
        bank_(floors::OpenOrFail(bank_path_, O_RDWR)),
        user_(floors::OpenOrFail(user_path_, O_RDWR)) {
    struct stat st {};
    if (::fstat(bank_.get(), &st) != 0) floors::Fail("cannot learn what " + bank_path_ + " is");
    device_ = static_cast<std::uint64_t>(st.st_dev);
    inode_ = static_cast<std::uint64_t>(st.st_ino);
  }

  void Run() {
    const std::vector<std::uint8_t> bank = floors::ReadWholeFile(bank_.get(), kBlockBytes, bank_path_);
    ReadUserFileOnce();
    std::vector<Booking> group;
    for (std::size_t n = 1; (n + 1) * kBankRecordSize <= bank.size(); ++n) {
      const BankRecord account(&bank[n * kBankRecordSize]);
      if (account.TodayNet() == 0) continue;
      Booking booking = Decide(static_cast<std::int32_t>(n), account);
      // A holder's second account goes into the next group, as in the run:
      // each entry's check names one step of the holder's record.
      const bool holder_in_group =
          booking.user_at >= 0 &&
          std::any_of(group.begin(), group.end(), [&](const Booking& b) { return b.user_at == booking.user_at; });
      if (holder_in_group) Book(group);
      group.push_back(std::move(booking));
      if (group.size() == kGroupSize) Book(group);
    }
    Book(group);
  }

 private:
  void ReadUserFileOnce() {
    std::vector<std::uint8_t> block(kBlockBytes);
    for (std::int64_t at = 0;; at += static_cast<std::int64_t>(block.size())) {
      const ssize_t n = ::pread(user_.get(), block.data(), block.size(), at);
      if (n < 0) floors::Fail("cannot read " + user_path_);
      if (static_cast<std::size_t>(n) < block.size()) return;
    }
  }

  Booking Decide(std::int32_t record, const BankRecord& account) {
    Booking b;
    b.record = record;
    b.before = account;
    b.after = account;
    b.after.SetTodayNet(0);
    const std::size_t index = static_cast<std::size_t>(record) - 1;
    const std::int64_t holder = index < holders_.records.size() ? holders_.records[index] : -1;
    if (holder < 0) return b;
    b.user_at = holder * static_cast<std::int64_t>(holders_.record_size);
    b.user.resize(holders_.record_size);
    floors::ReadAllAt(user_.get(), b.user.data(), b.user.size(), b.user_at, user_path_);
    std::uint8_t* time = &b.user[UserRecord::kTimeOnTodayOffset];
    const int minutes = std::clamp(horasafe::ReadI16(time) + account.TodayNet(), 0, INT16_MAX);
    horasafe::WriteI16(time, static_cast<std::int16_t>(minutes));
    return b;
  }

  std::string JournalOf(const std::vector<Booking>& group) const {
    horasafe::Journal journal;
    journal.device = device_;
    journal.inode = inode_;
    for (const Booking& b : group) {
      JournalEntry entry{b.record, b.before, b.after, std::nullopt};
      if (b.user_at >= 0) {
        entry.check = horasafe::JournalCheck{
            user_path_, b.user_at, std::string(reinterpret_cast<const char*>(b.user.data()), horasafe::kNameWidth),
            b.user_at + static_cast<std::int64_t>(UserRecord::kTimeOnTodayOffset),
            horasafe::ReadU16(&b.user[UserRecord::kTimeOnTodayOffset])};
      }
      journal.entries.push_back(std::move(entry));
    }
    return horasafe::EncodeJournal(journal);
  }

  void Book(std::vector<Booking>& group) {
    if (group.empty()) return;
    PutJournal(journal_path_, JournalOf(group));
    bool user_written = false;
    for (const Booking& b : group) {
      if (b.user_at >= 0) {
        floors::WriteAllAt(user_.get(), b.user.data(), b.user.size(), b.user_at, user_path_);
        user_written = true;
      }
      floors::WriteAllAt(bank_.get(), b.after.data(), kBankRecordSize,
                         static_cast<std::int64_t>(b.record) * static_cast<std::int64_t>(kBankRecordSize), bank_path_);
    }
    if (user_written && ::fdatasync(user_.get()) != 0) floors::Fail("cannot flush " + user_path_);
    if (::fdatasync(bank_.get()) != 0) floors::Fail("cannot flush " + bank_path_);
    if (::unlink(journal_path_.c_str()) != 0) floors::Fail("cannot remove " + journal_path_);
    floors::FlushFolderOf(journal_path_);
    group.clear();
  }

  std::string bank_path_;
  std::string user_path_;
  std::string journal_path_;
  Holders holders_;
  UniqueFd bank_;
  UniqueFd user_;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

// The file named by the first argument that starts with the switch, as
// VEDIRA reads /B and /U (either case).
std::string SwitchValue(int argc, char** argv, char letter) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() > 2 && arg[0] == '/' && (arg[1] == letter || arg[1] == letter - 'A' + 'a')) return arg.substr(2);
  }
  return {};
}

int FloorMain(int argc, char** argv) {
  const std::string bank = SwitchValue(argc, argv, 'B');
  const std::string user = SwitchValue(argc, argv, 'U');
  const std::string holders = floors::ArgumentValue(argc, argv, "--holders");
  if (bank.empty() || user.empty() || holders.empty()) {
    throw FloorFailure("usage: vedira_floor /B<bank file> /U<user file> --holders=<file>");
  }
  Floor(bank, user, holders).Run();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return floors::RunFloor("vedira_floor", FloorMain, argc, argv); }
