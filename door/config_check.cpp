#include "door/config_check.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>

#include "config/config_file.hpp"
#include "config/defaults.hpp"
#include "config/line_witness.hpp"
#include "platform/dos_name.hpp"
#include "platform/file_handle.hpp"
#include "platform/plain_file.hpp"
#include "platform/sysop_report.hpp"
#include "util/text.hpp"

namespace horasafe {

namespace {

// The check's own lines stand in for the reader's screen report of a file
// that cannot be opened.
class SilentConsole : public Console {
 public:
  void Write(std::string_view) override {}
  bool KeyWaiting() override { return false; }
  unsigned char ReadKey() override { return 0; }
};

struct NamedFile {
  int line = 0;  // 0: the built-in name
  std::string name;
};

// What the reader told, in the order it told it.
class Findings : public ConfigObserver {
 public:
  void Report(const ConfigLineReport& report) override { reports.push_back(report); }
  void FileNamed(int line, ConfigFileRole role, const std::string& name) override { files[role] = {line, name}; }

  std::vector<ConfigLineReport> reports;
  std::map<ConfigFileRole, NamedFile> files;
};

// What a look at a file found; nothing when the door can use it.
struct FileLook {
  bool note = false;
  std::string text;
};

struct RoleTexts {
  const char* what;     // "bank data file"
  const char* failure;  // what the door does when it cannot open it
  const char* missing;  // a note for a file that may be missing now, or nullptr
  int open_flags;       // how the door opens it
};

RoleTexts TextsOf(ConfigFileRole role) {
  switch (role) {
    case ConfigFileRole::Bank:
      return {"bank data file", "the door cannot keep the accounts", "does not exist yet: the door creates it", O_RDWR};
    case ConfigFileRole::User:
      return {"last-user file", "the door cannot read the caller's record and ends",
              "does not exist now: the host writes it before it starts the door", O_RDWR};
    case ConfigFileRole::Log:
      return {"log file", "the door cannot write its log", "does not exist yet: the door creates it",
              O_WRONLY | O_APPEND};
    case ConfigFileRole::Help: return {"help file", "the door offers no help", nullptr, O_RDONLY};
    case ConfigFileRole::StartTime:
      return {"start-time file", "the door takes no start time from it",
              "does not exist now: the door shows its NOTE line and takes no start time from it", O_RDONLY};
  }
  return {"file", "", nullptr, O_RDONLY};
}

// A resolved name as the report shows it: from the root.
std::string Shown(const std::string& path) {
  std::error_code error;
  const std::filesystem::path whole = std::filesystem::absolute(path, error);
  return Printable(error ? path : whole.lexically_normal().string());
}

// Why a file that is not there cannot be made in its folder; nothing when
// it can.
std::optional<std::string> FolderProblem(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  const std::string place = folder.empty() ? std::string(".") : folder.string();
  struct stat st {};
  if (::stat(place.c_str(), &st) != 0) return "its folder " + Shown(place) + " cannot be found: " + ErrorText(errno);
  if (!S_ISDIR(st.st_mode)) return Shown(place) + " is not a folder";
  if (::access(place.c_str(), W_OK | X_OK) != 0) {
    return "it cannot be made in " + Shown(place) + ": " + ErrorText(errno);
  }
  return std::nullopt;
}

std::optional<FileLook> LookAtFile(ConfigFileRole role, const std::string& name) {
  const RoleTexts texts = TextsOf(role);
  const SysResult<std::string> resolved = ResolveDosName(name);
  if (!resolved) {
    // Two files stand for the name, letter case aside: the door picks none.
    return FileLook{false, std::string(texts.what) + " " + Quoted(name) + ": " +
                               OpenFailureReason(name, resolved.error().error) + ": the door ends at once"};
  }
  const std::string& path = *resolved;
  const std::string named = std::string(texts.what) + " " + Quoted(name) + " (" + Shown(path) + ")";
  const SysResult<UniqueFd> fd = OpenPlainFile(path, texts.open_flags | O_NONBLOCK);
  if (fd) return std::nullopt;
  const int error = fd.error().error;
  struct stat st {};
  const bool dangling = error == ENOENT && ::lstat(path.c_str(), &st) == 0;
  if (error == ENOENT && !dangling && texts.missing != nullptr) {
    if (const auto folder = FolderProblem(path)) {
      return FileLook{false, named + " does not exist, and " + *folder + ": " + texts.failure};
    }
    return FileLook{true, named + " " + texts.missing};
  }
  const std::string why = dangling ? "is a symbolic link that cannot be followed" : OpenFailureText(error);
  return FileLook{false, named + " cannot be opened: " + why + ": " + texts.failure};
}

// The files the door would open with these settings, with the line that
// named each (0 for a built-in name).
std::vector<std::pair<ConfigFileRole, NamedFile>> FilesToLookAt(const Settings& settings, const Findings& findings) {
  const auto named = [&findings](ConfigFileRole role, const std::string& name) {
    const auto told = findings.files.find(role);
    return std::make_pair(role, NamedFile{told == findings.files.end() ? 0 : told->second.line, name});
  };
  std::vector<std::pair<ConfigFileRole, NamedFile>> files = {named(ConfigFileRole::Bank, settings.BankFile),
                                                             named(ConfigFileRole::User, settings.UserFile)};
  if (settings.LogEnabled) files.push_back(named(ConfigFileRole::Log, settings.LogFile));
  // The reader empties the help file's name when it cannot open it: the
  // name the line gave is the one to look at.
  if (const auto help = findings.files.find(ConfigFileRole::Help); help != findings.files.end()) {
    files.emplace_back(ConfigFileRole::Help, help->second);
  }
  // The door looks at a start-time file only with a name longer than six
  // characters, and never for a host of version 2.01.
  if (settings.StartTimeFileEnabled && !settings.Version201 && settings.StartTimeFile.size() > 6) {
    files.push_back(named(ConfigFileRole::StartTime, settings.StartTimeFile));
  }
  return files;
}

class CheckReport {
 public:
  CheckReport(const std::string& config_name, Console& out) : name_(Printable(config_name)), out_(out) {}

