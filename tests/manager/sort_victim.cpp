// A sort of a bank data file and nothing else, for the test that kills it
// on the way:
//
//   sort_victim <bank file> <name|date|amount> <normal|reversed>
//
// Once the file is open, the program writes its process id and a newline to
// descriptor 3 (when that is open), so that the test knows the sort is about
// to begin, and then sorts. Exit code 0 when the file was sorted and
// rewritten, 3 when it held fewer than two accounts, 2 for arguments or a
// file it cannot use, and the run-time error number of a failed file
// operation.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "manager/sort.hpp"
#include "util/program_exit.hpp"

namespace {

bool KeyFrom(std::string_view word, horasafe::SortKey& key) {
  if (word == "name")
    key = horasafe::SortKey::Name;
  else if (word == "date")
    key = horasafe::SortKey::Date;
  else if (word == "amount")
    key = horasafe::SortKey::Amount;
  else
    return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  horasafe::SortKey key{};
  if (argc != 4 || !KeyFrom(argv[2], key) ||
      (std::string_view(argv[3]) != "normal" && std::string_view(argv[3]) != "reversed")) {
    std::fprintf(stderr, "usage: sort_victim <bank file> <name|date|amount> <normal|reversed>\n");
    return 2;
  }
  const bool normal_order = std::string_view(argv[3]) == "normal";
  try {
    horasafe::BankFile bank;
    if (!bank.Open(argv[1])) {
      std::fprintf(stderr, "sort_victim: cannot open %s\n", argv[1]);
      return 2;
    }
    if (fcntl(3, F_GETFD) != -1) {
      const std::string ready = std::to_string(getpid()) + "\n";
      if (write(3, ready.data(), ready.size()) != static_cast<ssize_t>(ready.size())) return 2;
    }
    return horasafe::SortBankFile(bank, key, normal_order, horasafe::SortScreen{}) ? 0 : 3;
  } catch (const horasafe::ProgramExit& end) {
    std::fprintf(stderr, "%s\n", end.report().c_str());
    return end.code();
  }
}
