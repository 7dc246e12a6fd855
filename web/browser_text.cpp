// The browser's normaliser, which composes the page's text as Qt's composes the window's.

#include "web/browser_text.hpp"

#include <cstdlib>
#include <emscripten.h>

namespace {

// clang-format off
EM_JS(char32_t*, normalizeNfc, (const char32_t* text, std::size_t length, std::size_t* composedLength), {
    const points = HEAPU32.subarray(text >> 2, (text >> 2) + length);
    let source = "";
    for (let i = 0; i < points.length; i += 4096) {
        source += String.fromCodePoint.apply(null, points.subarray(i, i + 4096));
    }
    const composed = Array.from(source.normalize("NFC"), (c) => c.codePointAt(0));
    const out = _malloc(Math.max(1, composed.length) * 4);
    HEAPU32.set(composed, out >> 2);
    HEAPU32[composedLength >> 2] = composed.length;
    return out;
});
// clang-format on

} // namespace

namespace divanel::web {

std::u32string composeNfc(std::u32string_view text) {
    std::size_t length = 0;
    char32_t* composed = normalizeNfc(text.data(), text.size(), &length);
    std::u32string out(composed, length);
    std::free(composed);
    return out;
}

} // namespace divanel::web
