#include "files/bank_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/dos_name.hpp"
#include "platform/file_handle.hpp"
#include "platform/new_file.hpp"
#include "platform/plain_file.hpp"
#include "platform/sysop_report.hpp"
#include "util/program_exit.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

constexpr std::int64_t kRecordSize = static_cast<std::int64_t>(kBankRecordSize);
// Records read at once by a reader that walks the whole file.
constexpr std::size_t kRecordsPerBlock = 1024;
// The header record's transfer count stops here.
constexpr std::int16_t kMaxTransferCount = 32000;

// The directory a POSIX path lies in, for flushing the directory entry.
std::string PosixDirectory(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The path of a file of that name in the folder the path lies in (the
// name alone for a path without a folder).
std::string InFolderOf(const std::string& path, std::string_view name) {
  const auto slash = path.rfind('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + std::string(name);
}

// What is said of a bank file that is a symbolic link to nothing there is
// (or to a loop of links).
std::string UnfollowedLink(const std::string& path) {
  std::string points_to(static_cast<std::size_t>(PATH_MAX), '\0');
  const ssize_t n = ::readlink(path.c_str(), points_to.data(), points_to.size());
  points_to.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return "is a symbolic link to " + (points_to.empty() ? std::string("a name") : points_to) +
         " that cannot be followed";
}

// Flushes the directory a POSIX path lies in, so that a name made or
// removed there is on disk; 0 or the error number. A file system that cannot
// flush directories says EINVAL; nothing more can be done there.
int FlushDirectoryOf(const std::string& path) {
  const UniqueFd dir_fd(::open(PosixDirectory(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd) return errno;
  if (fsync(dir_fd.get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

// The open file has grown past `size` bytes.
bool LongerThan(int fd, std::int64_t size) {
  const SysResult<std::int64_t> now = FileSize(fd);
  return now && *now > size;
}

// The journal is small; anything larger under its name is not one.
constexpr std::int64_t kMaxJournalBytes = std::int64_t{64} << 20;

std::string RecordText(std::int32_t n) { return "record " + Decimal(n); }

// Whether a name field holds exactly a text, as BankRecord::NameEquals
// decides it, but without first looking for the field's NUL: the field holds
// the text when its first bytes are the text and a NUL follows them. A text
// with a NUL in it, or too long to leave room for one, is no one's name.
// The account search asks this of every record, so most fields are turned
// down by one byte.
class NameMatch {
 public:
  explicit NameMatch(std::string_view text)
      : text_(text), possible_(text.size() < kNameWidth && text.find('\0') == std::string_view::npos) {}
  bool operator()(const std::uint8_t* field) const {
    return possible_ && field[text_.size()] == 0 && std::memcmp(field, text_.data(), text_.size()) == 0;
  }

 private:
  std::string_view text_;
  bool possible_;
};

}  // namespace

// ---------------------------------------------------------------------------
// BankFile

void BankFile::Fail(const std::string& what, int error, DiskError number) const {
  std::string message = "bank data file " + name_ + ": " + what;
  if (error != 0) message += ": " + std::string(std::strerror(error));
  throw RunTimeError(static_cast<int>(number), message);
}

void BankFile::RequireOpen(const char* operation) const {
  if (!fd_) Fail(std::string(operation) + " on a file that is not open", 0);
}

bool BankFile::Open(std::string_view dos_name) {
  Close();
  SysResult<std::string> path = ResolveDosName(dos_name);
  if (!path) {
    open_error_ = path.error().error;
    return false;
  }
  SysResult<UniqueFd> fd = OpenPlainFile(*path, O_RDWR);
  open_error_ = fd.error().error;
  if (!fd) return false;
  name_ = std::string(dos_name);
  path_ = std::move(*path);
  fd_ = std::move(*fd);
  position_ = 0;
  // Where the journal stands is learnt when it is first needed.
  journal_path_.clear();
  return true;
}

void BankFile::Create(std::string_view dos_name, const BankRecord& header_template) {
  Close();
  name_ = std::string(dos_name);
  const SysResult<std::string> resolved = ResolveDosName(dos_name);
  // A case variant made since the caller found no file: none is chosen.
  if (!resolved) EndIfAmbiguous(dos_name, resolved.error().error);
  const std::string& path = *resolved;
  // The file is made complete under a name of its own and then linked to the
  // bank file's name, which fails when another door has just made it: no
  // door ever sees the file without its header record, and none empties the
  // file another one made. The name of its own is new and cannot be
  // foreseen, so nothing another program put in the folder is written to;
  // the access rights are those the bank data file has always been made with.
  SysResult<NewFile> made = CreateNewFile(path + ".new" + Decimal(static_cast<std::int64_t>(::getpid())), 0644);
  if (!made) Fail("cannot create it", made.error().error);
  const std::string& temp_path = made->path;
  UniqueFd fd = std::move(made->fd);
  if (const SysStatus written = WriteAtPosition(fd.get(), header_template.data(), kBankRecordSize, 0); !written) {
    ::unlink(temp_path.c_str());
    Fail("cannot write the header record", written.error().error);
  }
  if (const SysStatus closed = fd.Close(); !closed) {
    ::unlink(temp_path.c_str());
    Fail("cannot close it after creating it", closed.error().error);
  }
  const int linked = ::link(temp_path.c_str(), path.c_str());
  const int link_error = errno;
  ::unlink(temp_path.c_str());
  if (linked != 0 && link_error != EEXIST) Fail("cannot create it", link_error);
  if (!Open(dos_name)) {
    // Something other than a bank data file may have stood in its place.
    const int error = open_error_;
    struct stat st {};
    if (linked != 0 && (error == ENOENT || error == ELOOP) && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      Fail(UnfollowedLink(path), error);
    }
    Fail(linked == 0 ? "cannot open it again after creating it" : "cannot create it", error);
  }
}

void BankFile::Close() {
  if (!fd_) return;
  position_ = 0;
  // Closing the descriptor lets the lock go anyway; say so first.
  lock_.reset();
  held_size_.reset();
  lock_depth_ = 0;
  if (const SysStatus closed = fd_.Close(); !closed) Fail("cannot close it", closed.error().error);
}

std::int64_t BankFile::SizeInBytes() const {
  RequireOpen("size query");
  if (held_size_) return *held_size_;
  const SysResult<std::int64_t> size = FileSize(fd_.get());
  if (!size) Fail("cannot learn its size", size.error().error, DiskError::Read);
  return *size;
}

void BankFile::Wrote(std::int64_t end) {
  if (held_size_) held_size_ = std::max(*held_size_, end);
}

std::int32_t BankFile::RecordCount() const { return CountOfRecords(SizeInBytes()); }

std::int32_t BankFile::CountOfRecords(std::int64_t size) const {
  // Record numbers are 32-bit: a file with more records (a damaged one, or
  // another file under the name) is refused rather than read as fewer.
  const std::int64_t count = size / kRecordSize;
  if (count > std::numeric_limits<std::int32_t>::max()) {
    Fail("holds " + Decimal(count) + " records, more than " +
             Decimal(static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max())) +
             " a bank data file may hold",
         0, DiskError::Read);
  }
  return static_cast<std::int32_t>(count);
}

std::int64_t BankFile::PartialTailBytes() const { return SizeInBytes() % kRecordSize; }

void BankFile::Seek(std::int32_t n) {
  RequireOpen("seek");
  const std::int32_t count = RecordCount();
  if (n < 0 || n > count) Fail("cannot seek to " + RecordText(n) + " of " + Decimal(count), 0, DiskError::Read);
  position_ = n;
}

void BankFile::Read(BankRecord& record) {
  RequireOpen("read");
  // A record beyond the end, or the partial one after the last, reads short.
  const SysResult<std::size_t> got = ReadAtPosition(fd_.get(), record.data(), kBankRecordSize, position_ * kRecordSize);
  if (!got || *got != kBankRecordSize) {
    Fail("cannot read " + RecordText(position_) + " of " + Decimal(RecordCount()), got.error().error, DiskError::Read);
  }
  ++position_;
}

void BankFile::Write(const BankRecord& record) {
  RequireOpen("write");
  const std::int64_t size = SizeInBytes();
  const std::int32_t count = CountOfRecords(size);
  if (position_ > count) Fail("cannot write " + RecordText(position_) + " beyond the end", 0);
  if (position_ == count && size % kRecordSize != 0) {
    Fail(
        "ends in " + Decimal(size % kRecordSize) + " bytes that are not a whole record; no record is written over them",
        0);
  }
  const SysStatus put = WriteAtPosition(fd_.get(), record.data(), kBankRecordSize, position_ * kRecordSize);
  if (!put) {
    const int error = put.error().error;
    // A new record cut short (the disk full) is taken back off the end, so
    // the file holds whole records only.
    if (position_ == count && LongerThan(fd_.get(), size) && ::ftruncate(fd_.get(), size) != 0) {
      held_size_.reset();
      Fail("cannot write " + RecordText(position_) + " and cannot take its first bytes back off", error);
    }
    Fail("cannot write " + RecordText(position_), error);
  }
  ++position_;
  Wrote(position_ * kRecordSize);
}

std::int32_t BankFile::ReadInBlocks(std::int32_t first, std::int32_t end, const BlockTaker& take) {
  std::vector<std::uint8_t> block(kRecordsPerBlock * kBankRecordSize);
  std::int32_t next = first;
  while (next < end) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(kRecordsPerBlock, end - next));
    const SysResult<std::size_t> n =
        ReadAtPosition(fd_.get(), block.data(), wanted * kBankRecordSize, next * kRecordSize);
    if (!n) Fail("cannot read the records from " + RecordText(next), n.error().error, DiskError::Read);
    // Bytes after the last whole record are never a record.
    const std::size_t whole = *n / kBankRecordSize;
    if (whole == 0) break;
    const BlockUse use = take(next, block.data(), whole);
    next += static_cast<std::int32_t>(use.used);
    if (use.stop || whole < wanted) break;  // taken enough, or the end of the file
  }
  return next;
}

std::vector<BankRecord> BankFile::ReadRecordsFrom(std::int32_t first) {
  Seek(first);
  std::vector<BankRecord> records;
  records.reserve(static_cast<std::size_t>(RecordCount() - first));
  position_ = ReadInBlocks(first, std::numeric_limits<std::int32_t>::max(),
                           [&records](std::int32_t, const std::uint8_t* bytes, std::size_t count) {
                             for (std::size_t r = 0; r < count; ++r) records.emplace_back(bytes + r * kBankRecordSize);
                             return BlockUse{count, false};
                           });
  return records;
}

void BankFile::ReadRecordsInBlocks(std::int32_t first, const RecordBlockTaker& take) {
  Seek(first);
  std::vector<BankRecord> records;
  records.reserve(kRecordsPerBlock);
  position_ = ReadInBlocks(first, std::numeric_limits<std::int32_t>::max(),
                           [&](std::int32_t block_first, const std::uint8_t* bytes, std::size_t count) {
                             records.resize(count);
                             for (std::size_t r = 0; r < count; ++r) {
                               std::memcpy(records[r].data(), bytes + r * kBankRecordSize, kBankRecordSize);
                             }
                             return BlockUse{count, !take(block_first, records)};
                           });
}

void BankFile::WriteRecords(std::int32_t first, const BankRecord* records, std::size_t count) {
  RequireOpen("write");
  const std::int32_t whole = RecordCount();
  if (first < 0 || static_cast<std::int64_t>(first) + static_cast<std::int64_t>(count) > whole) {
    Fail("cannot write " + Decimal(static_cast<std::int64_t>(count)) + " records from " + RecordText(first) + " of " +
             Decimal(whole),
         0);
  }
  std::vector<std::uint8_t> block;
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = std::min(count - done, kRecordsPerBlock);
    block.resize(n * kBankRecordSize);
    for (std::size_t r = 0; r < n; ++r) {
      std::memcpy(block.data() + r * kBankRecordSize, records[done + r].data(), kBankRecordSize);
    }
    const std::int64_t at = (static_cast<std::int64_t>(first) + static_cast<std::int64_t>(done)) * kRecordSize;
    const SysStatus put = WriteAtPosition(fd_.get(), block.data(), block.size(), at);
    if (!put) Fail("cannot write the records from " + RecordText(first), put.error().error);
    done += n;
    Wrote(at + static_cast<std::int64_t>(block.size()));
  }
  position_ = first + static_cast<std::int32_t>(count);
}

void BankFile::ReadRecord(std::int32_t n, BankRecord& record) {
  Seek(n);
  Read(record);
}

void BankFile::WriteRecord(std::int32_t n, const BankRecord& record) {
  Seek(n);
  Write(record);
}

std::int32_t BankFile::Append(const BankRecord& record) {
  const std::int32_t number = RecordCount();
  // Record 0 is the header's place: an account written there would be taken
  // for the header, and its minutes for the transfer count.
  // (Stray bytes there are refused by the write itself.)
  if (number == 0 && PartialTailBytes() == 0) Fail("has no header record; no account is written in its place", 0);
  WriteRecord(number, record);
  return number;
}

bool BankFile::FindAccountAgain(std::int32_t& number, std::string_view name, BankRecord& account) {
  if (number >= 1 && number < RecordCount()) {
    ReadRecord(number, account);
    if (account.NameView() == name) return true;
  }
  if (!FindAccount(name, account)) return false;
  number = position_ - 1;
  return true;
}

bool BankFile::FindAccount(std::string_view name_text, BankRecord& account) {
  Seek(0);
  const std::int32_t count = RecordCount();
  const NameMatch matches(name_text);
  bool found = false;
  position_ = ReadInBlocks(0, count, [&](std::int32_t first, const std::uint8_t* bytes, std::size_t records) {
    // The header record is read like the others but is never an account,
    // whatever its banner says: a caller taken for it would overwrite it.
    std::size_t r = first == 0 ? 1 : 0;
    while (r < records && !matches(bytes + r * kBankRecordSize + BankRecord::kNameOffset)) ++r;
    found = r < records;
    // Without a match the account holds the last record read, as it did when
    // the search read one record at a time.
    const std::size_t last = found ? r : records - 1;
    std::memcpy(account.data(), bytes + last * kBankRecordSize, kBankRecordSize);
    return BlockUse{last + 1, found};
  });
  // The records counted at the start that could not be read: the file was
  // cut short under the search.
  if (!found && position_ < count) {
    Fail("cannot read " + RecordText(position_) + " of " + Decimal(count), 0, DiskError::Read);
  }
  return found;
}

// ---------------------------------------------------------------------------
// Locks

BankLock::~BankLock() {
  if (bank_ != nullptr) bank_->Unlock();
}

BankLock BankFile::Lock(LockKind kind) {
  RequireOpen("lock");
  if (lock_depth_ > 0) {
    // A write inside a shared lock would need a second lock the others could
    // be waiting for: the programs never ask for that.
    if (kind == LockKind::Exclusive && lock_kind_ == LockKind::Shared) {
      Fail("an exclusive lock was asked for inside a shared one", 0);
    }
    ++lock_depth_;
    return BankLock(this);
  }
  for (;;) {
    SysResult<FileLock> lock = FileLock::Take(fd_.get(), kind, lock_wait_);
    if (!lock) FailToLock(lock.error().error);
    if (const std::optional<std::int64_t> size = SizeOfFileAt(fd_.get(), path_)) {
      lock_.emplace(std::move(*lock));
      lock_kind_ = kind;
      lock_depth_ = 1;
      // While the lock is held no other program changes the file's length:
      // it is learnt once here and kept up to date by this program's writes.
      held_size_ = *size;
      BankLock held(this);
      if (kind == LockKind::Exclusive) SettleJournal();
      return held;
    }
    // A rewrite put a new file in the old one's place: that is the bank file.
    lock->Release();
    OpenAgain("cannot open it again after another program replaced it", DiskError::Read);
  }
}

void BankFile::OpenAgain(const char* failure, DiskError number) {
  lock_.reset();
  held_size_.reset();
  fd_.Reset();
  position_ = 0;
  SysResult<UniqueFd> fd = OpenPlainFile(path_, O_RDWR);
  if (!fd) Fail(failure, fd.error().error, number);
  fd_ = std::move(*fd);
}

void BankFile::SwitchTo(UniqueFd fd, std::optional<FileLock> lock) {
  lock_.reset();
  held_size_.reset();
  position_ = 0;
  fd_ = std::move(fd);
  if (!lock) return;
  lock_.emplace(std::move(*lock));
  if (const SysResult<std::int64_t> size = FileSize(fd_.get())) held_size_ = *size;
}

void BankFile::Unlock() {
  if (lock_depth_ == 0 || --lock_depth_ > 0) return;
  lock_.reset();
  held_size_.reset();
}

void BankFile::FailToLock(int error, const char* outcome) const {
  std::string report = "bank data file " + name_ + ": ";
  if (error == EAGAIN || error == EACCES) {
    const std::int64_t ms = lock_wait_.count();
    report += "still in use by another program after " +
              (ms % 1000 == 0 ? Decimal(ms / 1000) + " seconds" : Decimal(ms) + " ms");
    throw BankBusy(1, report + "; " + outcome);
  } else {
    report += std::string("cannot be locked: ") + std::strerror(error);
  }
  throw ProgramExit(1, report + "; " + outcome);
}

void BankFile::UpdateHeader(std::string_view banner, const std::function<void(BankRecord&)>& first_visit,
                            bool clear_hidden) {
  BankRecord header;
  ReadRecord(0, header);
  header.SetBanner(banner);
  if (header.Balance() < kMaxTransferCount) header.SetBalance(static_cast<std::int16_t>(header.Balance() + 1));
  if (header.Balance() <= 1) first_visit(header);
  if (clear_hidden) header.SetHidden(0);
  WriteRecord(0, header);
}

void BankFile::UpdateHeaderAfterPass(std::string_view banner, const BankRecord& account) {
  UpdateHeader(
      banner, [&account](BankRecord& header) { header.CopyLastVisitFrom(account); }, true);
}

void BankFile::UpdateHeaderAfterTransfer(std::string_view banner, std::string_view date_time_text) {
  UpdateHeader(
      banner, [date_time_text](BankRecord& header) { header.SetLastVisit(date_time_text); }, false);
}

// ---------------------------------------------------------------------------
// The journal

const std::string& BankFile::JournalPath() {
  if (journal_path_.empty()) journal_path_ = JournalPathFor(RewriteTarget());
  return journal_path_;
}

void BankFile::FlushData(const char* what) {
  if (fdatasync(fd_.get()) != 0) {
    const int error = errno;
    Fail(std::string("cannot flush it to disk ") + what, error);
  }
}

void BankFile::BeginJournal(const std::vector<JournalEntry>& entries) {
  RequireOpen("journal");
  if (lock_depth_ == 0 || lock_kind_ != LockKind::Exclusive) Fail("a journal was begun without the exclusive lock", 0);
  if (journal_open_) Fail("a journal was begun while one stands", 0);
  struct stat bank_stat {};
  if (fstat(fd_.get(), &bank_stat) != 0) {
    const int error = errno;
    Fail("cannot learn what it is", error, DiskError::Read);
  }
  for (const JournalEntry& entry : entries) {
    if (entry.record < 1) Fail("a journal was begun for " + RecordText(entry.record) + ", which is no account", 0);
  }
  Journal journal;
  journal.device = static_cast<std::uint64_t>(bank_stat.st_dev);
  journal.inode = static_cast<std::uint64_t>(bank_stat.st_ino);
  journal.entries = entries;
  WriteJournalFile(journal, bank_stat.st_mode);
  journal_open_ = true;
}

void BankFile::EndJournal() {
  if (!journal_open_) Fail("a journal was ended that was never begun", 0);
  FlushData("before its journal is removed");
  RemoveJournalFile();
  journal_open_ = false;
}

// The journal is made complete and on disk under a name of its own, then
// given the journal's name, which it can only take when nothing stands
// there: a program that finds it there finds it whole.
void BankFile::WriteJournalFile(const Journal& journal, mode_t bank_mode) {
  const std::string bytes = EncodeJournal(journal);
  SysResult<NewFile> created = CreateNewFile(JournalPath());
  if (!created) Fail("cannot create its journal " + JournalPath(), created.error().error);
  NewFile made = std::move(*created);
  const auto fail = [&](const std::string& what, int error) {
    ::unlink(made.path.c_str());
    Fail(what + " " + JournalPath(), error);
  };
  // Whoever may read the bank file may read its journal: any program that
  // locks the file next may have to settle it.
  (void)fchmod(made.fd.get(), bank_mode & 0666);
  const SysStatus put =
      WriteAtPosition(made.fd.get(), reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 0);
  if (!put) fail("cannot write its journal", put.error().error);
  if (fdatasync(made.fd.get()) != 0) fail("cannot flush its journal", errno);
  if (const SysStatus closed = made.fd.Close(); !closed) fail("cannot close its journal", closed.error().error);
  if (::link(made.path.c_str(), JournalPath().c_str()) != 0) fail("cannot put in place its journal", errno);
  ::unlink(made.path.c_str());
  if (const int error = FlushDirectoryOf(JournalPath())) {
    Fail("cannot flush the directory of its journal " + JournalPath(), error);
  }
}

void BankFile::RemoveJournalFile() {
  if (::unlink(JournalPath().c_str()) != 0 && errno != ENOENT) {
    const int error = errno;
    Fail("cannot remove its journal " + JournalPath(), error);
  }
  if (const int error = FlushDirectoryOf(JournalPath())) {
    Fail("cannot flush the directory of its journal " + JournalPath(), error);
  }
}

CheckResult BankFile::CheckEntry(const JournalEntry& entry) {
  if (!entry.check) return CheckResult::NotDone;
  int error = 0;
  const CheckResult result = RunCheck(*entry.check, error);
  if (result != CheckResult::Unreadable) return result;
  Fail("cannot read " + entry.check->path + " to settle its journal " + JournalPath(), error, DiskError::Read);
}

void BankFile::SettleJournal() {
  UniqueFd journal_fd(::open(JournalPath().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!journal_fd) {
    const int error = errno;
    if (error == ENOENT) return;
    // A link planted under the journal's name is only a name: it goes.
    if (error == ELOOP) return RemoveJournalFile();
    Fail("cannot read its journal " + JournalPath(), error, DiskError::Read);
  }
  struct stat journal_stat {};
  struct stat bank_stat {};
  if (fstat(journal_fd.get(), &journal_stat) != 0 || fstat(fd_.get(), &bank_stat) != 0) {
    const int error = errno;
    Fail("cannot learn what its journal " + JournalPath() + " is", error, DiskError::Read);
  }
  if (!S_ISREG(journal_stat.st_mode) || journal_stat.st_size > kMaxJournalBytes) {
    Fail("has something that is not its journal at " + JournalPath() + "; remove it", 0, DiskError::Read);
  }
  // Only this file's programs write its journal: their user, the bank
  // file's owner, or the superuser.
  if (journal_stat.st_uid != bank_stat.st_uid && journal_stat.st_uid != 0 && journal_stat.st_uid != ::geteuid()) {
    Fail("has a journal " + JournalPath() + " that another user made; it is not used", 0, DiskError::Read);
  }
  std::string bytes(static_cast<std::size_t>(journal_stat.st_size), '\0');
  const SysResult<std::size_t> got =
      ReadAtPosition(journal_fd.get(), reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size(), 0);
  if (!got) Fail("cannot read its journal " + JournalPath(), got.error().error, DiskError::Read);
  bytes.resize(*got);
  journal_fd.Reset();

  // A journal cut short was being written when its program died, before any
  // write it covers; one made for another file (a copy put back since) has
  // nothing to do with this one.
  const std::optional<Journal> journal = DecodeJournal(bytes);
  if (!journal || journal->device != static_cast<std::uint64_t>(bank_stat.st_dev) ||
      journal->inode != static_cast<std::uint64_t>(bank_stat.st_ino)) {
    return RemoveJournalFile();
  }
  const std::int32_t position = position_;
  const std::int32_t count = RecordCount();
  // Every check is made before the first write: a user file that cannot be
  // read leaves both files as they are.
  std::vector<std::pair<std::int32_t, const BankRecord*>> settled;
  for (const JournalEntry& entry : journal->entries) {
    if (entry.record < 1) {
      // No program journals the header record; a damaged journal may name
      // it, and its other accounts are settled all the same.
      if (journal_notice_) {
        journal_notice_("bank data file " + name_ + ": its journal " + JournalPath() + " names " +
                        RecordText(entry.record) +
                        ", which is no account; that record is left as it is, the others are settled");
      }
      continue;
    }
    if (entry.record >= count) continue;
    settled.emplace_back(entry.record, CheckEntry(entry) == CheckResult::Done ? &entry.after : &entry.before);
  }
  for (const auto& [record, wanted] : settled) {
    BankRecord now;
    ReadRecord(record, now);
    if (std::memcmp(now.data(), wanted->data(), kBankRecordSize) != 0) WriteRecord(record, *wanted);
  }
  FlushData("after settling its journal");
  RemoveJournalFile();
  position_ = position;
}

std::string BankFile::RewriteTarget() const {
  struct stat link_stat {};
  if (::lstat(path_.c_str(), &link_stat) != 0 || !S_ISLNK(link_stat.st_mode)) return path_;
  char* const target = ::realpath(path_.c_str(), nullptr);
  if (target == nullptr) {
    const int error = errno;
    Fail(UnfollowedLink(path_), error);
  }
  std::string resolved(target);
  std::free(target);
  return resolved;
}

BankRewrite BankFile::BeginRewrite(std::string_view temp_name) {
  RequireOpen("rewrite");
  struct stat bank_stat {};
  if (fstat(fd_.get(), &bank_stat) != 0) {
    const int error = errno;
    Fail("cannot learn what it is", error, DiskError::Read);
  }
  if (!S_ISREG(bank_stat.st_mode)) Fail("is not a plain file and cannot be replaced", 0);

  // The temporary file is made new, under the name followed by random
  // characters: whatever stands in the folder already (a file left by a
  // rewrite that was broken off, a link planted there) is never opened, let
  // alone emptied or written through, and the new file can never be the bank
  // file itself.
  const std::string target = RewriteTarget();
  const std::string temp_prefix = InFolderOf(target, temp_name);
  SysResult<NewFile> made = CreateNewFile(temp_prefix);
  if (!made) Fail("cannot create the temporary file " + temp_prefix, made.error().error);
  BankRewrite rewrite(*this, std::move(made->path), std::move(made->fd), target);
  rewrite.Step(RewriteStep::TempCreated);
  BankRecord header;
  ReadRecord(0, header);
  rewrite.Append(header);
  return rewrite;
}

void BankFile::RewriteThrough(std::string_view temp_name, const std::vector<std::int32_t>& account_numbers) {
  BankRewrite rewrite = BeginRewrite(temp_name);
  // The accounts are read once, in large blocks, then taken in the new order.
  const std::vector<BankRecord> accounts = ReadRecordsFrom(1);
  for (const std::int32_t n : account_numbers) {
    if (n < 1) Fail("a rewrite was given " + RecordText(n) + " as an account", 0);
    if (static_cast<std::size_t>(n) > accounts.size()) {
      Fail("cannot read " + RecordText(n) + " of " + Decimal(RecordCount()), 0, DiskError::Read);
    }
    rewrite.Append(accounts[static_cast<std::size_t>(n) - 1]);
  }
  rewrite.Commit();
}

// ---------------------------------------------------------------------------
// BankRewrite

BankRewrite::BankRewrite(BankFile& bank, std::string temp_path, UniqueFd temp_fd, std::string target_path)
    : bank_(&bank),
      temp_path_(std::move(temp_path)),
      temp_fd_(std::move(temp_fd)),
      target_path_(std::move(target_path)) {}

BankRewrite::BankRewrite(BankRewrite&& other) noexcept
    : bank_(other.bank_),
      temp_path_(std::move(other.temp_path_)),
      temp_fd_(std::move(other.temp_fd_)),
      target_path_(std::move(other.target_path_)),
      temp_named_(std::exchange(other.temp_named_, false)),
      written_(other.written_),
      pending_(std::move(other.pending_)) {}

BankRewrite::~BankRewrite() {
  // Its name was made for this rewrite alone and no later one takes it up.
  if (temp_named_) ::unlink(temp_path_.c_str());
}

void BankRewrite::Step(RewriteStep step) {
  if (bank_->hook_) bank_->hook_(step);
}

void BankRewrite::WriteTemp(const std::uint8_t* bytes, std::size_t count) {
  if (!temp_fd_) bank_->Fail("the rewrite through " + temp_path_ + " is already finished", 0);
  pending_.insert(pending_.end(), bytes, bytes + count);
  if (pending_.size() >= kRecordsPerBlock * kBankRecordSize) FlushTemp();
}

// The records gathered so far go to the temporary file in one write.
void BankRewrite::FlushTemp() {
  if (pending_.empty()) return;
  const SysStatus put = WriteAtPosition(temp_fd_.get(), pending_.data(), pending_.size(), written_);
  if (!put) bank_->Fail("cannot write the temporary file " + temp_path_, put.error().error);
  written_ += static_cast<std::int64_t>(pending_.size());
  pending_.clear();
}

void BankRewrite::Append(const BankRecord& account) {
  WriteTemp(account.data(), kBankRecordSize);
  Step(RewriteStep::RecordWritten);
}

void BankRewrite::Commit() {
  BankFile& bank = *bank_;
  if (!temp_fd_) bank.Fail("the rewrite through " + temp_path_ + " is already finished", 0);

  // Stray bytes after the last whole record are carried to the new file.
  const std::int64_t tail = bank.PartialTailBytes();
  if (tail != 0) {
    std::uint8_t bytes[kBankRecordSize];
    const std::int64_t at = static_cast<std::int64_t>(bank.RecordCount()) * kRecordSize;
    const SysResult<std::size_t> got = ReadAtPosition(bank.fd_.get(), bytes, static_cast<std::size_t>(tail), at);
    if (!got || *got != static_cast<std::size_t>(tail)) {
      bank.Fail("cannot read the bytes after its last record", got.error().error, BankFile::DiskError::Read);
    }
    WriteTemp(bytes, static_cast<std::size_t>(tail));
  }
  FlushTemp();

  // The new file gets the owner, group and access rights of the one it
  // replaces, so that every program that could open the bank file before
  // can open it after, whoever ran the rewrite; a rewrite that cannot give
  // it them replaces nothing.
  struct stat bank_stat {};
  struct stat temp_stat {};
  if (fstat(bank.fd_.get(), &bank_stat) != 0 || fstat(temp_fd_.get(), &temp_stat) != 0) {
    const int error = errno;
    bank.Fail("cannot learn its owner and access rights", error, BankFile::DiskError::Read);
  }
  if ((temp_stat.st_uid != bank_stat.st_uid || temp_stat.st_gid != bank_stat.st_gid) &&
      fchown(temp_fd_.get(), bank_stat.st_uid, bank_stat.st_gid) != 0) {
    const int error = errno;
    bank.Fail("cannot give the temporary file " + temp_path_ + " its owner (user " + Decimal(bank_stat.st_uid) +
                  ", group " + Decimal(bank_stat.st_gid) + "), so it is not replaced",
              error);
  }
  // After the owner: a change of owner may clear the set-id bits.
  if (fchmod(temp_fd_.get(), bank_stat.st_mode & 07777) != 0) {
    const int error = errno;
    bank.Fail("cannot set the rights of " + temp_path_, error);
  }

  // Only a complete new file on disk may take the bank file's name.
  if (fsync(temp_fd_.get()) != 0) {
    const int error = errno;
    bank.Fail("cannot flush the temporary file " + temp_path_, error);
  }
  Step(RewriteStep::TempFlushed);

  // A rewrite done under a lock holds the new file locked before it takes
  // the name, and the old one until it has: the name never stands for a
  // file of this program's that another program could write in meanwhile.
  // No other program knows the temporary file yet, so its lock comes at
  // once.
  std::optional<FileLock> temp_lock;
  if (bank.lock_depth_ > 0) {
    SysResult<FileLock> taken = FileLock::Take(temp_fd_.get(), LockKind::Exclusive, bank.lock_wait_);
    if (!taken) bank.Fail("cannot lock the temporary file " + temp_path_, taken.error().error);
    temp_lock.emplace(std::move(*taken));
  }
  Step(RewriteStep::TempLocked);

  // One step from the old file to the new: the name never stands empty.
  // A bank file that is a link keeps standing for the file it names, which
  // is the one replaced.
  if (::rename(temp_path_.c_str(), target_path_.c_str()) != 0) {
    const int error = errno;
    bank.Fail("cannot be replaced by " + temp_path_, error);
  }
  temp_named_ = false;
  Step(RewriteStep::Replaced);

  if (const int error = FlushDirectoryOf(target_path_)) {
    bank.Fail("cannot flush its directory " + PosixDirectory(target_path_), error);
  }
  Step(RewriteStep::DirectoryFlushed);

  // The new file, open and locked already, becomes the bank file at record
  // 0; closing the old descriptor lets the replaced file and its lock go.
  bank.SwitchTo(std::move(temp_fd_), std::move(temp_lock));
  Step(RewriteStep::Reopened);
}

}  // namespace horasafe
