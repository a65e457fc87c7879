// The host's user record and its size rule: the input is a whole last-user
// file read by the door (the first 180 bytes, the size byte, the whole
// record), then a whole user file read by VEDIRA (the record size from the
// first record, and the search for the holders of a few accounts).
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/caller_record.hpp"
#include "fuzz/fuzz_support.hpp"
#include "tests/support/door_files.hpp"
#include "util/program_exit.hpp"
#include "zivara/holder_index.hpp"
#include "zivara/transactions.hpp"
#include "zivara/zivara_files.hpp"

namespace {

using horasafe::BankRecord;
using horasafe::UserRecord;
using horasafe::fuzzing::Require;

void ReadAsTheDoor(const std::string& path) {
  horasafe::testing::DoorFiles files;
  horasafe::CallerRecord caller;
  horasafe::UniqueFd handle = files.access.OpenHandle(path);
  Require(static_cast<bool>(handle), "the last-user file was written, so it opens");
  (void)horasafe::ReadCallerRecord(files.access, handle.get(), caller);
  Require(caller.size >= horasafe::kUserRecordBaseSize && caller.size <= UserRecord::capacity(),
          "the record size fits the record buffer");
  files.access.CloseHandle(std::move(handle));
  const UserRecord& r = caller.record;
  (void)r.UserName();
  (void)r.UserAlias();
  (void)r.TimeRemaining();
  (void)r.TimeOnToday();
  (void)r.DownloadsToday();
  (void)r.DownloadsTodayCopy();
}

// The accounts VEDIRA looks for: opened under the first record's name, under
// its alias, and one that nobody holds.
std::vector<BankRecord> Accounts(const UserRecord& first) {
  std::vector<BankRecord> accounts(3);
  accounts[0].CopyIntoName(first.UserNameBytes(), horasafe::kUserNameWidth);
  accounts[1].SetName(first.UserAlias());
  accounts[2].SetName("Nobody Atall");
  return accounts;
}

void SearchAsVedira(horasafe::zivara::ZivaraContext& run, int handle) {
  UserRecord first;
  (void)horasafe::zivara::ReadUserRecordAt(run, handle, first, 0);
  horasafe::zivara::UserFileSearch search(run, handle);
  const std::vector<BankRecord> accounts = Accounts(first);
  for (const BankRecord& account : accounts) search.Expect(account);
  for (const BankRecord& account : accounts) {
    UserRecord buffer;
    const horasafe::zivara::CallerSearch found = search.FindCaller(account, buffer);
    if (!found.Found) continue;
    Require(found.Offset % static_cast<std::int64_t>(run.UserRecordSize) == 0, "a holder's record is a whole record");
    Require(horasafe::zivara::UserRecordMatches(buffer.data(), account), "the holder's record belongs to the account");
  }
}

void ReadAsVedira(const std::string& path) {
  const horasafe::testing::FakeClock clock(horasafe::LocalTime{1994, 1, 5, 23, 50, 0});
  horasafe::zivara::StringSink out;
  horasafe::zivara::ZivaraContext run{out, clock, horasafe::zivara::ZivaraOptions{}};
  horasafe::UniqueFd handle = horasafe::zivara::OpenUserFile(run, path);
  try {
    horasafe::zivara::DetermineUserRecordSize(run, handle.get());
  } catch (const horasafe::ProgramExit&) {
    return;  // no whole first record, or one too large: the run ends here
  }
  Require(run.UserRecordSize <= UserRecord::capacity(), "the record size fits the record buffer");
  SearchAsVedira(run, handle.get());
  horasafe::zivara::CloseUserFile(run, std::move(handle));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = horasafe::fuzzing::Scratch() / "LASTUSER.BBS";
  horasafe::fuzzing::WriteWholeFile(path, data, size);
  ReadAsTheDoor(path);
  ReadAsVedira(path);
  return 0;
}
