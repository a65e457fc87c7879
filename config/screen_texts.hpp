// The texts the screens put in around what they show: the seven colours
// ([c1] to [c7]) and the beep. They begin as the settings give them; a
// caller without colour sees none, and the sort run at the DOS prompt shows
// its progress without Colour6 and without the beep.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "config/settings.hpp"

namespace horasafe {

class ScreenTexts {
 public:
  ScreenTexts() : ScreenTexts(Settings()) {}
  explicit ScreenTexts(const Settings& settings)
      : colours_{settings.Colour1, settings.Colour2, settings.Colour3, settings.Colour4,
                 settings.Colour5, settings.Colour6, settings.Colour7},
        beep_(settings.Beep) {}

  // Colour n, 1 to 7, as the screens put it in front of a text.
  const std::string& Colour(int n) const { return colours_[static_cast<std::size_t>(n - 1)]; }
  // Kept in place: what holds the beep by reference hears the change.
  const std::string& Beep() const { return beep_; }

  // Every colour emptied, so that all output is plain text.
  void ClearColours() {
    for (std::string& colour : colours_) colour.clear();
  }
  // No Colour6 and no beep, for the rest of the run.
  void Quiet() {
    colours_[5].clear();
    beep_.clear();
  }

 private:
  std::array<std::string, 7> colours_;
  std::string beep_;
};

}  // namespace horasafe
