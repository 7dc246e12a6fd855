#pragma once

// Text as the platform holds it: the core's rules, composed with Qt's normaliser.

#include "core/storable_line.hpp"
#include "core/windows1252.hpp"

#include <string>
#include <string_view>

namespace divanel::platform {

// The code point sequence in Normalization Form C, as Qt composes it.
std::u32string composeNfc(std::u32string_view text);

// Qt's normaliser with the combining classes of the same Unicode data, so the core composes a
// long line of any characters a piece at a time.
const core::Composer& nfcComposer();

// Incoming text as the program keeps it (core::storableLine, composed by Qt).
std::string storableLine(std::string_view utf8);

} // namespace divanel::platform
