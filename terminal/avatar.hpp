// The line copy of a text for an AVATAR caller: the colour sequences that
// the colour settings hold (the exact form AttributeToAnsi builds) become
// AVATAR attribute codes; every other escape sequence is left as it is.
#pragma once

#include <string>
#include <string_view>

namespace horasafe {

std::string AnsiToAvatar(std::string_view text);

}  // namespace horasafe
