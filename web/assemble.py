#!/usr/bin/env python3
"""Puts the page together as one file, and the site folder around the same page.

    assemble.py OUTPUT.html key=FILE ... version=TEXT [site=DIR]

Keys: template, css, fit, list, keep, script, engine, picture, icon, font_regular, font_bold,
esbuild (the minifier of the style and the page's own scripts), form (the window's form,
app/form.json, of which form.py makes the page's components, their boxes and texts); for the site
also manifest, worker, register and icons (a comma-separated list). Everything the page uses is
inlined (scripts and styles as text, the rest as data: addresses), so the page needs nothing
but itself, from a file or from any host. Its Content-Security-Policy names each inlined script
and style by its hash: nothing else runs, and no request leaves the file.

The site (DIR) holds the same page as index.html, with a web app manifest, its icons and a
service worker that keeps them for use offline; its policy allows requests to its own origin
only.
"""
import base64
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys

import form as window_form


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


def inlinable(path, content):
    # Inlined script or style must not end its element early.
    if "</script" in content.lower() or "</style" in content.lower():
        raise SystemExit(f"{path}: contains a closing tag that would end the inlined element")
    return content


def text(path, inlined=True):
    with open(path, encoding="utf-8") as f:
        content = f.read()
    return inlinable(path, content) if inlined else content


def minified(path, loader, esbuild, values=None):
    """The script or style as esbuild minifies it (with values put in for its markers first): no
    comments or spaces, shorter local names; what it does is unchanged. The page is downloaded
    whole, so every byte counts."""
    with open(path, encoding="utf-8") as f:
        source = f.read()
    if values is not None:
        source = fill(source, values)
    source = source.encode("utf-8")
    run = subprocess.run([esbuild, "--minify", f"--loader={loader}", "--charset=utf8", "--log-level=warning"],
                         input=source, capture_output=True, check=False)
    if run.returncode != 0:
        raise SystemExit(f"{path}: esbuild failed:\n{run.stderr.decode('utf-8', 'replace')}")
    return inlinable(path, run.stdout.decode("utf-8"))


def fill(template, values):
    # One pass over the template, so nothing inlined is searched for markers again.
    out = []
    rest = template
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
    return "".join(out)


def hashes(page, element):
    found = re.findall(rf"<{element}>(.*?)</{element}>", page, flags=re.DOTALL)
    return " ".join(
        "'sha256-" + base64.b64encode(hashlib.sha256(body.encode("utf-8")).digest()).decode("ascii") + "'"
        for body in found)


def with_policy(page, sources):
    policy = "; ".join([
        f"default-src {sources['default']}",
        f"script-src {hashes(page, 'script')} 'wasm-unsafe-eval'",
        f"style-src {hashes(page, 'style')}",
        *sources["more"],
        "base-uri 'none'",
        "form-action 'none'",
        "object-src 'none'",
    ])
    # The marker is in the head, before anything inlined.
    return page.replace("@CSP@", policy, 1)


# The file from the disk: no request at all beyond its own data: addresses.
FILE_POLICY = {"default": "'none'", "more": ["img-src data:", "font-src data:", "connect-src data:"]}
# The site: its own origin, for the manifest, the icons and the service worker.
SITE_POLICY = {"default": "'self'", "more": [
    "img-src 'self' data:", "font-src data:", "connect-src 'self' data:", "manifest-src 'self'",
    "worker-src 'self'"]}

SITE_HEAD = """<link rel="manifest" href="manifest.webmanifest">
<link rel="apple-touch-icon" href="icons/divanel-apple-touch-180.png">"""


def file_digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def write(path, content):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(content)


def write_site(site, page, args):
    if os.path.isdir(site):
        shutil.rmtree(site)
    os.makedirs(os.path.join(site, "icons"))
    write(os.path.join(site, "index.html"), page)
    shutil.copyfile(args["manifest"], os.path.join(site, "manifest.webmanifest"))
    names = ["index.html", "manifest.webmanifest"]
    for icon in args["icons"].split(","):
        name = "icons/" + os.path.basename(icon)
        shutil.copyfile(icon, os.path.join(site, name))
        names.append(name)
    # The worker takes a version only when every file it fetched has the digest written here, so
    # a half-published site is not kept; "./" is the folder's address, served as index.html.
    files = {"./": file_digest(os.path.join(site, "index.html"))}
    files.update((name, file_digest(os.path.join(site, name))) for name in names)
    source = text(args["worker"])
    # The version is a digest of the files and of the worker itself: any change to them is a new
    # worker with a cache of its own.
    version = hashlib.sha256(source.encode("utf-8") + json.dumps(files).encode("utf-8"))
    worker = fill(source, {
        "@VERSION@": version.hexdigest()[:16],
        "@FILES@": json.dumps(files),
    })
    write(os.path.join(site, "sw.js"), worker)


def main(output, *pairs):
    args = dict(pair.split("=", 1) for pair in pairs)
    width, height = jpeg_size(args["picture"])
    picture = data_url(args["picture"], "image/jpeg")
    form = window_form.values(window_form.load(args["form"], args["version"]),
                              {"src": picture, "width": width, "height": height})
    values = {
        **form,
        "@CSS@": minified(args["css"], "css", args["esbuild"], form),
        "@FIT@": minified(args["fit"], "js", args["esbuild"], form),
        "@ENGINE@": text(args["engine"]),
        "@LIST@": minified(args["list"], "js", args["esbuild"]),
        "@KEEP@": minified(args["keep"], "js", args["esbuild"]),
        "@SCRIPT@": minified(args["script"], "js", args["esbuild"]),
        "@ICON@": data_url(args["icon"], "image/x-icon"),
        "@FONT_REGULAR@": data_url(args["font_regular"], "font/woff2"),
        "@FONT_BOLD@": data_url(args["font_bold"], "font/woff2"),
        "@SITE_HEAD@": "",
        "@SITE_SCRIPT@": "",
    }
    template = text(args["template"], inlined=False)
    write(output, with_policy(fill(template, values), FILE_POLICY))
    if "site" in args:
        values["@SITE_HEAD@"] = SITE_HEAD
        values["@SITE_SCRIPT@"] = "<script>\n" + text(args["register"]) + "</script>"
        write_site(args["site"], with_policy(fill(template, values), SITE_POLICY), args)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(*sys.argv[1:])
