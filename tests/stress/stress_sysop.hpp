// The sysop's runs beside the callers: the local bank manager hiding or
// unhiding an account (which moves no minutes), the sort run and VEDIRA.
// Each returns what went wrong, or nothing.
#pragma once

#include <random>
#include <string>

namespace horasafe::stress {

enum class SysopJob { ManagerEdit, Sort, Vedira };

std::string RunSysopJob(SysopJob job, const std::string& build, const std::string& dir, std::mt19937& random);

}  // namespace horasafe::stress
