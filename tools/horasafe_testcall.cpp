// horasafe-testcall: a test call of the door after installing it, for a test
// caller on a board of the call's own.
//
//   horasafe-testcall [--board DIR] [--task N] [--name NAME] [--minutes N] [--telnet PORT]
//   horasafe-testcall --help | --version
//
// The board is a scratch folder, removed after the call (its log shown
// first), or DIR, made when it is not there and kept. The call writes only
// in the board's folder, and never through a symbolic link: the caller's
// record in the last-user file the door will read (the configuration's
// USER_FILE, which must name a file in the board, turned into node N's file
// as the door's /TN turns it), and, when the board has no configuration, the
// sample configuration and help text installed with the programs
// (share/horasafe). A last-user file that holds another caller's record, or
// that a door holds for a caller on its node, is not written over. The door
// is the HoraSafe beside this program, or the first on PATH, started with /P1
// (and /TN with --task N); it runs at the console (HORASAFE_COM1=none)
// or, with --telnet, for the first caller who connects to 127.0.0.1 port
// PORT. The exit code is the door's, 128 + the signal that ended it, or 2
// when no call was made.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.hpp"
#include "config/settings.hpp"
#include "door/command_line.hpp"
#include "files/caller_record.hpp"
#include "files/user_record.hpp"
#include "platform/console.hpp"
#include "platform/dos_name.hpp"
#include "platform/sysop_report.hpp"
#include "platform/system_clock.hpp"
#include "platform/unique_fd.hpp"
#include "tools/loopback_host.hpp"
#include "tools/record_fields.hpp"
#include "util/program_exit.hpp"
#include "util/text.hpp"

namespace {

namespace fs = std::filesystem;
using horasafe::ProgramExit;
using horasafe::UniqueFd;

constexpr char kProgram[] = "horasafe-testcall";
constexpr int kMostMinutes = 1440;
constexpr int kMostTask = 255;

constexpr char kUsage[] =
    "Usage: horasafe-testcall [--board DIR] [--task N] [--name NAME] [--minutes N] [--telnet PORT]\n"
    "       horasafe-testcall --help | --version\n"
    "\n"
    "Makes a test call: starts the door HoraSafe for a test caller on a board of\n"
    "its own, at the console or over telnet on the loopback address.\n"
    "\n"
    "  --board DIR    the board's folder, made when it is not there, kept after\n"
    "                 the call (default: a scratch folder, removed after the call)\n"
    "  --task N       call as node N, 0 to 255: the door reads the node's last-user\n"
    "                 file (LASTUSxx.BBS, LASTUSER.BBS for 0) and is started with /TN\n"
    "  --name NAME    the caller's name, at most 35 characters (default \"Test Caller\")\n"
    "  --minutes N    the minutes the caller has left, 0 to 1440 (default 60)\n"
    "  --telnet PORT  wait for the caller on 127.0.0.1 port PORT (0: any free port)\n"
    "                 and make the call over telnet\n"
    "  --help         show this screen\n"
    "  --version      show the version\n";

// Ends the run before the call with exit code 2 and the report.
[[noreturn]] void Refuse(const std::string& report) { throw ProgramExit(2, report); }

// The same for a command line that makes no sense.
[[noreturn]] void BadUsage(const std::string& report) {
  Refuse(report + "\nTry `" + std::string(kProgram) + " --help'.");
}

struct Options {
  std::string board;  // empty: a scratch board
  std::string name = "Test Caller";
  int minutes = 60;
  std::optional<int> task;  // none: the door is started without /T
  std::optional<int> telnet_port;
};

std::optional<int> Number(const std::string& text, int most) {
  const auto n = horasafe::ParseInteger(text);
  if (!n || text.empty() || text.find_first_not_of("0123456789") != std::string::npos || *n > most) return {};
  return static_cast<int>(*n);
}

// A caller's name as the host keeps it: 1 to 35 characters, no control
// characters, not only blanks.
bool PlausibleName(std::string_view name) {
  if (name.empty() || name.size() >= horasafe::kUserNameWidth) return false;
  if (name.find_first_not_of(' ') == std::string_view::npos) return false;
  return horasafe::Printable(name) == name;
}

// The options, or nothing once --help or --version has been answered.
std::optional<Options> Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--help") {
      std::fputs(kUsage, stdout);
      return std::nullopt;
    }
    if (option == "--version") {
      std::printf("%s %s\n", kProgram, horasafe::kVersionText);
      return std::nullopt;
    }
    std::optional<std::string> value;
    if (const auto eq = option.find('='); option.starts_with("--") && eq != std::string::npos) {
      value = option.substr(eq + 1);
      option.resize(eq);
    }
    if (option != "--board" && option != "--task" && option != "--name" && option != "--minutes" &&
        option != "--telnet") {
      BadUsage("unknown argument `" + std::string(argv[i]) + "'");
    }
    if (!value) {
      if (i + 1 >= argc) BadUsage(option + " needs a value");
      value = argv[++i];
    }
    if (option == "--board") {
      if (value->empty()) BadUsage("--board needs a folder");
      options.board = *value;
    } else if (option == "--task") {
      const auto n = Number(*value, kMostTask);
      if (!n) BadUsage("--task `" + *value + "': a node number from 0 to 255");
      options.task = *n;
    } else if (option == "--name") {
      if (!PlausibleName(*value)) {
        BadUsage("--name `" + *value + "': a name is 1 to 35 characters, not only blanks, and no control characters");
      }
      options.name = *value;
    } else if (option == "--minutes") {
      const auto n = Number(*value, kMostMinutes);
      if (!n) BadUsage("--minutes `" + *value + "': a number of minutes from 0 to 1440");
      options.minutes = *n;
    } else {
      const auto n = Number(*value, 65535);
      if (!n) BadUsage("--telnet `" + *value + "': a port from 0 to 65535");
      options.telnet_port = *n;
    }
  }
  return options;
}

