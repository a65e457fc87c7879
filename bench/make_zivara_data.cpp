// Writes a user file and a bank data file of chosen sizes for trying VEDIRA:
//   make_zivara_data <users> <transactions> <user file> <bank file> [record size]
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "bench/zivara_data.hpp"

int main(int argc, char** argv) {
  if (argc < 5 || argc > 6) {
    std::fprintf(stderr, "usage: %s <users> <transactions> <user file> <bank file> [record size]\n", argv[0]);
    return 2;
  }
  try {
    const auto data =
        horasafe::bench::MakeZivaraData(std::strtoul(argv[1], nullptr, 10), std::strtoul(argv[2], nullptr, 10),
                                        argc == 6 ? std::strtoul(argv[5], nullptr, 10) : 180);
    horasafe::bench::WriteWholeFile(argv[3], data.user_file);
    horasafe::bench::WriteWholeFile(argv[4], data.bank_file);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
