// The bank data file: 64-byte records addressed by position, with no gaps and
// no other header; record 0 is the header record, records 1 and up are the
// accounts. The file keeps a current record position, like a typed file:
// each read or write takes the record at the position and moves one on.
//
// Apart from Open, every failure on the file ends the program with a
// run-time error; nothing is retried.
//
// A file whose size is not a whole number of records ends in a partial
// record (a cut-off write, a damaged copy). The whole records before it are
// used as usual; the stray bytes are never overwritten: writing at the place
// they stand is refused, and a rewrite carries them unchanged to the end of
// the new file.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/bank_journal.hpp"
#include "files/bank_record.hpp"
#include "platform/file_lock.hpp"
#include "platform/unique_fd.hpp"
#include "util/program_exit.hpp"

namespace horasafe {

// The end of a run that waited for the bank data file's lock and gave up:
// another program held it all the while. Nothing was changed.
class BankBusy : public ProgramExit {
 public:
  using ProgramExit::ProgramExit;
};

// The steps of a rewrite through the temporary file, in the order they
// happen; a hook set on the file sees each one just after it was done.
enum class RewriteStep {
  TempCreated,       // the temporary file exists, empty
  RecordWritten,     // one more record is added to the new file
  TempFlushed,       // the temporary file is complete and on disk
  TempLocked,        // the temporary file is locked, when the bank file was
  Replaced,          // the temporary file has taken the bank file's name
  DirectoryFlushed,  // the new name is on disk
  Reopened,          // the bank file is open again, at record 0
};

class BankFile;

// How long a program waits for another one to let the bank data file go
// before it gives up.
inline constexpr std::chrono::milliseconds kBankLockWait{30000};

// The lock a program holds on the bank data file while it searches (shared)
// or writes (exclusive); it goes when this goes. Several doors, the sysop's
// manager, a sort or purge and VEDIRA may use one bank data file at once.
class BankLock {
 public:
  BankLock(BankLock&& other) noexcept : bank_(other.bank_) { other.bank_ = nullptr; }
  BankLock& operator=(BankLock&&) = delete;
  BankLock(const BankLock&) = delete;
  BankLock& operator=(const BankLock&) = delete;
  ~BankLock();

 private:
  friend class BankFile;
  explicit BankLock(BankFile* bank) : bank_(bank) {}
  BankFile* bank_;
};

// A rewrite of the whole bank data file through a temporary file in the
// bank file's directory (when the bank file is a symbolic link, in the
// directory of the file it names, and that file is replaced: the link stays
// a link). The header record goes first by itself; Append adds the accounts
// to keep, in their new order; Commit replaces the bank file. Until Commit
// has renamed the new file over the old one, the old one stands complete;
// after it, the new one does. A rewrite that is dropped without Commit leaves
// the bank file as it was and removes its temporary file; only a program
// killed on the way leaves one behind, which no later rewrite takes up.
class BankRewrite {
 public:
  BankRewrite(BankRewrite&& other) noexcept;
  BankRewrite& operator=(BankRewrite&&) = delete;
  ~BankRewrite();

  // Adds one account to the end of the new file.
  void Append(const BankRecord& account);
  // Completes the new file, gives it the owner, group and access rights of
  // the bank file (or replaces nothing when it cannot), flushes it to disk,
  // locks it when the bank file is locked, renames it over the bank file,
  // flushes the directory, and takes it for the bank file at record 0; the
  // old file's lock is held until the new one stands at its name.
  void Commit();

 private:
  friend class BankFile;
  BankRewrite(BankFile& bank, std::string temp_path, UniqueFd temp_fd, std::string target_path);
  void WriteTemp(const std::uint8_t* bytes, std::size_t count);
  void FlushTemp();
  void Step(RewriteStep step);

  BankFile* bank_;
  std::string temp_path_;
  UniqueFd temp_fd_;
  std::string target_path_;            // the file the new one replaces
  bool temp_named_ = true;             // the temporary file still stands under its own name
  std::int64_t written_ = 0;           // bytes in the temporary file
  std::vector<std::uint8_t> pending_;  // bytes gathered for it, written in large blocks
};

class BankFile {
 public:
  using RewriteHook = std::function<void(RewriteStep)>;

  BankFile() = default;
  BankFile(const BankFile&) = delete;
  BankFile& operator=(const BankFile&) = delete;

  // Opens the DOS-named file for reading and writing at record 0; false when
  // it cannot be opened (what that means is the caller's business).
  [[nodiscard]] bool Open(std::string_view dos_name);
  // Why the last Open failed: the error number (ENOENT when nothing stands
  // under the name, kAmbiguousName when it stands for more than one file;
  // see OpenPlainFile for what else may); 0 after an Open
  // that worked.
  int OpenError() const { return open_error_; }
  // Creates the file anew with the header template as record 0 and opens it.
  void Create(std::string_view dos_name, const BankRecord& header_template);
  void Close();
  bool IsOpen() const { return static_cast<bool>(fd_); }
  // The name the file was opened under.
  const std::string& Name() const { return name_; }

