// The bank file's journal: what the next program to take the exclusive lock
// makes of a journal left by one that died in the middle of a step, and what
// it does with things under the journal's name that are no journal of this
// file.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/bank_file.hpp"
#include "files/bank_journal.hpp"
#include "tests/support/next_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "util/little_endian.hpp"
#include "util/program_exit.hpp"

namespace horasafe {
namespace {

using testing::ScratchDir;

BankRecord Named(const std::string& name, int balance, int today_net = 0) {
  BankRecord r;
  r.SetName(name);
  r.SetBalance(static_cast<std::int16_t>(balance));
  r.SetTodayNet(static_cast<std::int16_t>(today_net));
  return r;
}

std::string Bytes(const std::vector<BankRecord>& records) {
  std::string s;
  for (const BankRecord& r : records) s.append(reinterpret_cast<const char*>(r.data()), kBankRecordSize);
  return s;
}

std::string Record(const std::string& file, int n) { return file.substr(static_cast<std::size_t>(n) * 64, 64); }
std::string Record(const BankRecord& r) { return std::string(reinterpret_cast<const char*>(r.data()), 64); }

// A holder's record of the user file: the name, and the time online today at
// byte 162.
std::string UserRecordBytes(const std::string& name, int time_on_today) {
  std::string bytes(180, '\0');
  std::memcpy(bytes.data(), name.data(), name.size());
  WriteU16(reinterpret_cast<std::uint8_t*>(bytes.data()) + 162, static_cast<std::uint16_t>(time_on_today));
  return bytes;
}

class BankJournal : public ::testing::Test {
 protected:
  BankJournal() {
    dir.Write("Horasafe.Dat", Bytes({Named("HoraSafe v2.14", 0), ann_before, bob_before}));
    dir.Write("USER.BBS", UserRecordBytes("Sysop", 0) + UserRecordBytes("Ann", 50));
    bank_path = dir / "Horasafe.Dat";
    journal_path = dir / "Horasafe.Jnl";
  }

  // The check that Ann's time online today became 40.
  JournalCheck AnnsRecordShows40() const {
    std::string key = UserRecordBytes("Ann", 0).substr(0, kNameWidth);
    return JournalCheck{dir / "USER.BBS", 180, key, 180 + 162, 40};
  }

  // A journal as a program that died would have left it, for the file as
  // it stands now.
  void LeaveJournal(const std::vector<JournalEntry>& entries) const {
    struct stat st {};
    ASSERT_EQ(::stat(bank_path.c_str(), &st), 0);
    dir.Write("Horasafe.Jnl",
              EncodeJournal({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), entries}));
  }

  // Sets the records 1 and 2 as the broken-off step left them.
  void SetAccounts(const BankRecord& ann, const BankRecord& bob) const {
    dir.Write("Horasafe.Dat", Bytes({Named("HoraSafe v2.14", 0), ann, bob}));
  }

  // Takes the lock as the next program would, and lets it go.
  void LockAsTheNextProgram(LockKind kind = LockKind::Exclusive) const {
    testing::LockAsTheNextProgram(bank_path, kind);
  }

