// The sample files a sysop starts from: every keyword line of the sample
// configuration (the ones it sets and the ones it shows switched off) is one
// the door understands, the file sets what it says, the door shows the
// sample help text, and VEDIRA reads the sample ignore list.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_file.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/session_fixture.hpp"
#include "tests/support/vedira_fixtures.hpp"

namespace horasafe {
namespace {

using testing::SessionRun;

std::string Sample(const std::string& name) {
  std::ifstream in(std::string(HORASAFE_SAMPLES_DIR) + "/" + name, std::ios::binary);
  if (!in) ADD_FAILURE() << "no sample file " << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a DOS text file, without their CR LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// A keyword line of the sample: one it sets, or an example switched off by a
// "%" right in front of the keyword ("%MONO"). Comments have a blank after
// their "%".
bool IsKeywordLine(const std::string& line) {
  if (line.empty()) return false;
  if (line[0] != '%') return true;
  return line.size() > 1 && line[1] != ' ' && line[1] != '%' && line[1] != '-';
}

std::string SwitchedOn(const std::string& line) { return line[0] == '%' ? line.substr(1) : line; }

class SampleFiles : public SessionRun {
 protected:
  void SetUp() override {
    dir.Write("HORASAFE.HLP", Sample("HORASAFE.HLP"));
    dir.Write("ZIVARA.BAD", Sample("ZIVARA.BAD"));
  }
  // The settings after reading the configuration file given.
  void Read(const std::string& config) {
    Config(config);
    settings = Settings();
    levels = LevelTable();
    console.screen.clear();
    ReadConfig(settings, levels, clock, console);
  }

  // What the door's reader finds wrong with the line, read once more with
  // a listener.
  std::vector<std::string> ProblemsOf(const std::string& text) {
    struct Problems : ConfigObserver {
      void Report(const ConfigLineReport& r) override {
        if (!r.note) texts.push_back(r.text);
      }
      void FileNamed(int, ConfigFileRole, const std::string&) override {}
      std::vector<std::string> texts;
    } problems;
    Config(text + "\r\n");
    Settings fresh;
    fresh.ConfigFile = settings.ConfigFile;
    LevelTable fresh_levels;
    ReadConfig(fresh, fresh_levels, clock, console, &problems);
    return problems.texts;
  }

  Settings settings;
  LevelTable levels;
};

TEST_F(SampleFiles, EveryKeywordLineOfTheSampleConfigurationIsUnderstood) {
  int keyword_lines = 0;
  for (const std::string& sample_line : Lines(Sample("HORASAFE.CFG"))) {
    if (!IsKeywordLine(sample_line)) continue;
    ++keyword_lines;
    const std::string on = SwitchedOn(sample_line);
    SCOPED_TRACE(on);
    Read(on + "\r\n");
    EXPECT_EQ(console.screen, "");
    EXPECT_EQ(ProblemsOf(on), std::vector<std::string>{});
    if (on.rfind("MANAGER ", 0) == 0) {
      // Kept for the caller it names, who is known once the caller's record is read.
      EXPECT_TRUE(ScanManagerLines(settings, on.substr(8), ""));
      continue;
    }
    // A line the door does not understand changes nothing.
    EXPECT_FALSE(settings == Settings() && levels == LevelTable()) << "not understood";
  }
  EXPECT_GT(keyword_lines, 0);
}

TEST_F(SampleFiles, TheSampleConfigurationSetsWhatItSays) {
  Read(Sample("HORASAFE.CFG"));
  EXPECT_EQ(console.screen, "");
  Settings want;
  want.TransferOk = true;
  want.LogEnabled = true;
  want.LogFile = "HORASAFE.LOG";
  want.HelpFile = "HORASAFE.HLP";
  want.NewAccount = 10;
  EXPECT_TRUE(settings == want);
  LevelTable want_levels;
  want_levels.DailyLimit[4] = 120;  // NORMAL
  want_levels.AccountLimit[4] = 300;
  EXPECT_TRUE(levels == want_levels);
  EXPECT_FALSE(ScanManagerLines(settings, "JANE SYSOP", ""));  // her line is only an example
}

// The sample passes the door's own check in a board's folder that holds it
// and its help text: no line is read otherwise than it looks, and the files
// the door makes at its first call (the bank data file, the log) and the
// one the host writes (the last-user file) are only notes.
TEST(SampleCheck, TheSampleConfigurationIsClean) {
  testing::ScratchDir board;
  board.Write("HORASAFE.CFG", Sample("HORASAFE.CFG"));
  board.Write("HORASAFE.HLP", Sample("HORASAFE.HLP"));
  testing::ProgramRun run;
  run.path = testing::BuildDir() + "/HoraSafe";
  run.args = {"--check", "/CHORASAFE.CFG"};
  run.cwd = board.path().string();
  const testing::ProgramResult r = testing::RunProgram(run);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "HORASAFE.CFG: clean, 3 notes");
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_NE(lines[i].find(": note: "), std::string::npos) << lines[i];
  }
}

TEST_F(SampleFiles, TheDoorShowsTheSampleHelpText) {
  Config(Sample("HORASAFE.CFG"));
  WriteCaller(Caller().ScreenHeight(24));
  Keys(1, "H\r");
  Keys(2, "Y");   // at the More prompt after the first screen
  Keys(3, "\r");  // at "Press ENTER to continue."
  Keys(4, "Q\r");
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(console.screen.find(" H)elp,"), std::string::npos);
  std::size_t at = 0;
  for (const std::string& sample_line : Lines(Sample("HORASAFE.HLP"))) {
    SCOPED_TRACE(sample_line);
    const std::size_t found = console.screen.find(sample_line + "\n\r", at);
    ASSERT_NE(found, std::string::npos);
    at = found + sample_line.size();
  }
  EXPECT_NE(console.screen.find(" Press ENTER to continue. "), std::string::npos);
  EXPECT_NE(Log().find(" BNK  John Smith - is displaying the HELP file.\r\n"), std::string::npos);
}

TEST_F(SampleFiles, VediraReadsTheSampleIgnoreList) {
  using zivara::testing::BankFile;
  using zivara::testing::RunInProcess;
  using zivara::testing::RunResult;
  using zivara::testing::UserFile;
  dir.Write("USER.BBS", UserFile({{"Sysop"}, {"Jane Doe", "", 50}, {"Guest", "", 50}, {"John Smith", "", 50}}));
  dir.Write("HORASAFE.DAT", BankFile({{"Jane Doe", 0, -30}, {"Guest", 0, -30}, {"John Smith", 0, -30}}));
  const RunResult r = RunInProcess({"/B" + dir / "HORASAFE.DAT", "/U" + dir / "USER.BBS", "@" + dir / "zivara.bad"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.screen.find("= Found `Jane Doe' who withdrew 30 mins. <=- Withdrawal Ignored.\r\n"), std::string::npos)
      << r.screen;
  EXPECT_NE(r.screen.find("= Found `Guest' who withdrew 30 mins. <=- Withdrawal Ignored.\r\n"), std::string::npos);
  // A caller the list does not name has the withdrawal taken off.
  EXPECT_NE(r.screen.find("= Found `John Smith' who withdrew 30 mins., TimeToday 20 mins.\r\n"), std::string::npos);
}

}  // namespace
}  // namespace horasafe