  // Whole records in the file (the header record counted).
  std::int32_t RecordCount() const;
  // Bytes after the last whole record; 0 in a sound file.
  std::int64_t PartialTailBytes() const;
  std::int32_t Position() const { return position_; }
  // Moves to record n, 0 to RecordCount() (the end, where Write appends).
  void Seek(std::int32_t n);
  // Reads the record at the position and moves one on.
  void Read(BankRecord& record);
  // Writes the record at the position and moves one on; at the end of the
  // file this appends.
  void Write(const BankRecord& record);
  void ReadRecord(std::int32_t n, BankRecord& record);
  // Writes records over the records from `first` on, which must exist, in
  // large blocks; the position is then behind the last of them.
  void WriteRecords(std::int32_t first, const BankRecord* records, std::size_t count);
  // The whole records from record `first` to the end, read in large blocks;
  // the position is then behind the last of them.
  std::vector<BankRecord> ReadRecordsFrom(std::int32_t first);
  // The same records handed to `take` a large block at a time, with the
  // number of the block's first record, so that a pass over the whole file
  // holds one block; `take` returns false to stop the reading after its
  // block. The position is then behind the last record handed over.
  using RecordBlockTaker = std::function<bool(std::int32_t first, const std::vector<BankRecord>& records)>;
  void ReadRecordsInBlocks(std::int32_t first, const RecordBlockTaker& take);
  void WriteRecord(std::int32_t n, const BankRecord& record);
  // Adds a record at the end; its account number (the old record count).
  std::int32_t Append(const BankRecord& record);

  // Reads the records in file order from record 0 and stops at the first
  // account whose name is exactly the text (letter case counts); the file
  // then stands just behind it. The header record is read but never taken
  // for an account. Without a match the file stands at its end.
  bool FindAccount(std::string_view name_text, BankRecord& account);
  // The account of that name as the file holds it now, for a program that
  // found it at record `number` and has let the file go since: that record
  // when it still holds the name (one read), else the first account of that
  // name from record 0 on, whose number `number` then takes; false when no
  // account has it. The file stands just behind the account found.
  bool FindAccountAgain(std::int32_t& number, std::string_view name, BankRecord& account);

  // The header update of a pass that wrote an account back: the banner
  // renewed, the transfer count raised by 1 up to 32000, the account's last
  // visit copied while the count is 1 or less, the hidden mark cleared.
  void UpdateHeaderAfterPass(std::string_view banner, const BankRecord& account);
  // The header update of a booked transfer: as after a pass, but the last
  // visit is the given date-time text and the hidden mark stays.
  void UpdateHeaderAfterTransfer(std::string_view banner, std::string_view date_time_text);

  // Starts a rewrite through a temporary file whose name begins with that
  // name (e.g. "Bankfile.Tmp.a8Xk2Q"), created new in the bank file's
  // directory; the header record is already in it.
  BankRewrite BeginRewrite(std::string_view temp_name);
  // A whole rewrite: the header record, then the accounts of the given
  // record numbers (1 and up) in that order.
  void RewriteThrough(std::string_view temp_name, const std::vector<std::int32_t>& account_numbers);

  // Takes the lock on the file, waiting up to the lock wait for other
  // programs to let it go; a program that cannot get it ends with exit code
  // 1 and a report, having changed nothing. Before it hands the lock over, it
  // makes sure the file it holds open is still the one at the bank file's
  // name (a sort or purge elsewhere may have put a new file there) and opens
  // that one instead when not. A lock taken while one is held (an exclusive
  // one, or a shared one inside a shared one) only adds to it.
  //
  // An exclusive lock taken afresh first settles a journal left by a program
  // that died in the middle of a step (see files/bank_journal.hpp).
  [[nodiscard]] BankLock Lock(LockKind kind);
  void SetLockWait(std::chrono::milliseconds wait) { lock_wait_ = wait; }

  // A step that writes several records (and perhaps another file) as one,
  // under the exclusive lock: BeginJournal puts the accounts' old and new
  // records on disk beside the bank file before the first write; EndJournal,
  // once every write is done (and the other file flushed by its writer),
  // flushes the bank file and removes the journal. A program that dies
  // between the two leaves the journal to the next one that locks the file.
  void BeginJournal(const std::vector<JournalEntry>& entries);
  void EndJournal();
  // Where the journal of this bank file stands: beside the file the bank
  // file's name leads to.
  const std::string& JournalPath();

