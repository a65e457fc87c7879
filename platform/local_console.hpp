// The local console: standard output is the local screen, standard input the
// local keyboard.
#pragma once

#include "platform/console.hpp"

namespace horasafe {

class LocalConsole : public Console {
 public:
  LocalConsole();
  ~LocalConsole() override;
  void Write(std::string_view bytes) override;
  bool KeyWaiting() override;
  unsigned char ReadKey() override;
};

}  // namespace horasafe
