#include "manager/sort.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "util/date_arith.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

// The temporary file of the rewrite: this name and six random characters.
constexpr std::string_view kTempName = "HoraSafe.Tmp";
constexpr std::int64_t kSecondsPerDay = 86400;

// The first characters of a name, at most N, compared as byte strings: byte
// by byte by code (0 to 255), a shorter text that begins a longer one first.
template <std::size_t N>
class NameKey {
 public:
  NameKey() = default;
  explicit NameKey(std::string_view text) : size_(static_cast<std::uint8_t>(text.size() < N ? text.size() : N)) {
    for (std::size_t i = 0; i < size_; ++i) chars_[i] = text[i];
  }
  // string_view compares its characters as unsigned char.
  std::string_view view() const { return {chars_.data(), size_}; }

 private:
  std::array<char, N> chars_{};
  std::uint8_t size_ = 0;
};

// One entry of the sort index: the account's record number in the file as
// it stands, and the keys its sort needs (the others stay empty).
struct Entry {
  std::int32_t number = 0;
  NameKey<5> surname;
  NameKey<2> first_name;
  std::int64_t date = 0;  // day number of the last visit x 86400 + its seconds
  std::int16_t balance = 0;
};

// The name with its first character upper-cased; the first-name key is its
// first two characters. The surname is what follows the last blank (the
// whole name without a blank, nothing after a blank at the end), its first
// character upper-cased too; the surname key is its first five characters.
// No other character changes case.
void PutNameKeys(const BankRecord& account, Entry& entry, bool first_name_too) {
  std::string name = account.Name();
  if (!name.empty()) name[0] = UpperCase(name.substr(0, 1))[0];
  if (first_name_too) entry.first_name = NameKey<2>(name);
  const std::size_t blank = name.rfind(' ');
  std::string surname = blank == std::string::npos ? name : name.substr(blank + 1);
  if (!surname.empty()) surname[0] = UpperCase(surname.substr(0, 1))[0];
  entry.surname = NameKey<5>(surname);
}

// An unreadable date has day number -1 and so comes before every real one.
std::int64_t DateKey(const BankRecord& account) {
  const std::string visit = account.LastVisit();
  return DateTextToDay(visit) * kSecondsPerDay + TimeTextToSeconds(visit);
}

// Entry k is account k, for the accounts 1 to the last whole record, read
// in large blocks. The records themselves are let go once their keys are in.
std::vector<Entry> BuildIndex(BankFile& bank, SortKey key) {
  std::vector<Entry> index;
  if (bank.RecordCount() < 2) return index;
  const std::vector<BankRecord> accounts = bank.ReadRecordsFrom(1);
  index.resize(accounts.size());
  for (std::size_t k = 0; k < accounts.size(); ++k) {
    Entry& entry = index[k];
    entry.number = static_cast<std::int32_t>(k + 1);
    switch (key) {
      case SortKey::Name: PutNameKeys(accounts[k], entry, true); break;
      case SortKey::Date: entry.date = DateKey(accounts[k]); break;
      case SortKey::Amount:
        entry.balance = accounts[k].Balance();
        PutNameKeys(accounts[k], entry, false);
        break;
    }
  }
  return index;
}

// The order of one key: whether x must come before y, and whether the two
// keys are equal. In the normal order names and dates go upward and the
// balance downward (the largest first); reversed, every comparison turns.
// Entries with equal keys never come before each other.
class Order {
 public:
  enum class Field { Surname, FirstName, Date, Balance };
  Order(Field field, bool normal_order) : field_(field), normal_(normal_order) {}

  bool Before(const Entry& x, const Entry& y) const { return normal_ ? Below(x, y) : Below(y, x); }
  bool Equal(const Entry& x, const Entry& y) const { return !Below(x, y) && !Below(y, x); }

 private:
  // x before y in the normal order.
  bool Below(const Entry& x, const Entry& y) const {
    switch (field_) {
      case Field::Surname: return x.surname.view() < y.surname.view();
      case Field::FirstName: return x.first_name.view() < y.first_name.view();
      case Field::Date: return x.date < y.date;
      case Field::Balance: return x.balance > y.balance;
    }
    return false;
  }

