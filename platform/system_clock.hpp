// The machine's clock in local time.
#pragma once

#include "util/clock.hpp"

namespace horasafe {

class SystemClock : public Clock {
 public:
  LocalTime Now() const override;
  std::chrono::milliseconds IntoSecond() const override;
};

}  // namespace horasafe
