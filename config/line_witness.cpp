#include "config/line_witness.hpp"

#include <algorithm>
#include <vector>

#include "util/text.hpp"

namespace horasafe {

namespace {

// Every keyword the reader knows, the level names among them.
constexpr std::string_view kKeywords[] = {"COLOUR1",
                                          "COLOUR2",
                                          "COLOUR3",
                                          "COLOUR4",
                                          "COLOUR5",
                                          "COLOUR6",
                                          "COLOUR7",
                                          "INACTIVITY",
                                          "TRANSFER-OK",
                                          "NOBEEP",
                                          "MAXTRANSFER",
                                          "MINSEARCH",
                                          "HORALOG",
                                          "ALIAS_NAME",
                                          "VERSION",
                                          "MONO",
                                          "REMOVE_HIDDEN_STATUS",
                                          "NOBLINK",
                                          "HELP_FILE",
                                          "START_TIME_FILE",
                                          "BANK_FILE",
                                          "USER_FILE",
                                          "INTEREST",
                                          "DAYSOFINTEREST",
                                          "NEWACCOUNT",
                                          "PORT",
                                          "DEPOSIT_ONLY",
                                          "EVENT",
                                          "MANAGER",
                                          "TWIT",
                                          "NULL",
                                          "DISGRACE",
                                          "LIMITED",
                                          "NORMAL",
                                          "WORTHY",
                                          "PRIVIL",
                                          "FAVORED",
                                          "EXTRA",
                                          "CLERK",
                                          "ASSTSYSOP",
                                          "SYSOP",
                                          "HIDDEN"};

// Letters changed, put in or left out to turn one word into the other.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// "_" and "-" are the easiest to mix up: they count as one.
std::string Joined(std::string_view word) {
  std::string joined(word);
  std::replace(joined.begin(), joined.end(), '-', '_');
  return joined;
}

}  // namespace

void LineWitness::Tell(ConfigFinding finding, bool note, const std::string& text) {
  if (observer_ != nullptr) observer_->Report({line_, finding, note, text});
}

void LineWitness::Problem(ConfigFinding finding, const std::string& text) { Tell(finding, false, text); }

void LineWitness::Note(ConfigFinding finding, const std::string& text) { Tell(finding, true, text); }

void LineWitness::FileNamed(ConfigFileRole role, const std::string& name) {
  if (observer_ != nullptr) observer_->FileNamed(line_, role, name);
}

void LineWitness::Sets(const std::string& what) {
  if (observer_ == nullptr) return;
  const auto [earlier, first] = set_on_line_.try_emplace(what, line_);
  if (first) return;
  Problem(ConfigFinding::GivenTwice,
          what + " given twice (before on line " + Decimal(earlier->second) + "): the later line wins");
  earlier->second = line_;
}

std::string Quoted(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\t') {
      shown += "<TAB>";
    } else {
      shown += Printable(std::string_view(&c, 1));
    }
  }
  return "`" + shown + "'";
}

std::optional<std::string> NearestKeyword(std::string_view keyword) {
  const std::string joined = Joined(keyword);
  std::optional<std::string> nearest;
  std::size_t best = keyword.size() < 5 ? 1 : 2;  // short words are all alike
  for (const std::string_view known : kKeywords) {
    const std::size_t distance = EditDistance(joined, Joined(known));
    if (distance == 0) return std::string(known);
    if (distance <= best) {
      best = distance - 1;
      nearest = std::string(known);
    }
  }
  return nearest;
}

}  // namespace horasafe
