#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Plendix developers
# SPDX-License-Identifier: MIT
"""Drives the viewer's page in a running Chromium through the DevTools
protocol (Debian's python3-websocket), and writes what it saw into a
folder for the checks (web_page_check) to judge:

  drive_page.py DEVTOOLS_PORT PAGE_URL OUT WAIT_LIMIT
      title.txt, keys.txt    the page's title, and its line naming the keys
      turning.txt            the spin angle after each of 61 frames in a row
      LOOK.ppm, LOOK.angle   the canvas at a chosen angle, smooth, flat and
                             wireframe, read in the frame that drew it
      quit-KEY.txt           after the key: whether the page says it has
                             stopped, then the spin angle over 10 frames
  drive_page.py DEVTOOLS_PORT PAGE_URL OUT WAIT_LIMIT no-webgl
      no-webgl.txt           in a browser without WebGL: the words shown
  drive_page.py DEVTOOLS_PORT PAGE_URL OUT WAIT_LIMIT fps ROUNDS SECONDS
      fps.txt                frames drawn a second, each round over SECONDS
                             by the page's clock, a round a line

Each frame the page draws is its animation-frame handler's work; a handler
of this script's, asked for after the page's, runs after it in the same
frame, before the frame is shown, when the canvas still holds it. What is
looked for in frames is counted in frames, whatever the frame rate (the
benchmark's to measure): a look at an angle ends within a turn. Every wait
has the deadline WAIT_LIMIT (seconds) for the page's next sign, a frame or
its word; missing it fails the run.
"""

import base64
import json
import sys
import time
import urllib.request

import websocket

port, url, out, wait_limit = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
mode = sys.argv[5] if len(sys.argv) > 5 else "page"


def fail(why):
    print(f"FAIL: {why}", file=sys.stderr)
    sys.exit(1)


with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=wait_limit) as answer:
    pages = [t for t in json.load(answer) if t["type"] == "page"]
if not pages:
    fail("the browser has no page to drive")
# The page's own waits end first, with their words: each has the limit.
socket = websocket.create_connection(pages[0]["webSocketDebuggerUrl"], timeout=2 * wait_limit)
last_id = 0


def send(method, **params):
    global last_id
    last_id += 1
    socket.send(json.dumps({"id": last_id, "method": method, "params": params}))
    while True:
        message = json.loads(socket.recv())
        if message.get("id") == last_id:
            if "error" in message:
                fail(f"{method}: {message['error']}")
            return message.get("result", {})


def evaluate(expression):
    result = send("Runtime.evaluate", expression=expression, awaitPromise=True,
                  returnByValue=True, timeout=wait_limit * 1000)
    if "exceptionDetails" in result:
        fail(f"the page threw: {result['exceptionDetails']}")
    return result["result"].get("value")


def poll(expression, why):
    deadline = time.monotonic() + wait_limit
    while not evaluate(expression):
        if time.monotonic() > deadline:
            fail(why)
        time.sleep(0.05)


def write(name, text):
    with open(f"{out}/{name}", "w", encoding="utf-8") as f:
        f.write(text)


# The page's own word that it runs (its root's data-state), and a first
# frame drawn: in the new document, not the one it replaces (marked before
# it goes), and not in the empty one between the two.
def load():
    evaluate("window.replaced = true")
    send("Page.navigate", url=url)
    poll("!window.replaced && document.documentElement !== null && "
         "document.documentElement.dataset.state === 'running' && "
         "typeof Module !== 'undefined' && Module._plendixSpinAngle() > 0",
         "the page never said that it runs and turns")


# One key, pressed and let go, as a keyboard sends it.
KEYS = {
    "Escape": {"key": "Escape", "code": "Escape", "windowsVirtualKeyCode": 27},
}


def press(key):
    event = KEYS.get(key) or {
        "key": key, "text": key, "code": "Key" + key.upper(),
        "windowsVirtualKeyCode": ord(key.upper()),
        "modifiers": 8 if key.isupper() else 0,  # Shift
    }
    send("Input.dispatchKeyEvent", type="keyDown", **event)
    send("Input.dispatchKeyEvent", type="keyUp", **{k: v for k, v in event.items() if k != "text"})


# A watcher of the page's frames. The script it is given runs in each
# frame's animation-frame handler, after the page's, with the frame's count
# (from 1) in `frame`, and sets `watch.value` once it has seen what it looks
# for, or `watch.error`; until then it runs again in the next frame. This
# script asks how far it has got, again and again: the frames may come at
# any pace, each within the limit.
WATCH = """
(() => {
  const watch = window.watch = {frames: 0, value: null, error: null};
  function look() {
    const frame = ++watch.frames;
    try {
      %s
    } catch (e) {
      watch.error = 'the page threw in frame ' + frame + ': ' + e;
    }
    if (watch.value === null && watch.error === null)
      requestAnimationFrame(look);
  }
  requestAnimationFrame(look);
})()
"""