bool IsPlainFile(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsExecutableFile(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// This program's own folder, where the installed door is.
fs::path OwnFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}

// The door beside this program, or the first on PATH (folders named by
// absolute paths only: the call runs in the board's folder).
fs::path FindDoor() {
  const fs::path own = OwnFolder();
  if (!own.empty() && IsExecutableFile(own / "HoraSafe")) return own / "HoraSafe";
  const char* path = std::getenv("PATH");
  std::string_view rest = path == nullptr ? "" : path;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const fs::path folder(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
    if (folder.is_absolute() && IsExecutableFile(folder / "HoraSafe")) return folder / "HoraSafe";
  }
  Refuse("no HoraSafe beside " + own.string() + "/" + kProgram + " or on PATH");
}

// The board's folder: DIR, made (one level) when it is not there, or a
// scratch folder; its absolute path.
fs::path MakeBoard(const Options& options) {
  std::string folder = options.board;
  if (folder.empty()) {
    std::error_code ec;
    folder = (fs::temp_directory_path(ec) / "horasafe-testcall.XXXXXX").string();
    if (ec || mkdtemp(folder.data()) == nullptr) {
      Refuse("cannot make a scratch board: " + std::string(std::strerror(errno)));
    }
  } else if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
    Refuse("cannot make the board `" + folder + "': " + std::strerror(errno));
  }
  // The door's file names are compared with the board's own path.
  char* real = realpath(folder.c_str(), nullptr);
  if (real == nullptr) Refuse("no board `" + folder + "': " + std::strerror(errno));
  fs::path board = real;
  std::free(real);
  if (!fs::is_directory(board)) Refuse("the board `" + folder + "' is not a folder");
  return board;
}

// The entry of a DOS name the door looks up in the board's folder (the
// current folder): its name in the folder, or nothing when the name leads
// out of the folder. A name that two files stand for, letter case aside,
// is refused, as the door refuses it.
std::optional<std::string> EntryInBoard(const std::string& dos_name, const fs::path& board) {
  const horasafe::SysResult<std::string> found = horasafe::ResolveDosName(dos_name);
  if (!found) Refuse(horasafe::OpenFailureReport(dos_name, found.error().error));
  const fs::path resolved = *found;
  std::error_code ec;
  const fs::path folder = fs::canonical(resolved.has_parent_path() ? resolved.parent_path() : fs::path("."), ec);
  if (ec || folder != board || !resolved.has_filename()) return std::nullopt;
  return resolved.filename().string();
}

