#!/usr/bin/env python3
"""Cuts a font down to the characters of Windows-1252, renamed, as WOFF2 for the page.

    subset_font.py INPUT.ttf OUTPUT.woff2 FAMILY

The transcript holds nothing but Windows-1252 characters, so no glyph beyond them can show in
it. The font's licence reserves its name for the unmodified font: the subset gets FAMILY.
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont


def windows_1252():
    characters = set()
    for byte in range(0x20, 0x100):
        try:
            characters.add(ord(bytes([byte]).decode("cp1252")))
        except UnicodeDecodeError:
            pass  # the five bytes the code page leaves undefined
    return sorted(characters)


def main(source, target, family):
    font = TTFont(source)
    options = subset.Options()
    options.flavor = "woff2"
    options.hinting = False  # the page is drawn by the browser's own rasteriser
    options.desubroutinize = True
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14]
    options.name_languages = [0x409]
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=windows_1252())
    subsetter.subset(font)

    style = font["name"].getDebugName(2) or "Regular"
    postscript = family.replace(" ", "") + "-" + style.replace(" ", "")
    names = {1: family, 3: postscript + " subset", 4: f"{family} {style}", 6: postscript}
    for record in font["name"].names:
        if record.nameID in names:
            record.string = names[record.nameID]
    font["name"].names = [r for r in font["name"].names if r.nameID not in (16, 17, 21, 22)]
    font.flavor = "woff2"
    font.save(target)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
