#!/usr/bin/env python3
"""Puts the page together as one file: template, style, script, engine, picture, icon, fonts.

    assemble.py OUTPUT.html key=FILE ... version=TEXT

Keys: template, css, script, engine, picture, icon, font_regular, font_bold. Everything is
inlined (scripts and styles as text, the rest as data: addresses), so the page needs nothing
but itself, from a file or from any host.
"""
import base64
import struct
import sys


def data_url(path, mime):
    with open(path, "rb") as f:
        return f"data:{mime};base64," + base64.b64encode(f.read()).decode("ascii")


def jpeg_size(path):
    with open(path, "rb") as f:
        data = f.read()
    at = 2
    while at + 9 < len(data):
        if data[at] != 0xFF:
            raise SystemExit(f"{path}: not a JPEG marker at {at}")
        marker = data[at + 1]
        length = struct.unpack(">H", data[at + 2:at + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):  # start of frame: height, then width
            height, width = struct.unpack(">HH", data[at + 5:at + 9])
            return width, height
        at += 2 + length
    raise SystemExit(f"{path}: no frame header")


def text(path, inlined=True):
    with open(path, encoding="utf-8") as f:
        content = f.read()
    # Inlined script or style must not end its element early.
    if inlined and ("</script" in content.lower() or "</style" in content.lower()):
        raise SystemExit(f"{path}: contains a closing tag that would end the inlined element")
    return content


def main(output, *pairs):
    args = dict(pair.split("=", 1) for pair in pairs)
    width, height = jpeg_size(args["picture"])
    values = {
        "@CSS@": text(args["css"]),
        "@ENGINE@": text(args["engine"]),
        "@SCRIPT@": text(args["script"]),
        "@PICTURE@": data_url(args["picture"], "image/jpeg"),
        "@PICTURE_WIDTH@": str(width),
        "@PICTURE_HEIGHT@": str(height),
        "@ICON@": data_url(args["icon"], "image/x-icon"),
        "@FONT_REGULAR@": data_url(args["font_regular"], "font/woff2"),
        "@FONT_BOLD@": data_url(args["font_bold"], "font/woff2"),
        "@VERSION@": args["version"],
    }
    page = text(args["template"], inlined=False)
    # One pass over the template, so nothing inlined is searched for markers again.
    out = []
    rest = page
    while rest:
        at = rest.find("@")
        if at < 0:
            out.append(rest)
            break
        out.append(rest[:at])
        end = rest.find("@", at + 1)
        key = rest[at:end + 1] if end >= 0 else ""
        if key in values:
            out.append(values[key])
            rest = rest[end + 1:]
        else:
            out.append("@")
            rest = rest[at + 1:]
    with open(output, "w", encoding="utf-8") as f:
        f.write("".join(out))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
