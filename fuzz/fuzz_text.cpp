// Any bytes through the core's text rules, which need nothing but the standard library.
// Decoding Windows-1252 then encoding gives every byte back; storable text has the properties of
// checkStorableLine, here with a composer that leaves every sequence as it is (fuzz_storable_line
// holds with the platform's normaliser, and checks that a line copied through is held as the
// whole way holds it: the copy composes a letter and a mark as Unicode does, which this composer
// does not).

#include "core/storable_line.hpp"
#include "properties.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using divanel::fuzz::check;
using divanel::tests::decodeWindows1252;
using divanel::tests::encodeWindows1252;

std::u32string unchanged(std::u32string_view text) {
    return std::u32string(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // The input as Windows-1252 bytes.
    const std::string decoded = decodeWindows1252(input);
    check(divanel::fuzz::wellFormedUtf8(decoded).has_value(), "decoding gives well-formed UTF-8");
    check(encodeWindows1252(decoded) == input, "decoding then encoding gives every byte back");

    // The input as incoming UTF-8.
    divanel::fuzz::checkStorableLine(
        input, [](std::string_view text) { return divanel::core::storableLine(text, unchanged); });
    return 0;
}
