#include "files/bank_journal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_handle.hpp"
#include "platform/plain_file.hpp"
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

// Appends the journal's fields, little-endian.
class Writer {
 public:
  void U8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U16(std::uint16_t v) {
    Field<2>([v](std::uint8_t* p) { WriteU16(p, v); });
  }
  void U32(std::uint32_t v) {
    Field<4>([v](std::uint8_t* p) { WriteU32(p, v); });
  }
  void U64(std::uint64_t v) {
    Field<8>([v](std::uint8_t* p) { WriteU64(p, v); });
  }
  void Bytes(std::string_view bytes) { out_.append(bytes); }
  void Record(const BankRecord& record) { out_.append(reinterpret_cast<const char*>(record.data()), kBankRecordSize); }
  void Text(std::string_view text) {
    U16(static_cast<std::uint16_t>(text.size()));
    Bytes(text);
  }
  std::string& bytes() { return out_; }

 private:
  template <std::size_t Width, typename Put>
  void Field(Put put) {
    std::uint8_t field[Width];
    put(field);
    out_.append(reinterpret_cast<const char*>(field), Width);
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
  std::uint8_t U8() {
    const std::uint8_t* p = Take(1);
    return p == nullptr ? 0 : p[0];
  }
  std::uint16_t U16() {
    const std::uint8_t* p = Take(2);
    return p == nullptr ? 0 : ReadU16(p);
  }
  std::uint32_t U32() {
    const std::uint8_t* p = Take(4);
    return p == nullptr ? 0 : ReadU32(p);
  }
  std::uint64_t U64() {
    const std::uint8_t* p = Take(8);
    return p == nullptr ? 0 : ReadU64(p);
  }
  std::string Bytes(std::size_t count) {
    const std::uint8_t* p = Take(count);
    return p == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(p), count);
  }
  std::string Text() {
    const std::size_t size = U16();
    if (size > kMaxText) ok_ = false;
    return Bytes(size);
  }
  BankRecord Record() {
    const std::uint8_t* p = Take(kBankRecordSize);
    return p == nullptr ? BankRecord() : BankRecord(p);
  }

 private:
  // The next `count` bytes, or nothing when fewer are left.
  const std::uint8_t* Take(std::size_t count) {
    if (!ok_ || in_.size() - at_ < count) {
      ok_ = false;
      return nullptr;
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(in_.data() + at_);
    at_ += count;
    return p;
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
  if (bytes.substr(0, kMagic.size()) != kMagic || sum.U64() != Fnv1a(body)) return std::nullopt;

  Reader r(body.substr(kMagic.size()));
  Journal journal;
  journal.device = r.U64();
  journal.inode = r.U64();
  const std::uint32_t count = r.U32();
  for (std::uint32_t k = 0; k < count && r.ok(); ++k) {
    JournalEntry entry;
    entry.record = static_cast<std::int32_t>(r.U32());
    entry.before = r.Record();
    entry.after = r.Record();
    if (r.U8() == 1) {
      JournalCheck check;
      check.path = r.Text();
      check.record_at = static_cast<std::int64_t>(r.U64());
      check.record_key = r.Text();
      check.value_at = static_cast<std::int64_t>(r.U64());
      check.written = r.U16();
      entry.check = std::move(check);
    }
    journal.entries.push_back(std::move(entry));
  }
  if (!r.ok() || !r.AtEnd()) return std::nullopt;
  return journal;
}

CheckResult RunCheck(const JournalCheck& check, int& error) {
  error = 0;
  // Opened as every file the programs read is: a pipe, a folder or a device
  // under the name is refused at once, and the open never waits.
  SysResult<UniqueFd> opened = OpenPlainFile(check.path, O_RDONLY);
  if (!opened) {
    error = opened.error().error;
    // A file that is gone holds no write of the step.
    return error == ENOENT ? CheckResult::NotDone : CheckResult::Unreadable;
  }
  const UniqueFd fd = std::move(*opened);
  std::string key(check.record_key.size(), '\0');
  const SysResult<std::size_t> got =
      ReadAtPosition(fd.get(), reinterpret_cast<std::uint8_t*>(key.data()), key.size(), check.record_at);
  std::uint8_t value[2] = {0, 0};
  const SysResult<std::size_t> got_value =
      got ? ReadAtPosition(fd.get(), value, sizeof value, check.value_at) : got.error();
  if (!got_value) {
    error = got_value.error().error;
    return CheckResult::Unreadable;
  }
  if (*got != key.size() || key != check.record_key || *got_value != 2) return CheckResult::NotDone;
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
