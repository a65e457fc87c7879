#include "zivara/holder_index.hpp"

#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/file_handle.hpp"

namespace horasafe::zivara {

namespace {

constexpr std::size_t kBlockBytes = 128 << 10;
constexpr std::size_t kAliasKeyWidth = 24;
using AliasKey = std::array<std::uint8_t, kAliasKeyWidth>;

// Length of the text before the first NUL in width bytes, or width when the
// bytes hold no NUL.
std::size_t TextLength(const std::uint8_t* p, std::size_t width) {
  const void* nul = std::memchr(p, 0, width);
  return nul == nullptr ? width : static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - p);
}

// An alias text as a key: the characters, zero-filled. Texts hold no NUL, so
// two texts are equal exactly when their keys are.
AliasKey MakeAliasKey(const std::uint8_t* text, std::size_t length) {
  AliasKey key{};
  std::memcpy(key.data(), text, length);
  return key;
}

AliasKey UserAliasKey(const std::uint8_t* user_record) {
  const std::uint8_t* alias = user_record + UserRecord::kUserAliasOffset;
  return MakeAliasKey(alias, TextLength(alias, kUserAliasWidth));
}

// The alias key an account is looked for under: its name text, when the Name
// field holds a NUL and the text fits an alias.
std::optional<AliasKey> AccountAliasKey(const BankRecord& account) {
  const std::uint8_t* name = account.data() + BankRecord::kNameOffset;
  const std::size_t length = TextLength(name, kNameWidth);
  if (length == kNameWidth || length > kUserAliasWidth) return std::nullopt;
  return MakeAliasKey(name, length);
}

const std::uint8_t* AccountNameKey(const BankRecord& account) { return account.data() + BankRecord::kNameOffset; }

std::uint64_t Word(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 31;
  h *= 0xFF51AFD7ED558CCDull;
  return h ^ (h >> 29);
}

// A hash of a whole key: 36 name bytes or 24 alias-key bytes.
template <std::size_t Width>
std::uint64_t HashKey(const std::uint8_t* key) {
  static_assert(Width == 36 || Width == 24);
  std::uint64_t h = Word(key) * 0x9E3779B97F4A7C15ull + Word(key + 8) * 0xC2B2AE3D27D4EB4Full +
                    Word(key + 16) * 0x165667B19E3779F9ull;
  if constexpr (Width == 36) {
    std::uint32_t tail;
    std::memcpy(&tail, key + 32, 4);
    h += Word(key + 24) * 0x27D4EB2F165667C5ull + tail * 0x85EBCA77C2B2AE63ull;
  }
  return Mix(h);
}

}  // namespace

bool UserRecordMatches(const std::uint8_t* user_record, const BankRecord& account) {
  if (std::memcmp(user_record + UserRecord::kUserNameOffset, AccountNameKey(account), kNameWidth) == 0) return true;
  const auto key = AccountAliasKey(account);
  return key && UserAliasKey(user_record) == *key;
}

template <std::size_t Width>
const typename HolderIndex::KeyTable<Width>::Entry* HolderIndex::KeyTable<Width>::Find(const std::uint8_t* key) const {
  if (slots.empty()) return nullptr;
  const std::uint64_t hash = HashKey<Width>(key);
  const std::uint64_t tag = hash >> 32;
  const std::size_t mask = slots.size() - 1;
  for (std::size_t s = hash & mask; slots[s] != 0; s = (s + 1) & mask) {
    if (slots[s] >> 32 != tag) continue;
    const Entry& entry = entries[(slots[s] & 0xFFFFFFFFu) - 1];
    if (std::memcmp(entry.key.data(), key, Width) == 0) return &entry;
  }
  return nullptr;
}

template <std::size_t Width>
typename HolderIndex::KeyTable<Width>::Entry& HolderIndex::KeyTable<Width>::Insert(const std::uint8_t* key,
                                                                                   bool& added) {
  added = false;
  if (Entry* entry = Find(key)) return *entry;
  entries.emplace_back();
  std::memcpy(entries.back().key.data(), key, Width);
  if (entries.size() * 4 > slots.size()) {
    slots.assign(slots.empty() ? 64 : slots.size() * 2, 0);
    for (std::size_t e = 0; e < entries.size(); ++e) Place(e);
  } else {
    Place(entries.size() - 1);
  }
  added = true;
  return entries.back();
}

