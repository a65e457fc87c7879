/*
 * Checks that one pass over a user file gives each account the same record as a plain scan from
 * the first record. The match rule is tested first on hand-written cases; the plain scan then uses
 * that rule as the measure for the index on generated files. The remaining tests follow the order
 * of calls: keys are added, a scan looks for the waiting ones, Find answers, and forgotten keys
 * wait for another scan. Files are written to a scratch directory and read through plain
 * descriptors.
 */
#include "zivara/holder_index.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "tests/support/vedira_fixtures.hpp"

namespace horasafe::zivara {
namespace {

using horasafe::testing::ScratchDir;
using namespace horasafe::zivara::testing;

// Copies all 36 bytes, not just the text, because the bytes after the NUL count when names are
// compared.
BankRecord AccountNamed(const Bytes& name36) {
  BankRecord account;
  std::memcpy(account.data(), name36.data(), 36);
  return account;
}

// Gives the text, one NUL, then after_nul up to 36 bytes: "Jody" with 0x55 is four letters, a 0
// and 31 bytes of 0x55. A text of 36 characters or more leaves no room for a NUL.
Bytes Name36(const std::string& text, std::uint8_t after_nul = 0) {
  Bytes b(36, after_nul);
  for (std::size_t i = 0; i < 36; ++i)
    b[i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : (i == text.size() ? 0 : after_nul);
  return b;
}

TEST(UserRecordMatches, ByAllNameBytesOrByAliasText) {
  struct Case {
    const char* what;
    Bytes user_name;
    std::string user_alias;  // written from byte 72, the rest of the field zero
    Bytes account_name;
    bool matches;
  };
  // The name is compared by all 36 bytes, the alias by its text up to the NUL. An alias of 21
  // characters fills its field and has no NUL, yet still matches; a name field without a NUL can
  // match by name but never by alias.
  const Case cases[] = {
      {"same name", Name36("John Doe"), "", Name36("John Doe"), true},
      {"case differs", Name36("John Doe"), "", Name36("JOHN DOE"), false},
      {"bytes after the NUL differ", Name36("John Doe", 0x55), "", Name36("John Doe"), false},
      {"alias", Name36("Johann Dorfmann"), "Jody", Name36("Jody", 0x55), true},
      {"alias case differs", Name36("Johann Dorfmann"), "Jody", Name36("JODY"), false},
      {"alias is only a beginning", Name36("Johann Dorfmann"), "Jody", Name36("Jo"), false},
      {"alias of the whole field", Name36("Johann Dorfmann"), "ABCDEFGHIJKLMNOPQRSTU", Name36("ABCDEFGHIJKLMNOPQRSTU"),
       true},
      {"name longer than an alias", Name36("Johann Dorfmann"), "ABCDEFGHIJKLMNOPQRSTU",
       Name36("ABCDEFGHIJKLMNOPQRSTUV"), false},
      {"empty alias, empty name", Name36("Johann Dorfmann"), "", Name36(""), true},
      {"name field without NUL", Bytes(36, 'x'), "", Bytes(36, 'x'), true},
      {"alias against a name field without NUL", Name36("Johann"), "xxxxxxxxxxxxxxxxxxxxx", Bytes(36, 'x'), false},
  };
  for (const Case& c : cases) {
    Bytes user = UserBytes({});
    std::copy(c.user_name.begin(), c.user_name.end(), user.begin());
    PutText(user, 72, c.user_alias);
    EXPECT_EQ(UserRecordMatches(user.data(), AccountNamed(c.account_name)), c.matches) << c.what;
  }
}

// What a scan from the first record, one record at a time, finds.
std::optional<std::int64_t> ScanFromFirstRecord(const std::string& file, std::size_t size, const BankRecord& account) {
  // The condition asks for the whole record to lie within the file, so a part of a record at the
  // end is never looked at.
  for (std::size_t r = 0; (r + 1) * size <= file.size(); ++r) {
    Bytes record(file.begin() + static_cast<long>(r * size), file.begin() + static_cast<long>((r + 1) * size));
    if (UserRecordMatches(record.data(), account)) return static_cast<std::int64_t>(r);
  }
  return std::nullopt;
}

// Files full of near misses: the same names and aliases many times over, in
// other letter cases, with other bytes after the NUL, and a part of a record
// at the end. The index must answer every account as the scan does.
TEST(HolderIndex, FindsWhatAScanFromTheFirstRecordFinds) {
  ScratchDir dir;
  // The fixed seed gives the same files on each run, so a failure can be repeated.
  std::mt19937 random(7);
  const std::vector<std::string> texts = {"",
                                          "Al",
                                          "AL",
                                          "Bo Bo",
                                          "bo bo",
                                          "Carla Cruz",
                                          "Dee",
                                          "Eve Evans",
                                          "Dee Dee",
                                          "ABCDEFGHIJKLMNOPQRSTU",
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"};
  const auto pick = [&] { return texts[random() % texts.size()]; };
  // The scan reads blocks of 128 KiB, which hold 728, 546 or 25 records of these sizes. Forty
  // users of 5100 bytes already need a second block, while 3000 fill exactly 120, leaving the part
  // of a record to a block of its own.
  for (const std::size_t size : {180u, 240u, 5100u}) {
    for (const std::size_t users : {0u, 1u, 40u, 3000u}) {
      std::string file;
      for (std::size_t u = 0; u < users; ++u) {
        Bytes record = UserBytes({.size_units = static_cast<int>(size / 20), .size = size});
        const std::string name = pick();
        // At most 35 characters keep a NUL in the field. About one name in five has blanks after
        // the NUL, so it equals the second account of a pair below and not the first.
        const Bytes name36 = Name36(name.substr(0, 35), random() % 5 == 0 ? 0x20 : 0);
        std::copy(name36.begin(), name36.end(), record.begin());
        // Two users in three get no alias, and 21 characters is the whole width of the field.
        const std::string alias = random() % 3 == 0 ? pick().substr(0, 21) : "";
        PutText(record, 72, alias);
        file.append(record.begin(), record.end());
      }
      file += std::string(size / 2, 'z');  // a record that does not arrive whole
      dir.Write("USER.BBS", file);
      const int fd = ::open((dir / "USER.BBS").c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);

      // The two accounts of a pair have the same text but other bytes after the NUL, so they
      // differ as names and share one alias key.
      std::vector<BankRecord> accounts;
      for (const std::string& t : texts) {
        accounts.push_back(AccountNamed(Name36(t.substr(0, 35))));
        accounts.push_back(AccountNamed(Name36(t.substr(0, 35), 0x20)));
      }
      HolderIndex index;
      for (std::size_t a = 0; a < accounts.size(); a += 2) index.Add(accounts[a]);
      index.Scan(fd, size);
      // Accounts added after a scan are found by the next one.
      for (std::size_t a = 1; a < accounts.size(); a += 2) index.Add(accounts[a]);
      // The alias keys were looked for by the first scan; what waits now are the name keys with
      // blanks after the NUL. The second scan leaves the earlier results alone, so Find joins
      // results of both.
      EXPECT_TRUE(index.HasWaitingKeys());
      index.Scan(fd, size);
      for (const BankRecord& account : accounts) {
        EXPECT_EQ(index.Find(account), ScanFromFirstRecord(file, size, account))
            << "size " << size << ", users " << users << ", account '" << account.Name() << "'";
      }
      ::close(fd);
    }
  }
}

TEST(HolderIndex, ForgottenAccountsAreLookedForAgain) {
  ScratchDir dir;
  dir.Write("USER.BBS", UserFile({{"Sysop"}, {"Ann"}, {"Bob"}}));
  const int fd = ::open((dir / "USER.BBS").c_str(), O_RDONLY);
  HolderIndex index;
  const BankRecord bob = AccountNamed(Name36("Bob"));
  index.Add(bob);
  index.Scan(fd, 180);
  EXPECT_EQ(index.Find(bob), 2);
  ::close(fd);

  dir.Write("USER.BBS", UserFile({{"Sysop"}, {"Bob"}, {"Ann"}}));
  const int moved = ::open((dir / "USER.BBS").c_str(), O_RDONLY);
  // Without this no key would wait, the scan would read nothing, and Find would still answer 2
  // from the old file.
  index.Forget(bob);
  EXPECT_TRUE(index.HasWaitingKeys());
  index.Scan(moved, 180);
  EXPECT_EQ(index.Find(bob), 1);
  ::close(moved);
}

// A read that fails is no end of the user file: the scan tells its error,
// and the next scan that reads the file whole finds the holder.
TEST(HolderIndex, AReadErrorIsToldAndIsNoEndOfTheFile) {
  ScratchDir dir;
  dir.Write("USER.BBS", UserFile({{"Sysop"}, {"Ann"}, {"Bob"}}));
  const BankRecord bob = AccountNamed(Name36("Bob"));
  HolderIndex index;
  index.Add(bob);
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);  // every read gives EISDIR
  ASSERT_GE(folder, 0);
  index.Scan(folder, 180);
  ::close(folder);
  EXPECT_EQ(index.ReadError(), EISDIR);
  // Find gives the same answer for a holder who is not in the file, so a caller has to ask
  // ReadError to tell the two apart.
  EXPECT_EQ(index.Find(bob), std::nullopt);

  const int fd = ::open((dir / "USER.BBS").c_str(), O_RDONLY);
  // The failed scan also ended the waiting of its keys. Adding the account again would not bring
  // that back, as its keys are already in the tables; Forget does.
  index.Forget(bob);
  index.Scan(fd, 180);
  ::close(fd);
  // Each scan that gets as far as reading first sets the error back to 0.
  EXPECT_EQ(index.ReadError(), 0);
  EXPECT_EQ(index.Find(bob), 2);
}

}  // namespace
}  // namespace horasafe::zivara
