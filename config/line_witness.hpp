// The configuration reader's account of each line, for the observer that
// asked for it; with none, every call does nothing, so the door reads its
// file exactly as it would without it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "config/config_observer.hpp"

namespace horasafe {

class LineWitness {
 public:
  explicit LineWitness(ConfigObserver* observer) : observer_(observer) {}

  bool Listening() const { return observer_ != nullptr; }
  void StartLine(int number) { line_ = number; }
  int Line() const { return line_; }

  // Something the door reads otherwise than it looks, or ignores.
  void Problem(ConfigFinding finding, const std::string& text);
  // Something the door most likely reads as meant, told for the record.
  void Note(ConfigFinding finding, const std::string& text);
  void FileNamed(ConfigFileRole role, const std::string& name);
  // This line sets the setting or level named: told when an earlier line
  // set it already, since the later line wins.
  void Sets(const std::string& what);

 private:
  void Tell(ConfigFinding finding, bool note, const std::string& text);

  ConfigObserver* observer_;
  int line_ = 0;
  std::map<std::string, int> set_on_line_;
};

// A text from the file as a report shows it, between ` and ': a tab as
// <TAB>, any other control character as ?.
std::string Quoted(std::string_view text);

// The keyword of the file most like an unknown one (TRANSFER_OK gives
// TRANSFER-OK, NEWACOUNT gives NEWACCOUNT); none when nothing is close.
std::optional<std::string> NearestKeyword(std::string_view keyword);

}  // namespace horasafe
