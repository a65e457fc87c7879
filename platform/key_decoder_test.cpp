/*
 * Checks how KeyDecoder turns terminal bytes into DOS keys, without sleeping or reading a clock.
 * Feed puts bytes in with an invented time, and Keys takes out what is complete at another
 * invented time, so the gap between the two decides whether an unfinished sequence is held or
 * given up. Results are compared as strings in which an extended key is two characters, NUL and
 * the scan code.
 */
#include "platform/key_decoder.hpp"

#include <gtest/gtest.h>

namespace horasafe {
namespace {

using namespace std::chrono_literals;
using TimePoint = KeyDecoder::TimePoint;

const TimePoint kStart{};

std::string Keys(KeyDecoder& d, TimePoint now) {
  std::deque<unsigned char> keys;
  d.Take(keys, now);
  return std::string(keys.begin(), keys.end());
}

void Feed(KeyDecoder& d, std::string_view bytes, TimePoint now) {
  d.Feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), now);
}

// Built by length because a NUL in a plain literal would end the string there.
std::string Ext(unsigned char scan_code) { return std::string(1, '\0') + static_cast<char>(scan_code); }

TEST(KeyDecoder, TerminalSequencesBecomeExtendedKeys) {
  const struct {
    const char* sent;
    std::string keys;
  } cases[] = {
      {"q", "q"},
      {"\x1b[A", Ext(0x48)},
      {"\x1b[B", Ext(0x50)},
      {"\x1b[C", Ext(0x4D)},
      {"\x1b[D", Ext(0x4B)},
      {"\x1bOA", Ext(0x48)},
      {"\x1b[1;5B", Ext(0x50)},
      {"\x1b[H", Ext(0x47)},
      {"\x1b[F", Ext(0x4F)},
      {"\x1bOH", Ext(0x47)},
      {"\x1bOF", Ext(0x4F)},
      {"\x1b[1~", Ext(0x47)},
      {"\x1b[4~", Ext(0x4F)},
      {"\x1b[7~", Ext(0x47)},
      {"\x1b[8~", Ext(0x4F)},
      {"\x1b[5~", Ext(0x49)},
      {"\x1b[6~", Ext(0x51)},
      {"\x1bOP", Ext(0x3B)},
      {"\x1bOS", Ext(0x3E)},
      {"\x1b[11~", Ext(0x3B)},
      {"\x1b[14~", Ext(0x3E)},
      {"\x1b[15~", Ext(0x3F)},
      {"\x1b[17~", Ext(0x40)},
      {"\x1b[21~", Ext(0x44)},
      {"\x1b[[A", Ext(0x3B)},
      {"\x1b[[E", Ext(0x3F)},
      {"\x1b[2~", ""},   // Insert: no DOS key stands for it here
      {"\x1b[23~", ""},  // F11
      {"\x1b[M", ""},
      {"a\x1b[Ab", std::string("a") + Ext(0x48) + "b"},
      {"\x1b[A\x1b[B\x1bOP", Ext(0x48) + Ext(0x50) + Ext(0x3B)},  // typed ahead, kept in order
      {"\x1bx", "\x1bx"},                                         // ESC and then a key
      {"\x1b\x1b[A", std::string("\x1b") + Ext(0x48)},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh decoder and is taken at the instant it was fed, so no wait has run
    // out and the bytes alone must settle every key.
    KeyDecoder d;
    Feed(d, c.sent, kStart);
    EXPECT_EQ(Keys(d, kStart), c.keys) << c.sent + 1;
    EXPECT_FALSE(d.Holding()) << c.sent + 1;
  }
}

// Ctrl-@ (Ctrl-Space) sends NUL: no key, and the key after it stays a key
// of its own instead of turning into a scan code (G, Home).
TEST(KeyDecoder, ANulIsNoKey) {
  KeyDecoder d;
  // The length is given because the text both starts and ends with NUL.
  Feed(d, std::string("\0G\0", 3), kStart);
  EXPECT_EQ(Keys(d, kStart), "G");
}

TEST(KeyDecoder, ALoneEscIsTheEscKeyOnceNothingFollows) {
  KeyDecoder d;
  Feed(d, "\x1b", kStart);
  EXPECT_EQ(Keys(d, kStart + 10ms), "");
  EXPECT_TRUE(d.Holding());
  // The wait ends at exactly 50 ms: Take holds an ESC only while the elapsed time is less than the
  // wait.
  EXPECT_EQ(Keys(d, kStart + KeyDecoder::kEscapeWait), "\x1b");
  EXPECT_FALSE(d.Holding());
}

TEST(KeyDecoder, ASequenceMayArriveInPieces) {
  KeyDecoder d;
  Feed(d, "\x1b[", kStart);
  EXPECT_EQ(Keys(d, kStart), "");
  Feed(d, "1", kStart + 30ms);
  EXPECT_EQ(Keys(d, kStart + 60ms), "");  // the wait counts from the last byte
  // Joined to the held bytes this makes ESC [ 17 ~, which is F6: 0x3B + 5 + (17 - 17) = 0x40.
  Feed(d, "7~", kStart + 70ms);
  EXPECT_EQ(Keys(d, kStart + 70ms), Ext(0x40));
}

TEST(KeyDecoder, AnUnfinishedSequenceBecomesItsBytes) {
  KeyDecoder d;
  Feed(d, "\x1b[1", kStart);
  // Only the ESC is released by the timeout; the [ and 1 behind it then pass as ordinary bytes in
  // the same Take.
  EXPECT_EQ(Keys(d, kStart + 100ms), "\x1b[1");
  KeyDecoder long_one;
  // The ~ stands at index 22, past the limit of 16, so the ESC is released at once, with no
  // timeout.
  const std::string junk = "\x1b[" + std::string(20, '9') + "~";
  Feed(long_one, junk, kStart);
  EXPECT_EQ(Keys(long_one, kStart), junk);
}

}  // namespace
}  // namespace horasafe