  void Tell(int line, bool note, const std::string& text) {
    (note ? notes_ : problems_) += 1;
    std::string shown = name_ + ":";
    if (line > 0) shown += Decimal(line) + ":";
    out_.Write(shown + " " + (note ? "note: " : "") + text + "\n");
  }
  // The last line; the exit code.
  int Verdict() {
    std::string verdict = problems_ == 0 ? std::string("clean") : Counted(problems_, "problem");
    if (notes_ > 0) verdict += ", " + Counted(notes_, "note");
    out_.Write(name_ + ": " + verdict + "\n");
    return problems_ == 0 ? 0 : 1;
  }

 private:
  static std::string Counted(int n, const std::string& what) { return Decimal(n) + " " + what + (n == 1 ? "" : "s"); }

  std::string name_;
  Console& out_;
  int problems_ = 0;
  int notes_ = 0;
};

}  // namespace

bool CheckRequested(const std::vector<std::string>& args) { return !args.empty() && args[0] == "--check"; }

int CheckConfiguration(const std::vector<std::string>& args, const Clock& clock, Console& out) {
  Settings settings;
  LevelTable levels;
  TakeConfigFileOption(args, settings);
  CheckReport report(settings.ConfigFile, out);
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i].size() < 2 || UpperCase(args[i].substr(1, 1)) != "C") {
      report.Tell(0, false, "option " + Quoted(args[i]) + " is not taken with --check: only /C<file> is");
    }
  }
  Findings findings;
  SilentConsole silent;
  ReadConfig(settings, levels, clock, silent, &findings);
  if (settings.ConfigMissing) {
    const SysResult<std::string> config_path = ResolveDosName(settings.ConfigFile);
    report.Tell(0, false,
                "cannot be opened: " + OpenFailureText(settings.ConfigOpenError) + " (" +
                    Shown(config_path ? *config_path : settings.ConfigFile) +
                    (ConfigStandsUnreadable(settings) ? "): the door ends there with exit code 1"
                                                      : "): the door runs on its built-in values"));
  }
  for (const ConfigLineReport& line : findings.reports) report.Tell(line.line, line.note, line.text);
  if (settings.Version201 && settings.StartTimeFileEnabled) {
    report.Tell(findings.files[ConfigFileRole::StartTime].line, true,
                "with VERSION 2.01 the door takes no start time from START_TIME_FILE");
  }
  for (const auto& [role, file] : FilesToLookAt(settings, findings)) {
    if (file.name.empty()) continue;  // the line's missing name is told already
    if (const auto look = LookAtFile(role, file.name)) report.Tell(file.line, look->note, look->text);
  }
  return report.Verdict();
}

}  // namespace horasafe
