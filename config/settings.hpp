// Every tunable value of the door and the privilege-level table, filled by
// the built-in defaults, then the configuration file, then the command line.
// Once start-up has decided them they are only read: what changes in the
// course of a run (the minutes left to the event, the log, the port in use,
// the screens' colours) is the run's own state.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace horasafe {

inline constexpr int kLevelCount = 14;
inline constexpr const char* kVersionText = "v2.14";
inline constexpr const char* kBannerText = "HoraSafe v2.14";

struct Settings {
  std::string Colour1 = "\x1b[0;0;37;40m";
  std::string Colour2 = "\x1b[5;1;35;40m";
  std::string Colour3 = "\x1b[0;1;35;40m";
  std::string Colour4 = "\x1b[0;0;36;40m";
  std::string Colour5 = "\x1b[0;1;32;40m";
  std::string Colour6 = "\x1b[0;1;33;40m";
  std::string Colour7 = "\x1b[0;1;37;40m";
  std::int16_t Inactivity = 60;
  bool TransferOk = false;
  std::string Beep = "\x07";
  std::uint8_t MaxTransfer = 60;
  std::int16_t MinSearch = 1;
  bool LogEnabled = false;
  std::string LogFile = "nul";
  bool AliasName = false;
  bool Version201 = false;
  bool RemoveHiddenStatus = false;
  std::string HelpFile;
  bool StartTimeFileEnabled = false;
  std::string StartTimeFile;
  std::string BankFile = "Horasafe.Dat";
  std::string UserFile = "Lastuser.Bbs";
  double Interest = 0.0;
  std::int16_t DaysOfInterest = 0;
  std::int16_t NewAccount = 0;
  std::int16_t Port = 1;
  bool DepositOnly = false;
  std::string DepositOnlyStart;
  std::string DepositOnlyEnd;
  std::int16_t EventMinutes = 1440;
  std::string EventTime;
  std::string ConfigFile = "Horasafe.Cfg";
  std::string ManagerName = "No-Name Sysops from Hell";
  // The names of the configuration's MANAGER lines, in capitals, in order.
  std::vector<std::string> ManagerNames;
  bool ConfigMissing = false;
  int ConfigOpenError = 0;  // with ConfigMissing: why the file could not be opened (an error number)

  bool operator==(const Settings&) const = default;

  // The seven colour texts, Colour1 first, as the configuration file sets them.
  std::array<std::string*, 7> Colours() {
    return {&Colour1, &Colour2, &Colour3, &Colour4, &Colour5, &Colour6, &Colour7};
  }
};

// Three parallel tables indexed by the host's privilege value + 2.
struct LevelTable {
  std::array<std::string, kLevelCount> LevelNames = {"TWIT",      "NULL",   "DISGRACE", "LIMITED", "NORMAL",
                                                     "WORTHY",    "PRIVIL", "FAVORED",  "EXTRA",   "CLERK",
                                                     "ASSTSYSOP", "NULL",   "SYSOP",    "HIDDEN"};
  std::array<std::int16_t, kLevelCount> DailyLimit{};
  std::array<std::int16_t, kLevelCount> AccountLimit{};

  bool operator==(const LevelTable&) const = default;

  // The table index of a privilege value, or -1 outside -2 to 11.
  static int IndexOf(int privilege) {
    const int index = privilege + 2;
    return (index >= 0 && index < kLevelCount) ? index : -1;
  }
  // The limits of a privilege value; 0 (no limit) outside -2 to 11.
  std::int16_t AccountLimitOf(int privilege) const { return LimitOf(AccountLimit, privilege); }
  std::int16_t DailyLimitOf(int privilege) const { return LimitOf(DailyLimit, privilege); }

 private:
  static std::int16_t LimitOf(const std::array<std::int16_t, kLevelCount>& limits, int privilege) {
    const int index = IndexOf(privilege);
    return index >= 0 ? limits[static_cast<std::size_t>(index)] : std::int16_t{0};
  }
};

}  // namespace horasafe
