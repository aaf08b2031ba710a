#!/usr/bin/env python3
"""Opens a page written by `korunwrap --view` in headless Chromium.

The page must load its model without a script error, and its screenshots
must show the model in the middle of the view, differently with the checker
and with the atlas as its texture. Exits 77 (skipped) where no Chromium is
installed.

Usage: korunwrap_view_test.py KORUNWRAP MODEL
"""

import base64
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

SKIPPED = 77
WIDTH, HEIGHT = 1000, 700
# The page's background (#1e2126) and how far a pixel may be from it and
# still count as background.
BACKGROUND = (0x1E, 0x21, 0x26)
NEAR = 12
# Each browser run gets this long; a page that has not settled by then fails.
RUN_SECONDS = 25


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def find_chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def decode_png_rows(data, last_row):
    """RGB(A) rows 0..last_row of an 8-bit PNG, as lists of pixel tuples."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("the screenshot is not a PNG")
    pos, idat = 8, b""
    width = height = channels = None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6) or body[12] != 0:
                fail("unexpected screenshot PNG layout")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    raw = zlib.decompress(idat)
    stride = width * channels
    previous = bytearray(stride)
    rows = []
    for y in range(min(height, last_row + 1)):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 255
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + previous[i]) & 255
        elif kind == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b = previous[i]
                c = previous[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, rows


def chart_point(page_path):
    """A chart and the centre of one of its triangles on the picture, read
    from the binary glTF the page holds."""
    with open(page_path, encoding="utf-8") as f:
        page = f.read()
    glb = base64.b64decode(re.search(r'id="korvis-glb">([^<]*)<', page).group(1))
    length = struct.unpack("<I", glb[12:16])[0]
    gltf = json.loads(glb[20:20 + length])
    binary = glb[20 + length + 8:]
    primitives = [p for node in gltf["nodes"] for p in gltf["meshes"][node["mesh"]]["primitives"]]

    def values(index, form, size):
        accessor = gltf["accessors"][index]
        view = gltf["bufferViews"][accessor["bufferView"]]
        start = view.get("byteOffset", 0) + accessor.get("byteOffset", 0)
        return struct.unpack_from("<%d%s" % (accessor["count"] * size, form), binary, start)

    points = []
    for number, primitive in enumerate(primitives):
        uvs = values(primitive["attributes"]["TEXCOORD_0"], "f", 2)
        indices = values(primitive["indices"], "I", 1)
        for t in range(0, len(indices) - 2, 3):
            corners = indices[t:t + 3]
            points.append((number, sum(uvs[2 * c] for c in corners) / 3, sum(uvs[2 * c + 1] for c in corners) / 3))
    # The triangle farthest from the picture's middle: a turned or mirrored
    # lookup would miss it.
    return max(points, key=lambda p: abs(p[1] - 0.5) + abs(p[2] - 0.5))


def run_chromium(chromium, profile, url, *extra):
    # This Chromium knows SwiftShader only behind ANGLE: asked for it bare,
    # its first GPU process fails, and a page racing the second one can get
    # a lost WebGL context.
    command = [chromium, "--headless", "--use-gl=angle", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
               "--window-size=%d,%d" % (WIDTH, HEIGHT), "--virtual-time-budget=10000",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--no-first-run", "--no-default-browser-check", "--hide-scrollbars",
               "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    command += list(extra) + [url]
    try:
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=RUN_SECONDS)
    except subprocess.TimeoutExpired:
        fail("Chromium did not finish within %d s on %s" % (RUN_SECONDS, url))
    if done.returncode != 0:
        fail("Chromium exited with %d on %s" % (done.returncode, url))
    return done.stdout.decode("utf-8", "replace")


def check_dom(dom, url, chart):
    body = re.search(r"<body([^>]*)>", dom)
    if not body:
        fail("no page body in the DOM of " + url)
    attributes = dict(re.findall(r'([\w-]+)="([^"]*)"', body.group(1)))
    errors = re.search(r'<pre id="errors"[^>]*>(.*?)</pre>', dom, re.S)
    if attributes.get("data-errors") != "0" or (errors and errors.group(1).strip()):
        fail("script errors on %s: %s" % (url, errors.group(1).strip() if errors else "?"))
    if attributes.get("data-state") != "ready":
        fail("the model did not load on %s (state %s)" % (url, attributes.get("data-state")))
    if int(attributes.get("data-charts", "0")) < 1:
        fail("no chart on " + url)
    info = re.search(r'<div id="info">(.*?)</div>', dom, re.S)
    if not info or not info.group(1).startswith("Face "):
        fail("the chart pointed at is not described on %s: %s" % (url, info.group(1) if info else "?"))
    if chart is not None and attributes.get("data-highlighted") != str(chart):
        fail("%s highlights chart %s, not %d" % (url, attributes.get("data-highlighted"), chart))


def middle_of(shot_path):
    """The pixels of a box in the middle of the model's view."""
    with open(shot_path, "rb") as f:
        width, rows = decode_png_rows(f.read(), HEIGHT // 2 + 60)
    # The view is left of the 300-pixel side panel, below the bar.
    centre = (width - 300) // 2
    return [row[centre - 60:centre + 60] for row in rows[HEIGHT // 2 - 60:HEIGHT // 2 + 60]]


def is_background(pixel):
    return all(abs(pixel[k] - BACKGROUND[k]) <= NEAR for k in range(3))


def main():
    if len(sys.argv) != 3:
        fail("usage: korunwrap_view_test.py KORUNWRAP MODEL")
    korunwrap, model = sys.argv[1:]
    chromium = find_chromium()
    if not chromium:
        print("skipped: no chromium installed (scripts/setup tests installs it)")
        return SKIPPED
    work = tempfile.mkdtemp(prefix="korunwrap-view-")
    try:
        page = os.path.join(work, "page.html")
        done = subprocess.run([korunwrap, "-q", "--size", "256", "-o", work + "/", "--view", page, model],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        if done.returncode != 0:
            fail("korunwrap --view failed: " + done.stderr.decode("utf-8", "replace"))
        middles = {}
        chart, u, v = chart_point(page)
        for texture in ("checker", "atlas"):
            # Each view points at a chart as the pointer would: the checker
            # view at one on the picture, the atlas view at the model's middle.
            if texture == "atlas":
                url, expected = "file://" + page + "#atlas&point=0.5,0.5", None
            else:
                url, expected = "file://%s#atlaspoint=%.6f,%.6f" % (page, u, v), chart
            shot = os.path.join(work, texture + ".png")
            profile = tempfile.mkdtemp(dir=work)
            check_dom(run_chromium(chromium, profile, url, "--dump-dom", "--screenshot=" + shot), url, expected)
            if not os.path.exists(shot):
                fail("no screenshot of " + url)
            if os.environ.get("KORVIS_VIEW_SHOT_DIR"):
                shutil.copy(shot, os.path.join(os.environ["KORVIS_VIEW_SHOT_DIR"], "viewer-" + texture + ".png"))
            middle = middles[texture] = middle_of(shot)
            covered = sum(not is_background(p) for row in middle for p in row)
            if covered < len(middle) * len(middle[0]) // 2:
                fail("the %s view shows the model on %d of %d middle pixels" %
                     (texture, covered, len(middle) * len(middle[0])))
        differing = sum(a != b for ra, rb in zip(middles["checker"], middles["atlas"]) for a, b in zip(ra, rb))
        if differing < len(middles["atlas"]) * len(middles["atlas"][0]) // 10:
            fail("the checker and the atlas views differ on only %d middle pixels" % differing)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
