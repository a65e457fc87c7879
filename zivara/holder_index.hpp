// Where the holders of the day's accounts are in the host's user file. The
// accounts' keys are gathered first; one read of the user file from its start,
// in large blocks, then finds every holder at once. The answer for each
// account is what a scan from the first record would give: the lowest record
// whose 36-byte UserName equals the account's Name field, or whose alias text
// equals the account's name text, whichever comes first; records from the
// first one that does not arrive whole are never matched, as a scan would stop
// there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "files/bank_record.hpp"
#include "files/user_record.hpp"

namespace horasafe::zivara {

// Whether a user record belongs to an account: all 36 bytes of UserName equal
// the Name field, or the UserAlias text (up to its first NUL, at most the 21
// bytes of the field) equals the Name text (up to its first NUL). Both are
// exact, letter case included.
bool UserRecordMatches(const std::uint8_t* user_record, const BankRecord& account);

class HolderIndex {
 public:
  // Gathers the account's keys; a key not yet looked for waits for the next Scan.
  void Add(const BankRecord& account);
  // Forgets what was found for the account's keys, so the next Scan looks again.
  void Forget(const BankRecord& account);
  bool HasWaitingKeys() const { return waiting_ > 0; }
  // Reads the file behind `fd` from its start, record_size bytes a record,
  // until every waiting key is found or the records end. A read that fails
  // ends the scan too, but is no end of the file: ReadError tells it, and
  // the keys the scan did not reach count as not found.
  void Scan(int fd, std::size_t record_size);
  // The error number of the last Scan's read that failed; 0 when none did.
  int ReadError() const { return read_error_; }
  // The number of the holder's record, after a Scan that covered the account.
  std::optional<std::int64_t> Find(const BankRecord& account) const;

 private:
  // An alias key: the text zero-filled to a whole number of 8-byte words.
  static constexpr std::size_t kAliasKeyWidth = 24;

  // Keys of one width in an open-addressing table kept at most a quarter
  // full; a slot holds part of the key's hash and the entry number + 1, so a
  // record that matches no key is mostly turned away at its first slot.
  template <std::size_t Width>
  struct KeyTable {
    struct Entry {
      std::array<std::uint8_t, Width> key;
      std::int64_t first = -1;  // the first matching record, -1 for none
      bool waiting = true;
    };
    std::vector<Entry> entries;
    std::vector<std::uint64_t> slots;

    const Entry* Find(const std::uint8_t* key) const;
    Entry* Find(const std::uint8_t* key) { return const_cast<Entry*>(std::as_const(*this).Find(key)); }
    // The entry of the key, added when it is new.
    Entry& Insert(const std::uint8_t* key, bool& added);
    void Place(std::size_t entry);
  };

  void Hit(bool waiting, std::int64_t& first, std::int64_t record);

  KeyTable<kNameWidth> names_;
  KeyTable<kAliasKeyWidth> aliases_;
  std::size_t waiting_ = 0;  // waiting keys not yet found in the current scan
  int read_error_ = 0;
};

}  // namespace horasafe::zivara
