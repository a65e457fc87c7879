#include "files/bank_journal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_handle.hpp"
#include "platform/unique_fd.hpp"
#include "util/little_endian.hpp"

namespace horasafe {

namespace {

constexpr std::string_view kMagic = "HSJRNL01";
constexpr std::size_t kHeadSize = 28;
constexpr std::size_t kSumSize = 8;
// Nothing longer is ever written: a path, or the bytes a record begins with.
constexpr std::size_t kMaxText = 4096;

std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

class Writer {
 public:
  void U8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U16(std::uint16_t v) { Put(v, 2); }
  void U32(std::uint32_t v) { Put(v, 4); }
  void U64(std::uint64_t v) { Put(v, 8); }
  void Bytes(std::string_view bytes) { out_.append(bytes); }
  void Record(const BankRecord& record) { out_.append(reinterpret_cast<const char*>(record.data()), kBankRecordSize); }
  void Text(std::string_view text) {
    U16(static_cast<std::uint16_t>(text.size()));
    Bytes(text);
  }
  std::string& bytes() { return out_; }

 private:
  void Put(std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  std::string out_;
};

// Reads the journal's fields in order; once a field runs past the end,
// every later read fails too.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : in_(bytes) {}
  bool ok() const { return ok_; }
  bool AtEnd() const { return at_ == in_.size(); }
  std::uint64_t Uint(std::size_t width) {
    if (!Have(width)) return 0;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i)
      v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(in_[at_ + i])) << (8 * i);
    at_ += width;
    return v;
  }
  std::string Bytes(std::size_t count) {
    if (!Have(count)) return {};
    std::string bytes(in_.substr(at_, count));
    at_ += count;
    return bytes;
  }
  std::string Text() {
    const std::size_t size = static_cast<std::size_t>(Uint(2));
    if (size > kMaxText) ok_ = false;
    return Bytes(size);
  }
  BankRecord Record() {
    const std::string bytes = Bytes(kBankRecordSize);
    if (!ok_) return BankRecord();
    return BankRecord(reinterpret_cast<const std::uint8_t*>(bytes.data()));
  }

 private:
  bool Have(std::size_t count) {
    if (!ok_ || in_.size() - at_ < count) ok_ = false;
    return ok_;
  }
  std::string_view in_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

std::string EncodeJournal(const Journal& journal) {
  Writer w;
  w.Bytes(kMagic);
  w.U64(journal.device);
  w.U64(journal.inode);
  w.U32(static_cast<std::uint32_t>(journal.entries.size()));
  for (const JournalEntry& entry : journal.entries) {
    w.U32(static_cast<std::uint32_t>(entry.record));
    w.Record(entry.before);
    w.Record(entry.after);
    w.U8(entry.check ? 1 : 0);
    if (!entry.check) continue;
    const JournalCheck& check = *entry.check;
    w.Text(check.path);
    w.U64(static_cast<std::uint64_t>(check.record_at));
    w.Text(check.record_key);
    w.U64(static_cast<std::uint64_t>(check.value_at));
    w.U16(check.written);
  }
  const std::uint64_t sum = Fnv1a(w.bytes());
  w.U64(sum);
  return std::move(w.bytes());
}

std::optional<Journal> DecodeJournal(std::string_view bytes) {
  if (bytes.size() < kHeadSize + kSumSize) return std::nullopt;
  const std::string_view body = bytes.substr(0, bytes.size() - kSumSize);
  Reader sum(bytes.substr(body.size()));
  if (bytes.substr(0, kMagic.size()) != kMagic || sum.Uint(kSumSize) != Fnv1a(body)) return std::nullopt;

  Reader r(body.substr(kMagic.size()));
  Journal journal;
  journal.device = r.Uint(8);
  journal.inode = r.Uint(8);
  const std::uint64_t count = r.Uint(4);
  for (std::uint64_t k = 0; k < count && r.ok(); ++k) {
    JournalEntry entry;
    entry.record = static_cast<std::int32_t>(r.Uint(4));
    entry.before = r.Record();
    entry.after = r.Record();
    if (r.Uint(1) == 1) {
      JournalCheck check;
      check.path = r.Text();
      check.record_at = static_cast<std::int64_t>(r.Uint(8));
      check.record_key = r.Text();
      check.value_at = static_cast<std::int64_t>(r.Uint(8));
      check.written = static_cast<std::uint16_t>(r.Uint(2));
      entry.check = std::move(check);
    }
    if (entry.record < 1) return std::nullopt;  // the header record is never covered
    journal.entries.push_back(std::move(entry));
  }
  if (!r.ok() || !r.AtEnd()) return std::nullopt;
  return journal;
}

CheckResult RunCheck(const JournalCheck& check, int& error) {
  error = 0;
  const UniqueFd fd(::open(check.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    error = errno;
    // A file that is gone holds no write of the step.
    return error == ENOENT ? CheckResult::NotDone : CheckResult::Unreadable;
  }
  std::string key(check.record_key.size(), '\0');
  const long got = ReadAtPosition(fd.get(), reinterpret_cast<std::uint8_t*>(key.data()), key.size(), check.record_at);
  std::uint8_t value[2] = {0, 0};
  const long got_value = got < 0 ? -1 : ReadAtPosition(fd.get(), value, sizeof value, check.value_at);
  if (got < 0 || got_value < 0) {
    error = errno;
    return CheckResult::Unreadable;
  }
  if (static_cast<std::size_t>(got) != key.size() || key != check.record_key || got_value != 2) {
    return CheckResult::NotDone;
  }
  return ReadU16(value) == check.written ? CheckResult::Done : CheckResult::NotDone;
}

std::string JournalPathFor(const std::string& bank_path) {
  const std::size_t slash = bank_path.rfind('/');
  const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = bank_path.rfind('.');
  const std::size_t stem_end = dot == std::string::npos || dot < name_at || dot == name_at ? bank_path.size() : dot;
  return bank_path.substr(0, stem_end) + ".Jnl";
}

}  // namespace horasafe
