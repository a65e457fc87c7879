// The ignore list: a text file of names whose withdrawals are not subtracted
// from the caller's time online today.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "files/bank_record.hpp"

namespace horasafe::zivara {

// The list is read once, at the first withdrawal that is tested, and every
// test then gives what reading the file afresh would give.
class IgnoreList {
 public:
  // `read_failed` takes the error number of a read that failed while the
  // list was loaded, and ends the run: a list cut short would count its
  // last names as not on it. `open_failed`, when given, takes the error
  // number of a list that cannot be opened, once: the run goes on with no
  // one on the list.
  IgnoreList(std::string file, std::function<void(int error)> read_failed,
             std::function<void(int error)> open_failed = {})
      : file_(std::move(file)), read_failed_(std::move(read_failed)), open_failed_(std::move(open_failed)) {}

  // True when a line of the list is the beginning of the account's name,
  // letter case aside: the key is the whole 36-byte Name field, NUL bytes
  // included, upper-cased; each line loses its leading blanks and is
  // upper-cased. An empty or blank line names everyone, and an empty file
  // reads as one empty line; a file that cannot be opened names no one.
  bool IsOnIgnoreList(const BankRecord& account);

 private:
  void Load();

  std::string file_;
  std::function<void(int error)> read_failed_;
  std::function<void(int error)> open_failed_;
  bool loaded_ = false;
  bool readable_ = false;
  // The lines as they are compared; a line longer than the key can never
  // match and is not kept.
  std::set<std::string, std::less<>> lines_;
};

}  // namespace horasafe::zivara
