/*
 * These tests drive Terminal::Output and ReceiveChar against fakes, then compare what reached the
 * screen with what reached the line. RemoteActive starts false, so a test that wants a caller sets
 * it before the first Output.
 */
#include <gtest/gtest.h>

#include "terminal/terminal.hpp"
#include "tests/support/capture_console.hpp"
#include "tests/support/fake_line.hpp"
#include "tests/support/fake_waiter.hpp"

namespace horasafe {
namespace {

using testing::CaptureConsole;
using testing::FakeLine;
using testing::FakeWaiter;

struct OutputFixture : ::testing::Test {
  CaptureConsole console;
  FakeLine line;
  FakeWaiter waiter;
  // Declared last because it keeps references to the three fakes and its constructor already
  // queries the line.
  Terminal term{console, line, waiter};
};

TEST_F(OutputFixture, LocalUseWritesTheScreenOnlyAndNeverCallsTheDriver) {
  line.carrier = false;
  term.Output("\x1b[0;1;37;40m Local\n\r");
  EXPECT_EQ(console.screen, "\x1b[0;1;37;40m Local\n\r");
  EXPECT_EQ(line.calls, 0);
}

TEST_F(OutputFixture, RemoteWithoutCarrierWritesNothingAnywhere) {
  term.RemoteActive = true;
  line.carrier = false;
  term.Output(" Lost\n\r");
  EXPECT_EQ(console.screen, "");
  // Only sends are checked, since Output must first ask about the carrier.
  EXPECT_TRUE(line.sends.empty());
}

TEST_F(OutputFixture, RemoteTextGoesToTheLineInOneSendAndToTheScreen) {
  term.RemoteActive = true;
  const std::string text = "\x1b[0;0;36;40m You have \x1b[0;1;33;40m30\x1b[0;0;36;40m minutes.\n\r";
  term.Output(text);
  // ASSERT stops the test here, before sends[0] could index an empty list.
  ASSERT_EQ(line.sends.size(), 1u);
  EXPECT_EQ(line.sends[0], text);
  EXPECT_EQ(console.screen, text);
}

TEST_F(OutputFixture, AvatarCallerGetsCodesWhileTheScreenKeepsAnsi) {
  term.RemoteActive = true;
  term.AvatarMode = true;
  term.Output("\x1b[0;1;37;40m HoraSafe \x1b[1;33m!");
  ASSERT_EQ(line.sends.size(), 1u);
  // Bright white on black becomes 0x16 0x01 and attribute 0x0F (7 plus 8 for bright, background
  // 0); the shorter second sequence passes unchanged.
  EXPECT_EQ(line.sends[0], "\x16\x01\x0F HoraSafe \x1b[1;33m!");
  EXPECT_EQ(console.screen, "\x1b[0;1;37;40m HoraSafe \x1b[1;33m!");
}

TEST_F(OutputFixture, ReceiveCharWithNothingWaitingGivesZeroWithoutReceiving) {
  EXPECT_EQ(term.ReceiveChar(), 0);
  EXPECT_EQ(line.receives, 0);
  line.Type("A");
  EXPECT_EQ(term.ReceiveChar(), 'A');
}

}  // namespace
}  // namespace horasafe