template <std::size_t Width>
void HolderIndex::KeyTable<Width>::Place(std::size_t entry) {
  const std::uint64_t hash = HashKey<Width>(entries[entry].key.data());
  const std::size_t mask = slots.size() - 1;
  std::size_t s = hash & mask;
  while (slots[s] != 0) s = (s + 1) & mask;
  slots[s] = (hash >> 32 << 32) | static_cast<std::uint64_t>(entry + 1);
}

void HolderIndex::Add(const BankRecord& account) {
  bool added;
  names_.Insert(AccountNameKey(account), added);
  if (added) ++waiting_;
  if (const auto key = AccountAliasKey(account)) {
    aliases_.Insert(key->data(), added);
    if (added) ++waiting_;
  }
}

void HolderIndex::Forget(const BankRecord& account) {
  const auto forget = [this](auto* entry) {
    if (entry == nullptr || entry->waiting) return;
    entry->first = -1;
    entry->waiting = true;
    ++waiting_;
  };
  forget(names_.Find(AccountNameKey(account)));
  if (const auto key = AccountAliasKey(account)) forget(aliases_.Find(key->data()));
}

void HolderIndex::Hit(bool waiting, std::int64_t& first, std::int64_t record) {
  if (!waiting || first >= 0) return;
  first = record;
  --waiting_;
}

void HolderIndex::Scan(int fd, std::size_t record_size) {
  // Every record must hold both the name and the alias, or the scan would
  // read past the bytes that were read; VEDIRA's records are never below
  // 180 bytes.
  if (record_size < UserRecord::kUserAliasOffset + kUserAliasWidth) {
    throw std::invalid_argument("user records of " + std::to_string(record_size) + " bytes hold no alias");
  }
  const std::size_t per_block = record_size >= kBlockBytes ? 1 : kBlockBytes / record_size;
  std::vector<std::uint8_t> block(per_block * record_size);
  const AliasKey empty_alias{};
  const bool want_empty_alias = aliases_.Find(empty_alias.data()) != nullptr;
  std::int64_t position = 0;
  std::int64_t record = 0;
  read_error_ = 0;
  while (waiting_ > 0) {
    const SysResult<std::size_t> n = ReadAtPosition(fd, block.data(), block.size(), position);
    if (!n) {
      read_error_ = n.error().error;
      break;
    }
    const std::size_t whole = *n / record_size;
    for (std::size_t r = 0; r < whole && waiting_ > 0; ++r, ++record) {
      const std::uint8_t* user = block.data() + r * record_size;
      if (auto* name = names_.Find(user + UserRecord::kUserNameOffset)) Hit(name->waiting, name->first, record);
      // Most callers have no alias, and an empty alias can only belong to an
      // account with an empty name.
      const std::uint8_t* alias = user + UserRecord::kUserAliasOffset;
      if (alias[0] != 0 || want_empty_alias) {
        if (auto* entry = aliases_.Find(UserAliasKey(user).data())) Hit(entry->waiting, entry->first, record);
      }
    }
    if (whole < per_block) break;
    position += static_cast<std::int64_t>(block.size());
  }
  // Whatever was waiting has now been looked for, found or not.
  for (auto& entry : names_.entries) entry.waiting = false;
  for (auto& entry : aliases_.entries) entry.waiting = false;
  waiting_ = 0;
}

std::optional<std::int64_t> HolderIndex::Find(const BankRecord& account) const {
  std::optional<std::int64_t> found;
  const auto* name = names_.Find(AccountNameKey(account));
  if (name != nullptr && name->first >= 0) found = name->first;
  if (const auto key = AccountAliasKey(account)) {
    const auto* alias = aliases_.Find(key->data());
    if (alias != nullptr && alias->first >= 0 && (!found || alias->first < *found)) found = alias->first;
  }
  return found;
}

}  // namespace horasafe::zivara
