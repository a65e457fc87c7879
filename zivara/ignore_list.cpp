/*
 * Loads the lines into a sorted set at the first test, then looks up each beginning of the
 * account's name in it, so the number of lookups depends on the name's width and not on the list's
 * length.
 */
#include "zivara/ignore_list.hpp"

#include <stdexcept>

#include "platform/sysop_report.hpp"
#include "platform/text_file.hpp"
#include "util/text.hpp"

namespace horasafe::zivara {

void IgnoreList::Load() {
  // Set before the open, so a list that fails to open is reported once and not tried again.
  loaded_ = true;
  SysResult<TextFileReader> reader = TextFileReader::Open(file_);
  if (!reader) {
    EndIfAmbiguous(file_, reader.error().error);
    if (open_failed_) open_failed_(reader.error().error);
    return;
  }
  readable_ = true;
  // The first line is read even from an empty file, and is then empty.
  std::optional<std::string> line = reader->ReadLine();
  if (!line) line = std::string();
  do {
    const std::size_t start = line->find_first_not_of(' ');
    const std::string compared = UpperCase(start == std::string::npos ? std::string() : line->substr(start));
    if (compared.size() <= kNameWidth) lines_.insert(compared);
  } while ((line = reader->ReadLine()));
  // The loop also ends on a failed read, which must not pass for the end of the list.
  if (reader->ReadError() != 0) {
    read_failed_(reader->ReadError());
    throw std::logic_error("a failed read of the ignore list did not end the run");
  }
}

bool IgnoreList::IsOnIgnoreList(const BankRecord& account) {
  if (!loaded_) Load();
  if (!readable_) return false;
  const std::uint8_t* name = account.data() + BankRecord::kNameOffset;
  const std::string key = UpperCase(std::string(name, name + kNameWidth));
  // Starts at length 0, which finds an empty line.
  for (std::size_t length = 0; length <= key.size(); ++length) {
    if (lines_.find(std::string_view(key).substr(0, length)) != lines_.end()) return true;
  }
  return false;
}

}  // namespace horasafe::zivara
