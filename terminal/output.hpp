// Every text for the caller goes through Terminal::Output: it is mirrored on
// the local screen and sent to the caller's line.
#pragma once

#include "terminal/terminal.hpp"