  Field field_;
  bool normal_;
};

// Heapsort of the range in place, the bottom-up way: the hole an entry
// leaves is moved down to a leaf along the child that comes later in the
// order, and the entry is then moved up from there. It is not stable, and
// the order it leaves equal entries in is part of the sorted file: a sort
// of the same file must give the same bytes, so the steps below stay as
// they are. The range is numbered from 1, as a[1] to a[m].
void Heapsort(std::span<Entry> range, const Order& order) {
  const std::size_t m = range.size();
  if (m < 2) return;
  const auto a = [range](std::size_t k) -> Entry& { return range[k - 1]; };
  const auto before = [&order](const Entry& x, const Entry& y) { return order.Before(x, y); };
  std::size_t l = m / 2 + 1;
  std::size_t r = m;
  for (;;) {
    Entry t;
    if (l > 1) {
      --l;
      t = a(l);
    } else {
      t = a(r);
      a(r) = a(1);
      --r;
      if (r == 1) {
        a(1) = t;
        return;
      }
    }
    // The hole at l goes down to a leaf.
    std::size_t i = l;
    std::size_t j = 2 * l;
    while (j <= r) {
      if (j < r && before(a(j), a(j + 1))) ++j;
      a(i) = a(j);
      i = j;
      j = 2 * j;
    }
    // t goes up from the leaf to its place, no higher than l.
    j = i;
    i = j / 2;
    while (j != l && before(a(i), t)) {
      a(j) = a(i);
      j = i;
      i = j / 2;
    }
    a(j) = t;
  }
}

// Each run of two or more entries with equal primary keys is put in order
// by the secondary key.
void SortRunsOfEqualKeys(std::vector<Entry>& index, const Order& primary, const Order& secondary) {
  const std::size_t n = index.size();
  std::size_t p = 0;
  while (p + 1 < n) {
    if (primary.Equal(index[p], index[p + 1])) {
      const std::size_t start = p;
      while (p + 1 < n && primary.Equal(index[p], index[p + 1])) ++p;
      Heapsort(std::span<Entry>(index).subspan(start, p - start + 1), secondary);
    }
    ++p;
  }
}

void SortIndex(std::vector<Entry>& index, SortKey key, bool normal_order) {
  using Field = Order::Field;
  switch (key) {
    case SortKey::Name: {
      const Order surname(Field::Surname, normal_order);
      Heapsort(index, surname);
      SortRunsOfEqualKeys(index, surname, Order(Field::FirstName, normal_order));
      break;
    }
    case SortKey::Date: Heapsort(index, Order(Field::Date, normal_order)); break;
    case SortKey::Amount: {
      const Order balance(Field::Balance, normal_order);
      Heapsort(index, balance);
      SortRunsOfEqualKeys(index, balance, Order(Field::Surname, normal_order));
      break;
    }
  }
}

}  // namespace

bool SortBankFile(BankFile& bank, SortKey key, bool normal_order, const SortScreen& screen,
                  std::vector<std::int32_t>* new_order) {
  const auto show = [&screen](const std::string& text) {
    if (screen.show) screen.show(text);
  };
  show("\n\n\r" + screen.colour + " Building Sort Index");
  // No other program writes from the reading of the index to the new file
  // in place.
  const BankLock lock = bank.Lock(LockKind::Exclusive);
  std::vector<Entry> index = BuildIndex(bank, key);
  show(", Sorting Indexed Data");
  if (index.size() < 2) {
    bank.Seek(0);
    return false;
  }
  SortIndex(index, key, normal_order);

  show(", Rewriting Data File");
  std::vector<std::int32_t> numbers;
  numbers.reserve(index.size());
  for (const Entry& entry : index) numbers.push_back(entry.number);
  // The header record first, then the accounts in index order; the bank file
  // is the old one or the new one, whole, at every moment, and is open again
  // at record 0 afterwards.
  bank.RewriteThrough(kTempName, numbers);
  if (new_order != nullptr) *new_order = std::move(numbers);
  show(", Finished." + screen.beep + "\r");
  return true;
}

}  // namespace horasafe
