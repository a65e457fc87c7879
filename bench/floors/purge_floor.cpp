// The least work of a crash-safe rewrite that drops the old accounts,
// started as the purge run is (`HoraSafe /D30` in the folder of the bank
// data file):
//   purge_floor /D<days> --keep=<file>
// It does not look at the dates: the keep file has one bit for each record
// of Horasafe.Dat (record 0 first, the lowest bit of each byte first), set
// for the records to keep.
//
// It reads Horasafe.Dat once in large blocks, writes the records to keep to
// a new temporary file beside it in large blocks, flushes that to disk,
// renames it over Horasafe.Dat and flushes the folder. Nothing is shown.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/floors/floor_files.hpp"
#include "files/bank_record.hpp"

namespace {

namespace floors = horasafe::bench::floors;
using floors::FloorFailure;
using horasafe::kBankRecordSize;
using horasafe::UniqueFd;

constexpr std::size_t kBlockBytes = 1 << 20;  // a whole number of records
constexpr const char* kBankFile = "Horasafe.Dat";
constexpr const char* kTempFile = "Bankfile.Tmp.floor";

int FloorMain(int argc, char** argv) {
  const std::string keep_path = floors::ArgumentValue(argc, argv, "--keep");
  if (keep_path.empty()) throw FloorFailure("usage: purge_floor /D<days> --keep=<file>");
  std::vector<std::uint8_t> keep;
  {
    const UniqueFd fd = floors::OpenOrFail(keep_path, O_RDONLY);
    keep = floors::ReadWholeFile(fd.get(), kBlockBytes, keep_path);
  }
  const auto kept = [&keep](std::size_t record) {
    return record / 8 < keep.size() && (keep[record / 8] >> (record % 8) & 1) != 0;
  };

  const UniqueFd in = floors::OpenOrFail(kBankFile, O_RDONLY);
  UniqueFd out = floors::OpenOrFail(kTempFile, O_WRONLY | O_CREAT | O_EXCL);
  std::vector<std::uint8_t> block(kBlockBytes);
  std::vector<std::uint8_t> pending;
  pending.reserve(kBlockBytes);
  std::int64_t read_at = 0;
  std::int64_t written = 0;
  std::size_t record = 0;
  for (;;) {
    const ssize_t n = ::pread(in.get(), block.data(), block.size(), read_at);
    if (n < 0) floors::Fail(std::string("cannot read ") + kBankFile);
    read_at += n;
    for (std::size_t at = 0; at + kBankRecordSize <= static_cast<std::size_t>(n); at += kBankRecordSize, ++record) {
      if (kept(record)) pending.insert(pending.end(), &block[at], &block[at] + kBankRecordSize);
    }
    if (pending.size() >= kBlockBytes || static_cast<std::size_t>(n) < block.size()) {
      floors::WriteAllAt(out.get(), pending.data(), pending.size(), written, kTempFile);
      written += static_cast<std::int64_t>(pending.size());
      pending.clear();
    }
    if (static_cast<std::size_t>(n) < block.size()) break;
  }
  if (::fdatasync(out.get()) != 0) floors::Fail(std::string("cannot flush ") + kTempFile);
  if (!out.Close()) floors::Fail(std::string("cannot close ") + kTempFile);
  if (std::rename(kTempFile, kBankFile) != 0) floors::Fail(std::string("cannot rename ") + kTempFile);
  floors::FlushFolderOf(kBankFile);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return floors::RunFloor("purge_floor", FloorMain, argc, argv); }
