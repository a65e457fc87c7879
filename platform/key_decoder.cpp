#include "platform/key_decoder.hpp"

#include <string_view>

namespace horasafe {

namespace {

constexpr char kEsc = '\x1b';
// A sequence longer than this is no key sequence of a terminal.
constexpr std::size_t kLongestSequence = 16;

enum class Match {
  Key,         // a known key: scan holds its scan code
  Dropped,     // a complete sequence of a key DOS has no counterpart for
  Incomplete,  // the start of a sequence; more bytes may follow
  NoSequence,  // the ESC is the ESC key
};

struct Matched {
  Match match;
  std::size_t length = 0;
  unsigned char scan = 0;
};

Matched KeyOf(std::size_t length, unsigned char scan) { return {Match::Key, length, scan}; }

// The final letter of ESC O x and of ESC [ ... x.
unsigned char LetterKey(char c) {
  switch (c) {
    case 'A': return scan::kUp;
    case 'B': return scan::kDown;
    case 'C': return scan::kRight;
    case 'D': return scan::kLeft;
    case 'H': return scan::kHome;
    case 'F': return scan::kEnd;
    default: return 0;
  }
}

// The number of ESC [ n ~ (the VT keys).
unsigned char TildeKey(int n) {
  switch (n) {
    case 1:
    case 7: return scan::kHome;
    case 4:
    case 8: return scan::kEnd;
    case 5: return scan::kPgUp;
    case 6: return scan::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return static_cast<unsigned char>(scan::kF1 + (n - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return static_cast<unsigned char>(scan::kF1 + 5 + (n - 17));
    default: return 0;
  }
}

// Looks at a text that begins with ESC.
Matched MatchSequence(std::string_view s) {
  if (s.size() < 2) return {Match::Incomplete};
  if (s[1] == 'O') {  // SS3: F1 to F4, and the cursor keys in application mode
    if (s.size() < 3) return {Match::Incomplete};
    if (s[2] >= 'P' && s[2] <= 'S') return KeyOf(3, static_cast<unsigned char>(scan::kF1 + (s[2] - 'P')));
    if (const unsigned char k = LetterKey(s[2])) return KeyOf(3, k);
    return {Match::Dropped, 3};
  }
  if (s[1] != '[') return {Match::NoSequence};
  if (s.size() < 3) return {Match::Incomplete};
  if (s[2] == '[') {  // the Linux console's F1 to F5: ESC [ [ A to E
    if (s.size() < 4) return {Match::Incomplete};
    if (s[3] >= 'A' && s[3] <= 'E') return KeyOf(4, static_cast<unsigned char>(scan::kF1 + (s[3] - 'A')));
    return {Match::Dropped, 4};
  }
  std::size_t i = 2;
  while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;  // parameters
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;  // intermediates
  if (i >= s.size()) return {i >= kLongestSequence ? Match::NoSequence : Match::Incomplete};
  const char final_byte = s[i];
  if (final_byte < 0x40 || final_byte > 0x7E || i >= kLongestSequence) return {Match::NoSequence};
  const std::size_t length = i + 1;
  if (const unsigned char k = LetterKey(final_byte)) return KeyOf(length, k);  // also with modifiers
  if (final_byte == '~') {
    int n = 0;
    for (std::size_t j = 2; j < i && s[j] >= '0' && s[j] <= '9' && n < 1000; ++j) n = n * 10 + (s[j] - '0');
    if (const unsigned char k = TildeKey(n)) return KeyOf(length, k);
  }
  return {Match::Dropped, length};
}

}  // namespace

void KeyDecoder::Feed(const unsigned char* bytes, std::size_t count, TimePoint now) {
  if (count == 0) return;
  pending_.append(reinterpret_cast<const char*>(bytes), count);
  last_byte_ = now;
}

void KeyDecoder::Take(std::deque<unsigned char>& keys, TimePoint now) {
  while (!pending_.empty()) {
    if (pending_[0] == '\0') {
      // The NUL of Ctrl-@ (Ctrl-Space) is no key: as a 0 alone it would
      // make the key after it the scan code of an extended key.
      pending_.erase(0, 1);
      continue;
    }
    if (pending_[0] != kEsc) {
      keys.push_back(static_cast<unsigned char>(pending_[0]));
      pending_.erase(0, 1);
      continue;
    }
    const Matched m = MatchSequence(pending_);
    if (m.match == Match::Incomplete && now - last_byte_ < escape_wait_) return;
    switch (m.match) {
      case Match::Key:
        keys.push_back(0);
        keys.push_back(m.scan);
        pending_.erase(0, m.length);
        break;
      case Match::Dropped: pending_.erase(0, m.length); break;
      case Match::Incomplete:  // nothing followed in time: a lone ESC
      case Match::NoSequence:
        keys.push_back(static_cast<unsigned char>(kEsc));
        pending_.erase(0, 1);
        break;
    }
  }
}

}  // namespace horasafe
