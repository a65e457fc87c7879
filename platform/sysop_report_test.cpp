#include "platform/sysop_report.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.hpp"

namespace horasafe {
namespace {

using testing::ScratchDir;

// What the sink writes to standard error, kept in a file for the while.
std::string ToldOnStandardError(StandardErrorSink& sink, std::string_view text, ReportForm form) {
  ScratchDir dir;
  const std::string path = (dir.path() / "stderr").string();
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int saved = ::dup(STDERR_FILENO);
  if (file < 0 || saved < 0 || ::dup2(file, STDERR_FILENO) < 0) {
    ADD_FAILURE() << "cannot redirect standard error";
    return {};
  }
  sink.Put(text, form);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(file);
  return dir.Read("stderr");
}

TEST(StandardErrorSink, NamesInTheScreensCharacterSetAndNoControlCodes) {
  const struct {
    ScreenCharset charset;
    ReportForm form;
    std::string told;
  } cases[] = {
      {ScreenCharset::Cp437, ReportForm::Line, "HoraSafe: `J\x94rg.Dat' ?[1m?\r\n"},
      {ScreenCharset::Utf8, ReportForm::Line, "HoraSafe: `J\xC3\xB6rg.Dat' ?[1m?\r\n"},
      {ScreenCharset::Utf8, ReportForm::End, "\r\nHoraSafe: `J\xC3\xB6rg.Dat' ?[1m?\r\n"},
  };
  for (const auto& c : cases) {
    // Control codes, the escape and the bell among them, show as '?'.
    StandardErrorSink sink(c.charset);
    EXPECT_EQ(ToldOnStandardError(sink, "`J\x94rg.Dat' \x1B[1m\a", c.form), c.told);
  }
}

}  // namespace
}  // namespace horasafe
