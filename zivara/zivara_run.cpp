#include "zivara/zivara_run.hpp"

#include <optional>

#include "files/program_exit.hpp"
#include "platform/file_handle.hpp"
#include "util/text.hpp"
#include "zivara/transactions.hpp"
#include "zivara/zivara_files.hpp"
#include "zivara/zivara_options.hpp"

namespace horasafe::zivara {

namespace {

// The user file's handle, closed on the way out when the run ends early.
class UserFileHandle {
 public:
  explicit UserFileHandle(int fd) : fd_(fd) {}
  ~UserFileHandle() {
    if (fd_ >= 0) CloseDescriptor(fd_);
  }
  UserFileHandle(const UserFileHandle&) = delete;
  UserFileHandle& operator=(const UserFileHandle&) = delete;
  int fd() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

int RunSteps(const std::vector<std::string>& args, const Clock& clock, OutputSink& out) {
  std::optional<ZivaraOptions> options = ParseZivaraCommandLine(args);
  if (!options) {
    ShowZivaraUsage(out);
    return 0;
  }
  ZivaraContext run{out, clock, std::move(*options)};
  out.Write("+ " + ZivaraStamp(clock) + " BANK MANAGER " + std::string(ZivaraVersion) + "   --  Starting." +
            std::string(kLineEnd));

  std::optional<BankDataFile> bank = BankDataFile::Open(run.options.BankFile);
  if (!bank) {
    out.Write(std::string(1, kBell) + "! " + ZivaraStamp(clock) + " BANK Can't find " +
              ProperCase(run.options.BankFile) + std::string(kLineEnd));
    ShowZivaraUsage(out);
    return 1;
  }
  UserFileHandle user(OpenUserFile(run, run.options.UserFile));
  DetermineUserRecordSize(run, user.fd());
  const bool anything_to_report = ApplyBankTransactions(run, *bank, user.fd());
  bank->Close();
  CloseUserFile(run, user.Release());

  if (anything_to_report) {
    out.Write(FinishLine(clock) + std::string(kLineEnd));
  } else {
    out.Write("! " + ZivaraStamp(clock) + " BANK MANAGER  Nothing to Report." + std::string(kLineEnd));
  }
  return 0;
}

}  // namespace

int RunZivara(const std::vector<std::string>& args, const Clock& clock, OutputSink& out, OutputSink& errors) {
  try {
    int code;
    try {
      code = RunSteps(args, clock, out);
    } catch (const ProgramExit& exit) {
      code = exit.code;
    }
    out.Flush();
    return code;
  } catch (const RunTimeIoError& error) {
    try {
      out.Flush();
    } catch (const RunTimeIoError&) {
    }
    try {
      errors.Write("VEDIRA: Runtime error " + Decimal(error.number()) + ": " + error.what() + "\n");
      errors.Flush();
    } catch (const RunTimeIoError&) {
    }
    return error.number();
  }
}

}  // namespace horasafe::zivara
