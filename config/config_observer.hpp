// What the configuration reader did with each line of the file, told to
// whoever wants to know: the sysop's check of a configuration. The door
// itself reads with no one listening, and the reading is the same.
#pragma once

#include <string>

namespace horasafe {

// What a report says about a line.
enum class ConfigFinding {
  UnknownKeyword,   // no keyword matches: the line does nothing
  NotAComment,      // a "%" that does not stand in column 1
  BadNumber,        // a number, rate, time or colour the door cannot take as written
  NumberCut,        // a number that does not fit the setting it goes into
  TextCut,          // a text longer than the setting keeps, or a line longer than the reader takes
  CrossesMidnight,  // a deposit-only window whose end is not after its start
  GivenTwice,       // a level or a setting given again: the later line wins
  ArgumentMissing,  // a keyword without the argument it needs
  ExtraWords,       // words after the arguments, which the door ignores
  Tab,              // a tab, which is no word separator
  ReadAs,           // a keyword read as a shorter one it begins with, or a line that sets less than it seems
};

// The files the configuration names, for a look at whether they can be used.
enum class ConfigFileRole { Bank, User, Log, Help, StartTime };

struct ConfigLineReport {
  int line = 0;  // 1 for the file's first line
  ConfigFinding finding = ConfigFinding::UnknownKeyword;
  bool note = false;  // true: the door does what the sysop most likely meant, told for the record
  std::string text;   // what is wrong and what the door does about it
};

class ConfigObserver {
 public:
  virtual ~ConfigObserver() = default;
  virtual void Report(const ConfigLineReport& report) = 0;
  // A line that names a file, with the name as the door takes it.
  virtual void FileNamed(int line, ConfigFileRole role, const std::string& name) = 0;
};

}  // namespace horasafe