  // Where a settled journal's notes go: the report of an entry that was left
  // alone because it names no account (see SettleJournal). Without one set,
  // the note goes nowhere; the settling is the same.
  using JournalNotice = std::function<void(const std::string& text)>;
  void SetJournalNotice(JournalNotice notice) { journal_notice_ = std::move(notice); }

  // Lets a test see (and break off) each step of a rewrite.
  void SetRewriteHook(RewriteHook hook) { hook_ = std::move(hook); }

 private:
  friend class BankRewrite;
  friend class BankLock;
  void Unlock();
  // Puts every account a journal left behind covers as it has to be (see
  // files/bank_journal.hpp), flushes the file and removes the journal;
  // removes a journal that is not whole or not this file's. An entry for the
  // header record (or any number below it) is left alone, never written, and
  // told through the journal notice: the header record is never an account.
  void SettleJournal();
  // Whether the step of a journal's entry was done in the other file (an
  // entry without a check: not done); a user file that cannot be read (or
  // is a folder, a pipe or a device) ends the program.
  CheckResult CheckEntry(const JournalEntry& entry);
  // Puts the journal in place, readable as the bank file is (its mode).
  void WriteJournalFile(const Journal& journal, mode_t bank_mode);
  void RemoveJournalFile();
  // Flushes the bank file's data to disk; `what` names the step.
  void FlushData(const char* what);
  // The path a rewrite puts the new file at: the bank file's own, or, when
  // that is a symbolic link (one bank for several boards), the real path of
  // the file it names, learnt once at the start of the rewrite.
  std::string RewriteTarget() const;
  // The run-time error a failure of the file ends the program with. A type
  // of its own beside the system's error number, so that the two cannot
  // change places in a call.
  enum class DiskError { Read = kDiskReadError, Write = kDiskWriteError };
  // Closes the descriptor (and its lock) and opens the file at the bank
  // file's path at record 0; `failure` is the report when it cannot.
  void OpenAgain(const char* failure, DiskError number);
  // Makes the new file of a rewrite, now at the bank file's name, the one
  // open (at record 0) in place of the replaced one, whose descriptor is
  // closed; `lock` is the lock taken on the new file, when one was held.
  void SwitchTo(UniqueFd fd, std::optional<FileLock> lock);
  // Ends the program with exit code 1 and a report that ends in `outcome`.
  [[noreturn]] void FailToLock(int error, const char* outcome = "nothing was changed") const;
  // Reads the header record, renews the banner, raises the transfer count
  // up to 32000, lets first_visit set the last visit while the count is 1 or
  // less, and writes it back.
  void UpdateHeader(std::string_view banner, const std::function<void(BankRecord&)>& first_visit, bool clear_hidden);
  // Ends the program with the run-time error `number` (a write error unless
  // said otherwise); `error` is the system's error number, 0 for none.
  [[noreturn]] void Fail(const std::string& what, int error, DiskError number = DiskError::Write) const;
  // The number of whole records in a file of `size` bytes; more than record
  // numbers reach ends the program.
  std::int32_t CountOfRecords(std::int64_t size) const;
  void RequireOpen(const char* operation) const;
  std::int64_t SizeInBytes() const;
  // A write of this program's that ended at byte `end`.
  void Wrote(std::int64_t end);
  // What a reader of blocks did with one: how many of its records it used,
  // and whether the reading stops behind them.
  struct BlockUse {
    std::size_t used;
    bool stop;
  };
  // Reads the whole records from record `first` up to record `end` (not
  // included), many to a read, and hands each block to `take`: the number of
  // its first record, its bytes and how many whole records they are. The
  // reading ends where `take` stops it, at `end` or where the file ends (a
  // partial record is never handed over). The number of the record after the
  // last one used.
  using BlockTaker = std::function<BlockUse(std::int32_t first, const std::uint8_t* bytes, std::size_t records)>;
  std::int32_t ReadInBlocks(std::int32_t first, std::int32_t end, const BlockTaker& take);

  std::string name_;  // the DOS name, for the messages
  int open_error_ = 0;
  std::string path_;           // the POSIX path it resolved to
  std::string journal_path_;   // learnt at the first need after the file is opened
  bool journal_open_ = false;  // a journal of this program's stands
  JournalNotice journal_notice_;
  UniqueFd fd_;
  std::int32_t position_ = 0;
  RewriteHook hook_;
  std::chrono::milliseconds lock_wait_ = kBankLockWait;
  std::optional<FileLock> lock_;  // the lock held, if any
  LockKind lock_kind_ = LockKind::Shared;
  int lock_depth_ = 0;                     // BankLocks that hold it
  std::optional<std::int64_t> held_size_;  // the file's length while a lock is held
};

}  // namespace horasafe
