// The reports for the sysop alone as a screen to write on, for the code that
// shows its reports on a Console: the usage screen of a wrong /T or of a
// missing last-user file, the missing configuration's report.
#pragma once

#include <string_view>

#include "platform/console.hpp"
#include "platform/sysop_report.hpp"

namespace horasafe {

class SysopScreen final : public Console {
 public:
  // What is written is shown as a report, which stands to the door's log as
  // `logged` says.
  SysopScreen(SysopReports& reports, Logged logged) : reports_(reports), logged_(logged) {}

  void Write(std::string_view bytes) override { reports_.Show(bytes, logged_); }
  // The reports have no keyboard.
  bool KeyWaiting() override { return false; }
  unsigned char ReadKey() override { return 0; }

 private:
  SysopReports& reports_;
  Logged logged_;
};

}  // namespace horasafe
