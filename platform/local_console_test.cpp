/*
 * Drives the local console against real descriptors: a pseudo-terminal, a pipe or a file as the
 * keyboard, and a null device, a full device, a pipe or the same terminal as the screen. Tests
 * that change a terminal's mode take it before the console exists and compare it after the console
 * has gone, detached or died with its process. The signal and exit cases fork, so that only the
 * child ends while the parent still holds the terminal to inspect.
 */
#include "platform/local_console.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/pty_pair.hpp"
#include "tests/support/scratch_dir.hpp"
#include "util/program_exit.hpp"

namespace horasafe {
namespace {

using testing::PtyPair;
using testing::SameMode;
using testing::ScratchDir;

// The keys the console gives within a second, as DOS reads them.
std::string KeysRead(LocalConsole& console, std::size_t count) {
  // Polls because KeyWaiting does not block. After the deadline it returns what it has, so a
  // missing key shows as a short string instead of a hang. The count is in bytes: an extended key
  // takes two.
  std::string keys;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (keys.size() < count && std::chrono::steady_clock::now() < give_up) {
    if (console.KeyWaiting()) {
      keys.push_back(static_cast<char>(console.ReadKey()));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return keys;
}

// The zero is built by count, since a "\0" literal would convert to an empty string.
std::string Ext(unsigned char scan_code) { return std::string(1, '\0') + static_cast<char>(scan_code); }

struct Devnull {
  Devnull() : fd(::open("/dev/null", O_WRONLY)) {}
  ~Devnull() { ::close(fd); }
  int fd;
};

TEST(LocalConsoleOnATerminal, RawForItsLifeAndPutBackAfter) {
  PtyPair pty;
  Devnull screen;
  const termios before = pty.SlaveMode();
  // Typed before the console exists, so these 12 keys arrive only if the switch to raw mode keeps
  // input already queued.
  pty.Type("typed ahead\n");
  {
    LocalConsole console(pty.slave(), screen.fd);
    const termios raw = pty.SlaveMode();
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(KeysRead(console, 12), "typed ahead\n");
  }
  EXPECT_TRUE(SameMode(pty.SlaveMode(), before));
}

TEST(LocalConsoleOnATerminal, AScreenThatCannotBeWrittenEndsTheRunAndPutsTheKeyboardBack) {
  PtyPair pty;
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  const termios before = pty.SlaveMode();
  try {
    // Declared inside the try block so that unwinding destroys it, and so restores the mode,
    // before the comparison below.
    LocalConsole console(pty.slave(), full);
    console.Write("HoraSafe");
    ADD_FAILURE() << "the write did not fail";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code(), kDiskWriteError);
    EXPECT_NE(exit.report().find("local screen"), std::string::npos) << exit.report();
  }
  EXPECT_TRUE(SameMode(pty.SlaveMode(), before));
  ::close(full);
}

TEST(LocalConsoleOnATerminal, CursorAndFunctionKeysReadAsDosExtendedKeys) {
  PtyPair pty;
  Devnull screen;
  LocalConsole console(pty.slave(), screen.fd);
  pty.Type("\x1b[A\x1b[B\x1b[D\x1b[C\x1b[H\x1b[F\x1b[5~\x1b[6~");
  EXPECT_EQ(KeysRead(console, 16),
            Ext(0x48) + Ext(0x50) + Ext(0x4B) + Ext(0x4D) + Ext(0x47) + Ext(0x4F) + Ext(0x49) + Ext(0x51));
  // The numbers skip 16: 15 is F5 (0x3B + 4 = 0x3F) and 17 is F6 (0x3B + 5 = 0x40). Ten keys of
  // two bytes make the 20 read below.
  pty.Type("\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~");
  std::string f_keys;
  for (unsigned char s = 0x3B; s <= 0x44; ++s) f_keys += Ext(s);
  EXPECT_EQ(KeysRead(console, 20), f_keys);
  pty.Type("\r\x03y");  // Enter is CR, Ctrl-C is a key like any other
  EXPECT_EQ(KeysRead(console, 3), "\r\x03y");
}

TEST(LocalConsoleOnATerminal, ALoneEscIsTheEscKey) {
  PtyPair pty;
  Devnull screen;
  LocalConsole console(pty.slave(), screen.fd);
  pty.Type("\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The 50 ms wait for the rest of a sequence runs from the moment the console reads the ESC,
  // which is this call, so the byte is held back here. The polling below outlasts the wait.
  EXPECT_FALSE(console.KeyWaiting());
  EXPECT_EQ(KeysRead(console, 1), "\x1b");
}

TEST(LocalConsoleOnATerminal, ASignalPutsTheModeBackAndStillEndsTheProgram) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    PtyPair pty;
    const termios before = pty.SlaveMode();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      LocalConsole console(pty.slave(), STDERR_FILENO);
      // Sent only once the constructor has set raw mode, so the parent cannot look at the mode or
      // send the signal too early.
      if (::write(ready[1], "r", 1) != 1) _exit(3);
      for (;;) pause();
    }
    ::close(ready[1]);
    char r = 0;
    // The parent has closed its own write end, so a child that dies early gives end of file here
    // rather than a wait without end.
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(pty.SlaveMode().c_lflag & ECHO, 0u) << sig;
    kill(child, sig);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
    EXPECT_TRUE(SameMode(pty.SlaveMode(), before)) << sig;
  }
}

TEST(LocalConsoleOnATerminal, ExitWithoutUnwindingPutsTheModeBack) {
  PtyPair pty;
  const termios before = pty.SlaveMode();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // No destructor runs for this object, so the mode has to be put back by the exit itself.
    static LocalConsole* console = new LocalConsole(pty.slave(), STDERR_FILENO);  // never destroyed
    (void)console;
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_TRUE(SameMode(pty.SlaveMode(), before));
}

// A terminal whose other end closes has hung up: its keys typed before are
// still read, then no more come, and the screen on the same terminal is let
// go with it instead of failing.
TEST(LocalConsoleOnATerminal, AHangUpEndsTheKeysAndTheScreen) {
  PtyPair pty;
  // One descriptor serves as keyboard and screen, which is what lets a hang-up of the keyboard
  // release the screen.
  LocalConsole console(pty.slave(), pty.slave());
  pty.Type("Q");
  pty.Read(50);
  EXPECT_FALSE(console.HungUp());
  EXPECT_EQ(KeysRead(console, 1), "Q");
  pty.CloseMaster();
  // This call has to come first: it looks at the terminal and notices the hang-up, while HungUp
  // and KeyboardEnded only report what is already known.
  EXPECT_FALSE(console.KeyWaiting());
  EXPECT_TRUE(console.HungUp());
  EXPECT_TRUE(console.KeyboardEnded());
  EXPECT_EQ(console.WaitDescriptor(), -1);
  EXPECT_NO_THROW(console.Write("anyone there?"));

  // A hang-up the screen meets first is the same.
  PtyPair second;
  LocalConsole writing(second.slave(), second.slave());
  second.CloseMaster();
  // The failed write makes the console check the keyboard for a hang-up; finding one on the same
  // terminal, it lets both go and does not throw.
  EXPECT_NO_THROW(writing.Write("anyone there?"));
  EXPECT_TRUE(writing.HungUp());
  EXPECT_FALSE(writing.KeyWaiting());
}

TEST(LocalConsoleOnAStream, BytesAreKeysUntilTheEnd) {
  int keyboard[2];
  ASSERT_EQ(pipe(keyboard), 0);
  Devnull screen;
  LocalConsole console(keyboard[0], screen.fd);
  EXPECT_EQ(console.WaitDescriptor(), keyboard[0]);
  EXPECT_FALSE(console.KeyWaiting());
  // No key yet, but its writer may send one.
  EXPECT_FALSE(console.KeyboardEnded());
  // From a terminal these five bytes would become three: 0 and 0x48 for the cursor key, the NUL
  // dropped, then G.
  ASSERT_EQ(::write(keyboard[1], "\x1b[A\0G", 5), 5);  // no decoding: a pipe's bytes are the keys
  ::close(keyboard[1]);
  EXPECT_EQ(KeysRead(console, 5), std::string("\x1b[A\0G", 5));
  // The keys are drained, so this call reads the end of the pipe; KeyboardEnded turns true only
  // after that.
  EXPECT_FALSE(console.KeyWaiting());
  EXPECT_TRUE(console.KeyboardEnded());
  EXPECT_FALSE(console.HungUp());           // the end of a pipe is no terminal's hang-up
  EXPECT_EQ(console.WaitDescriptor(), -1);  // nothing more to wait for
  EXPECT_EQ(console.ReadKey(), 0);
  ::close(keyboard[0]);
}

TEST(LocalConsoleOnAStream, AFileIsReadToItsEnd) {
  ScratchDir dir;
  dir.Write("keys", std::string("Q\r"));
  const int fd = ::open((dir / "keys").c_str(), O_RDONLY);
  Devnull screen;
  LocalConsole console(fd, screen.fd);
  // A file never makes its reader wait, so there is no descriptor to sleep on even while keys
  // remain.
  EXPECT_EQ(console.WaitDescriptor(), -1);
  EXPECT_FALSE(console.KeyboardEnded());
  EXPECT_EQ(KeysRead(console, 2), "Q\r");
  EXPECT_FALSE(console.KeyWaiting());
  EXPECT_TRUE(console.KeyboardEnded());
  ::close(fd);
}

TEST(LocalConsoleScreen, WritesUnchangedAndNothingOnceDetached) {
  int screen[2];
  ASSERT_EQ(pipe(screen), 0);
  PtyPair pty;
  const termios before = pty.SlaveMode();
  LocalConsole console(pty.slave(), screen[1]);
  console.Write("\x1b[0;1;37;40m Hello\r\n");
  // Never read: KeyboardEnded does not look at the terminal, and after Detach the console no
  // longer reads it.
  pty.Type("k");
  EXPECT_FALSE(console.KeyboardEnded());
  console.Detach();
  EXPECT_TRUE(console.KeyboardEnded());  // the keyboard is the caller's now
  EXPECT_TRUE(SameMode(pty.SlaveMode(), before));
  // Written while the pipe is still open, so a console that ignored Detach would leave these bytes
  // for the read below.
  console.Write("gone");
  ::close(screen[1]);
  char buffer[64];
  const ssize_t n = ::read(screen[0], buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(n > 0 ? n : 0)), "\x1b[0;1;37;40m Hello\r\n");
  EXPECT_FALSE(console.KeyWaiting());
  EXPECT_EQ(console.WaitDescriptor(), -1);
  ::close(screen[0]);
}

}  // namespace
}  // namespace horasafe