// The entry's status, without following a symbolic link; nothing when it is
// not there.
std::optional<struct stat> EntryStatus(int board_fd, const std::string& entry) {
  struct stat st {};
  if (fstatat(board_fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::nullopt;
    Refuse("cannot look at `" + entry + "' in the board: " + std::strerror(errno));
  }
  return st;
}

// Writes a new file into the board; an entry of that name is left alone.
void WriteNewFile(int board_fd, const std::string& entry, const std::string& bytes) {
  UniqueFd fd(openat(board_fd, entry.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd) {
    if (errno == EEXIST) return;
    Refuse("cannot write `" + entry + "' in the board: " + std::strerror(errno));
  }
  if (write(fd.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || !fd.Close()) {
    Refuse("cannot write `" + entry + "' in the board: " + std::strerror(errno));
  }
}

std::optional<std::string> ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// The installed sample configuration, for a board that has no
// configuration of its own; nothing when the board has one or the samples
// are not there.
std::optional<fs::path> SampleConfiguration(int board_fd, const fs::path& board) {
  const fs::path sample = OwnFolder() / HORASAFE_SAMPLES_FROM_BIN / "HORASAFE.CFG";
  const auto config = EntryInBoard("HORASAFE.CFG", board);
  if (!config || EntryStatus(board_fd, *config) || !IsPlainFile(sample)) return std::nullopt;
  return sample;
}

// Copies the sample configuration into the board, and the help text it
// names when the board has none.
void CopySamples(int board_fd, const fs::path& board, const fs::path& sample_config) {
  const auto config = EntryInBoard("HORASAFE.CFG", board);
  const auto text = ReadWhole(sample_config);
  if (!config || !text) Refuse("cannot read the sample configuration " + sample_config.string());
  WriteNewFile(board_fd, *config, *text);
  const auto help = EntryInBoard("HORASAFE.HLP", board);
  const auto help_text = ReadWhole(sample_config.parent_path() / "HORASAFE.HLP");
  if (help && help_text && !EntryStatus(board_fd, *help)) WriteNewFile(board_fd, *help, *help_text);
}

class NoScreen : public horasafe::Console {
 public:
  void Write(std::string_view) override {}
  bool KeyWaiting() override { return false; }
  unsigned char ReadKey() override { return 0; }
};

// The door's settings from a configuration file, read as the door reads
// them.
horasafe::Settings ConfiguredSettings(const std::string& config_file) {
  horasafe::Settings settings;
  settings.ConfigFile = config_file;
  horasafe::LevelTable levels;
  horasafe::SystemClock clock;
  NoScreen screen;
  horasafe::ReadConfig(settings, levels, clock, screen);
  return settings;
}

// The last-user file, held (as a door holds it for its call) from the checks
// until the caller's record is written; the lock goes before the descriptor.
struct CallerFile {
  std::string entry;  // its name in the board's folder
  horasafe::HeldCallerFile held;
};

// Opens the last-user file the door will read (made when it is not there),
// where the test call may write the caller's record: a plain file in the
// board's folder, that no door holds for a caller on its node, empty or
// holding the same caller's record.
CallerFile OpenCallerFile(int board_fd, const fs::path& board, const std::string& user_file, const Options& options) {
  const auto entry = EntryInBoard(user_file, board);
  if (!entry) {
    Refuse("the board's configuration names the last-user file `" + user_file +
           "', which is not in the board's folder itself: a test call writes only in " + board.string());
  }
  const auto st = EntryStatus(board_fd, *entry);
  if (st && !S_ISREG(st->st_mode)) {
    Refuse("`" + *entry + "' in the board is not a plain file (a link, a folder or a device): not written over");
  }
  UniqueFd fd(
      openat(board_fd, entry->c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
  struct stat opened {};
  if (!fd || fstat(fd.get(), &opened) != 0)
    Refuse("cannot open `" + *entry + "' in the board: " + std::strerror(errno));
  if (!S_ISREG(opened.st_mode)) Refuse("`" + *entry + "' in the board is not a plain file: not written over");
  CallerFile file{*entry, {std::move(fd), std::nullopt}};
  if (horasafe::HoldNode(file.held) == horasafe::NodeHold::InUse) {
    Refuse("`" + *entry + "' in the board is in use by a door: a caller is on that node; not written over");
  }
  if (opened.st_size > 0) {
    horasafe::UserRecord record;
    if (pread(file.held.handle.get(), record.data(), horasafe::kUserNameWidth, 0) < 0) {
      Refuse("cannot read `" + *entry + "' in the board: " + std::strerror(errno));
    }
    if (record.UserName() != options.name) {
      Refuse("`" + *entry + "' in the board holds the record of another caller (`" + record.UserName() +
             "'): a test call writes over no caller's record but its own");
    }
  }
  return file;
}

void WriteCallerRecord(CallerFile& file, const Options& options) {
  const std::string bytes =
      horasafe::UserRecordBytes({{"name", options.name}, {"time_remaining", std::to_string(options.minutes)}});
  const int fd = file.held.handle.get();
  if (ftruncate(fd, 0) != 0 || pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    Refuse("cannot write `" + file.entry + "' in the board: " + std::strerror(errno));
  }
  // The door opens the file itself and takes the node's lock on it.
  file.held.lock.reset();
  if (!file.held.handle.Close()) Refuse("cannot write `" + file.entry + "' in the board: " + std::strerror(errno));
}

volatile std::sig_atomic_t stop_signal = 0;

extern "C" void NoteStop(int signal_number) { stop_signal = signal_number; }

// Ctrl-C, a hang-up or a kill ends the wait for a caller; a door that runs
// is waited for (at the console it has the signal too), and the scratch
// board is removed either way. No SA_RESTART, so a wait returns at once.
void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = NoteStop;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal_number, &action, nullptr);
}

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// The call at the console: the door with this program's keyboard and
// screen, and no caller's line.
int CallAtTheConsole(const horasafe::DoorCommand& door) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) Refuse(std::string("cannot start the door: ") + std::strerror(errno));
  if (pid == 0) horasafe::ExecDoor(door, "none");
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  return ExitCodeOf(status);
}

// The listener of a call over telnet, announced on the first line of
// standard output.
horasafe::LoopbackListener ListenForTheCaller(int port) {
  auto listener = horasafe::ListenOnLoopback(port);
  if (!listener) Refuse("cannot listen on 127.0.0.1 port " + std::to_string(port) + ": " + std::strerror(errno));
  std::printf("%s: listening on 127.0.0.1 port %d: call with `telnet 127.0.0.1 %d' (Ctrl-C gives up)\n", kProgram,
              listener->port, listener->port);
  return std::move(*listener);
}

// The call over telnet: the first caller who connects.
int CallOverTelnet(const horasafe::DoorCommand& door, const horasafe::LoopbackListener& listener) {
  const int code = horasafe::ServeCallers(listener.socket, door, 1, [] { return stop_signal != 0; });
  return code == 0 && stop_signal != 0 ? 128 + stop_signal : code;
}

void ShowLog(const horasafe::Settings& settings, const fs::path& board) {
  if (!settings.LogEnabled) return;
  const auto entry = EntryInBoard(settings.LogFile, board);
  if (!entry) return;
  const auto st = EntryStatus(AT_FDCWD, *entry);
  if (!st || !S_ISREG(st->st_mode)) return;
  const auto text = ReadWhole(board / *entry);
  if (!text) return;
  std::printf("\n== the log of the call, %s:\n%s", entry->c_str(), text->c_str());
}

int TestCall(const Options& options) {
  const fs::path door_program = FindDoor();
  const bool scratch = options.board.empty();
  const fs::path board = MakeBoard(options);
  struct RemoveScratch {
    const fs::path* board;
    ~RemoveScratch() {
      std::error_code ec;
      if (board != nullptr) fs::remove_all(*board, ec);
    }
  } remove_scratch{scratch ? &board : nullptr};
  CatchStopSignals();

  const UniqueFd board_fd(open(board.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!board_fd || chdir(board.c_str()) != 0)
    Refuse("cannot go into the board " + board.string() + ": " + std::strerror(errno));
  // Every check comes before the first file is written.
  const std::optional<fs::path> sample_config = SampleConfiguration(board_fd.get(), board);
  horasafe::Settings settings = ConfiguredSettings(sample_config ? sample_config->string() : "Horasafe.Cfg");
  if (options.task) horasafe::ApplyTaskNumber(settings, *options.task);
  CallerFile caller_file = OpenCallerFile(board_fd.get(), board, settings.UserFile, options);
  std::optional<horasafe::LoopbackListener> listener;
  if (options.telnet_port) listener = ListenForTheCaller(*options.telnet_port);
  if (sample_config) CopySamples(board_fd.get(), board, *sample_config);
  WriteCallerRecord(caller_file, options);

  const std::string node =
      options.task ? " on node " + std::to_string(*options.task) + " (" + caller_file.entry + ")" : std::string();
  std::printf("%s: a test call for %s with %d minutes left%s, on the board %s%s; the door %s\n", kProgram,
              options.name.c_str(), options.minutes, node.c_str(), board.c_str(),
              scratch ? " (removed after the call)" : "", door_program.c_str());
  std::fflush(stdout);
  horasafe::DoorCommand door{board.string(), {door_program.string(), "/P1"}};
  if (options.task) door.argv.push_back("/T" + std::to_string(*options.task));
  if (stop_signal != 0) return 128 + stop_signal;
  const int code = listener ? CallOverTelnet(door, *listener) : CallAtTheConsole(door);
  if (scratch) ShowLog(settings, board);
  const std::string kept = scratch ? "" : "; the board's files are in " + board.string();
  std::printf("\n%s: the door ended with exit code %d%s\n", kProgram, code, kept.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::optional<Options> options = Parse(argc, argv);
    return options ? TestCall(*options) : 0;
  } catch (const ProgramExit& exit) {
    std::fprintf(stderr, "%s: %s\n", kProgram, exit.report().c_str());
    return exit.code();
  }
}
