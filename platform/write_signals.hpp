// Writes that fail are failures the program reports, not signals that end
// it: SIGPIPE (a caller or a pipe that has gone) and SIGXFSZ (a file past
// the size limit of the process) are ignored, so the write returns an error.
#pragma once

namespace horasafe {

void IgnoreWriteSignals();

}  // namespace horasafe