  ScratchDir dir;
  std::string bank_path;
  std::string journal_path;
  const BankRecord ann_before = Named("Ann", 100, -10);
  const BankRecord ann_after = Named("Ann", 100, 0);
  const BankRecord bob_before = Named("Bob", 20);
  const BankRecord bob_after = Named("Bob", 30);
};

TEST_F(BankJournal, AStepNeverFinishedIsPutRightByTheNextProgramThatLocksTheFile) {
  struct Case {
    const char* what;
    bool checked;      // Ann's entry comes with the check of her user record
    int anns_time_on;  // what her user record shows
    bool ann_written;  // the step had written her account
    bool bob_written;
    bool ann_ends_written;  // how her account must be afterwards
  };
  const Case cases[] = {
      {"a transfer broken off after its first write", false, 50, true, false, false},
      {"a transfer broken off after both writes", false, 50, true, true, false},
      {"a transfer broken off before any write", false, 50, false, false, false},
      {"VEDIRA killed after the holder's record, before the account", true, 40, false, false, true},
      {"VEDIRA killed after both writes", true, 40, true, false, true},
      {"VEDIRA killed before the holder's record", true, 50, false, false, false},
      {"the holder's record shows another time since", true, 45, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("USER.BBS", UserRecordBytes("Sysop", 0) + UserRecordBytes("Ann", c.anns_time_on));
    SetAccounts(c.ann_written ? ann_after : ann_before, c.bob_written ? bob_after : bob_before);
    std::optional<JournalCheck> check;
    if (c.checked) check = AnnsRecordShows40();
    LeaveJournal({{1, ann_before, ann_after, check}, {2, bob_before, bob_after, std::nullopt}});

    LockAsTheNextProgram();
    const std::string file = dir.Read("Horasafe.Dat");
    EXPECT_EQ(Record(file, 1), Record(c.ann_ends_written ? ann_after : ann_before));
    EXPECT_EQ(Record(file, 2), Record(bob_before));
    EXPECT_FALSE(dir.Exists("Horasafe.Jnl"));
  }
}

TEST_F(BankJournal, TheHoldersRecordMustStillBeTheHolders) {
  struct Case {
    const char* what;
    std::string user_file;  // "" for none
  };
  const Case cases[] = {
      {"another holder's record at the place", UserRecordBytes("Sysop", 0) + UserRecordBytes("Zed", 40)},
      {"the user file cut before the record", UserRecordBytes("Sysop", 0)},
      {"no user file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir / "USER.BBS");
    if (!c.user_file.empty()) dir.Write("USER.BBS", c.user_file);
    SetAccounts(ann_after, bob_before);
    LeaveJournal({{1, ann_before, ann_after, AnnsRecordShows40()}});
    LockAsTheNextProgram();
    EXPECT_EQ(Record(dir.Read("Horasafe.Dat"), 1), Record(ann_before));
    EXPECT_FALSE(dir.Exists("Horasafe.Jnl"));
  }
}

TEST_F(BankJournal, AHoldersRecordThatCannotBeReadStopsTheProgramAndLeavesAllAsItIs) {
  // What stands at the user file's name instead of a file. A pipe nobody
  // writes would hold an open that waits for ever; the device is reached
  // through a link, which the open follows.
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
    const char* reason;
  };
  const Case cases[] = {
      {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, "Is a directory"},
      {"a pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "Illegal seek"},
      {"a device behind a link", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
       "No such device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir / "USER.BBS");
    c.make(dir / "USER.BBS");
    // Bob's entry, which needs no check, comes first: it is not put back
    // either before the program stops.
    SetAccounts(ann_after, bob_after);
    LeaveJournal({{2, bob_before, bob_after, std::nullopt}, {1, ann_before, ann_after, AnnsRecordShows40()}});
    const std::string before = dir.Read("Horasafe.Dat");
    try {
      LockAsTheNextProgram();
      ADD_FAILURE() << "the journal was settled without the holder's record";
    } catch (const ProgramExit& end) {
      EXPECT_EQ(end.code(), kDiskReadError);
      EXPECT_NE(end.report().find("to settle its journal"), std::string::npos) << end.report();
      EXPECT_NE(end.report().find(c.reason), std::string::npos) << end.report();
    }
    EXPECT_EQ(dir.Read("Horasafe.Dat"), before);
    EXPECT_TRUE(dir.Exists("Horasafe.Jnl"));
  }
}

TEST_F(BankJournal, AnEntryForTheHeaderRecordIsToldAndLeftTheOthersAreSettled) {
  // A damaged journal, or one of an older program, that names record 0.
  const BankRecord header_in_journal = Named("Not the header", 7);
  SetAccounts(ann_after, bob_after);
  LeaveJournal({{0, header_in_journal, header_in_journal, std::nullopt},
                {2, bob_before, bob_after, std::nullopt},
                {1, ann_before, ann_after, AnnsRecordShows40()}});
  const std::string header = Record(dir.Read("Horasafe.Dat"), 0);
  std::vector<std::string> notices;
  {
    BankFile bank;
    bank.SetJournalNotice([&notices](const std::string& text) { notices.push_back(text); });
    ASSERT_TRUE(bank.Open(bank_path));
    const BankLock lock = bank.Lock(LockKind::Exclusive);
  }
  const std::string file = dir.Read("Horasafe.Dat");
  EXPECT_EQ(Record(file, 0), header);
  EXPECT_EQ(Record(file, 1), Record(ann_before));  // Ann's record shows 50, not 40
  EXPECT_EQ(Record(file, 2), Record(bob_before));
  EXPECT_FALSE(dir.Exists("Horasafe.Jnl"));
  ASSERT_EQ(notices.size(), 1U);
  EXPECT_EQ(notices[0], "bank data file " + bank_path + ": its journal " + journal_path +
                            " names record 0, which is no account; that record is left as it is, the others are "
                            "settled");
}

TEST_F(BankJournal, NoJournalIsBegunForTheHeaderRecord) {
  BankFile bank;
  ASSERT_TRUE(bank.Open(bank_path));
  const BankLock lock = bank.Lock(LockKind::Exclusive);
  const BankRecord header = Named("HoraSafe v2.14", 0);
  try {
    bank.BeginJournal({{1, ann_before, ann_after, std::nullopt}, {0, header, header, std::nullopt}});
    ADD_FAILURE() << "a journal was begun for the header record";
  } catch (const ProgramExit& end) {
    EXPECT_NE(end.report().find("record 0, which is no account"), std::string::npos) << end.report();
  }
  EXPECT_FALSE(dir.Exists("Horasafe.Jnl"));
}

TEST_F(BankJournal, WhatIsNoJournalOfThisFileGoesAndTheFileStaysAsItIs) {
  SetAccounts(ann_after, bob_after);
  LeaveJournal({{1, ann_before, ann_after, std::nullopt}, {2, bob_before, bob_after, std::nullopt}});
  const std::string whole = dir.Read("Horasafe.Jnl");
  dir.Write("outside", "not a bank file");
  struct Case {
    const char* what;
    std::string bytes;  // the journal's bytes
    bool link = false;  // a link to the file outside instead
  };
  std::string flipped = whole;
  flipped[40] = static_cast<char>(flipped[40] ^ 1);
  std::string other_file = whole;
  other_file[16] = static_cast<char>(other_file[16] ^ 1);  // another inode
  std::vector<Case> cases = {{"a bit changed", flipped}, {"made for another file", other_file}, {"a link", "", true}};
  for (const std::size_t cut : {std::size_t{0}, std::size_t{7}, std::size_t{28}, std::size_t{100}, whole.size() - 1}) {
    cases.push_back({"cut short", whole.substr(0, cut)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " (" + std::to_string(c.bytes.size()) + " bytes)");
    std::filesystem::remove(journal_path);
    if (c.link) {
      std::filesystem::create_symlink(dir / "outside", journal_path);
    } else {
      dir.Write("Horasafe.Jnl", c.bytes);
    }
    const std::string before = dir.Read("Horasafe.Dat");
    LockAsTheNextProgram();
    EXPECT_EQ(dir.Read("Horasafe.Dat"), before);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(journal_path)));
    EXPECT_EQ(dir.Read("outside"), "not a bank file");
  }
}

TEST_F(BankJournal, ASharedLockLeavesTheJournalToAWriter) {
  SetAccounts(ann_after, bob_before);
  LeaveJournal({{1, ann_before, ann_after, std::nullopt}});
  LockAsTheNextProgram(LockKind::Shared);
  EXPECT_TRUE(dir.Exists("Horasafe.Jnl"));
  LockAsTheNextProgram(LockKind::Exclusive);
  EXPECT_EQ(Record(dir.Read("Horasafe.Dat"), 1), Record(ann_before));
  EXPECT_FALSE(dir.Exists("Horasafe.Jnl"));
}

TEST_F(BankJournal, AStepThatEndsLeavesNoJournalAndALinkedBankFileKeepsItBesideTheFileItNames) {
  std::filesystem::create_directory(dir / "board");
  std::filesystem::create_symlink(bank_path, dir / "board/Horasafe.Dat");
  BankFile bank;
  ASSERT_TRUE(bank.Open(dir / "board/Horasafe.Dat"));
  EXPECT_EQ(bank.JournalPath(), journal_path);
  {
    const BankLock lock = bank.Lock(LockKind::Exclusive);
    bank.BeginJournal({{1, ann_before, ann_after, std::nullopt}});
    EXPECT_TRUE(dir.Exists("Horasafe.Jnl"));
    bank.WriteRecord(1, ann_after);
    bank.EndJournal();
  }
  EXPECT_FALSE(dir.Exists("Horasafe.Jnl"));
  EXPECT_EQ(Record(dir.Read("Horasafe.Dat"), 1), Record(ann_after));
  // Nothing but the bank file stands in the folder: the journal's own
  // making name went too.
  int names = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++names;
  EXPECT_EQ(names, 3);  // Horasafe.Dat, USER.BBS and the board's folder
}

TEST(JournalText, ItsNameIsTheBankFilesWithTheExtensionJnl) {
  EXPECT_EQ(JournalPathFor("/bbs/HORASAFE.DAT"), "/bbs/HORASAFE.Jnl");
  EXPECT_EQ(JournalPathFor("/bbs/horasafe"), "/bbs/horasafe.Jnl");
  EXPECT_EQ(JournalPathFor("/b.b/horasafe"), "/b.b/horasafe.Jnl");
  EXPECT_EQ(JournalPathFor("/bbs/.dat"), "/bbs/.dat.Jnl");
}

TEST(JournalText, EveryEntryComesBackAsItWasWritten) {
  Journal journal{7, 8, {}};
  journal.entries.push_back({1, Named("Ann", 1), Named("Ann", 2), std::nullopt});
  journal.entries.push_back({5, Named("Bob", 3), Named("Bob", 4), JournalCheck{"/u/USER.BBS", 360, "Bob", 522, 77}});
  const std::optional<Journal> back = DecodeJournal(EncodeJournal(journal));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->device, 7u);
  EXPECT_EQ(back->inode, 8u);
  ASSERT_EQ(back->entries.size(), 2u);
  EXPECT_EQ(Record(back->entries[1].after), Record(Named("Bob", 4)));
  ASSERT_TRUE(back->entries[1].check);
  EXPECT_EQ(back->entries[1].check->path, "/u/USER.BBS");
  EXPECT_EQ(back->entries[1].check->record_key, "Bob");
  EXPECT_EQ(back->entries[1].check->value_at, 522);
  EXPECT_EQ(back->entries[1].check->written, 77);
  EXPECT_FALSE(back->entries[0].check);
}

}  // namespace
}  // namespace horasafe
