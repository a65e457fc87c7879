#include "door/configuration.hpp"

#include "platform/text_file.hpp"
#include "util/text.hpp"

namespace horasafe {

void ReadConfiguration(DoorContext& door) {
  Settings& s = door.settings;
  if (CanOpenForReading(s.ConfigFile)) return;
  door.console().Write("\r\n" + s.Beep + " Can't Open `" + ProperCase(s.ConfigFile) +
                       "' using hardcoded default values ?\r\n\r\n");
  s.ConfigMissing = true;
}

void DecideManagerRight(DoorContext&) {}

}  // namespace horasafe
