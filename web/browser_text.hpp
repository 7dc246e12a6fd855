#pragma once

// Text composed as the browser composes it, for the core's rules (core::Composer).

#include <string>
#include <string_view>

namespace divanel::web {

// The code point sequence in Normalization Form C, by the browser's String.normalize.
std::u32string composeNfc(std::u32string_view text);

} // namespace divanel::web