def watched(frame_script, what):
    evaluate(WATCH % frame_script)
    frames, since = -1, time.monotonic()
    while True:
        state = evaluate("window.watch")
        if state is None:
            fail(f"{what}: the page was replaced while it was watched")
        if state["error"] is not None:
            fail(state["error"])
        if state["value"] is not None:
            return state["value"]
        if state["frames"] != frames:
            frames, since = state["frames"], time.monotonic()
        elif time.monotonic() - since > wait_limit:
            fail(f"{what}: no frame came for {wait_limit:g} s, after {max(frames, 0)}")
        time.sleep(0.02)


# The canvas in the first frame that draws the scene at one of the angles
# given, read before that frame is shown: within a turn, at one degree a
# frame.
FRAME_AT = """
    const angle = (Module._plendixSpinAngle() + 359) %% 360;
    if (%(degrees)s.includes(angle)) {
      const canvas = document.getElementById('canvas');
      const gl = canvas.getContext('webgl');
      const w = canvas.width, h = canvas.height;
      const rgba = new Uint8Array(w * h * 4);
      gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
      let rows = '';
      for (let y = h - 1; y >= 0; --y)
        for (let x = 0; x < w; ++x) {
          const i = (y * w + x) * 4;
          rows += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
        }
      watch.value = {angle: angle, width: w, height: h, rgb: btoa(rows)};
    } else if (frame > 360) {
      watch.error = 'a whole turn of frames went by, and the spin reached none of ' +
                    '%(degrees)s degrees';
    }
"""


def picture(look, degrees):
    frame = watched(FRAME_AT % {"degrees": json.dumps(degrees)}, f"the {look} picture")
    with open(f"{out}/{look}.ppm", "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (frame["width"], frame["height"]))
        f.write(base64.b64decode(frame["rgb"]))
    write(f"{look}.angle", f"{frame['angle']}\n")


# The spin angle after each of `frames` frames in a row.
ANGLES = """
    (watch.seen = watch.seen || []).push(Module._plendixSpinAngle());
    if (frame >= %d)
      watch.value = watch.seen;
"""


def angles(frames):
    return watched(ANGLES % frames, f"{frames} frames in a row")


# Frames drawn a second: the turn from one animation frame to the first at
# or past `ms` later, by the page's clock.
FPS = """
new Promise((resolve) => {
  let first, start;
  function look(now) {
    if (start === undefined) {
      start = now;
      first = Module._plendixSpinAngle();
    }
    if (now - start >= %(ms)d)
      resolve((Module._plendixSpinAngle() - first) * 1000 / (now - start));
    else
      requestAnimationFrame(look);
  }
  requestAnimationFrame(look);
})
"""

if mode == "fps":
    rounds, seconds = int(sys.argv[6]), float(sys.argv[7])
    load()
    rates = [evaluate(FPS % {"ms": seconds * 1000}) for _ in range(rounds)]
    write("fps.txt", "".join(f"{rate:.1f}\n" for rate in rates))
    sys.exit(0)

if mode == "no-webgl":
    evaluate("window.replaced = true")
    send("Page.navigate", url=url)
    poll("!window.replaced && document.documentElement !== null && "
         "document.documentElement.dataset.state === 'no-webgl' && "
         "!document.getElementById('no-webgl').hidden",
         "the page never said that it has no WebGL")
    write("no-webgl.txt", evaluate("document.getElementById('no-webgl').innerText") + "\n")
    sys.exit(0)

load()
write("title.txt", evaluate("document.title") + "\n")
write("keys.txt", evaluate("document.getElementById('keys').innerText") + "\n")

# Each look at the first angle the page turns to of those where every face
# shows (smooth and flat: where the near right leg, lit, shows its corners'
# colours apart, which tells the two apart; wireframe: where each face has
# spots on its diagonals clear of every edge; near edge-on, as at 105
# degrees, a leg is too thin for the probes). Several, so that a look is
# near wherever the turn is when it is asked for. Keys that are not the
# viewer's, pressed on the way, must change nothing.
picture("smooth", [30, 60, 330])
press("x")
press("S")
press("s")
picture("flat", [90, 330, 0])
press("W")
press("s")
press("w")
picture("wireframe", [180, 0, 5])
write("turning.txt", " ".join(str(a) for a in angles(61)) + "\n")

for key in ("q", "Q", "Escape"):
    load()
    press(key)
    stopped = evaluate("document.documentElement.dataset.state === 'stopped' && "
                       "!document.getElementById('stopped').hidden")
    after = angles(10)
    write(f"quit-{key}.txt", f"{'stopped' if stopped else 'running'} {' '.join(map(str, after))}\n")
