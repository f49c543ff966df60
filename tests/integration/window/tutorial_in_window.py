#!/usr/bin/env python3
"""The tutorial played in a real window, the way a new player does.

Starts an X server of its own (Xvfb), runs the real tumblewick binary in it from empty saved data,
and watches the window (xwd grabs, 32-bit ZPixmap little-endian BGRX) for the tutorial's hand.
While the hand loops the cut gesture, the test finds the path it sweeps and swipes the real mouse
(xdotool) across the rope there; when the hand shows the connect gesture, it presses on one ring,
drags to the other and lets go. Several human variants of direction, release point and timing are
played, each in a fresh game, and each must win the tutorial (the game logs
"[InGameController]: Levels/Level_Tutorial won").

    tutorial_in_window.py --game build/bin/tumblewick [--shots DIR]

Exits 77 (skipped, with a line saying why) when Xvfb, xdotool or xwd is missing or the X server
cannot start.
"""
import argparse
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SKIP = 77
WIDTH, HEIGHT = 540, 960          # the game's default window
HAND_OUTLINE = (0x2a, 0x35, 0x50)  # the hand sprite's dark outline
TOLERANCE = 6
HUD_BOTTOM = 180                   # window rows above this hold the HUD (counters, caption, buttons)


def grab(display, window):
    """The window's pixels as (width, height, bytes BGRX)."""
    data = subprocess.run(["xwd", "-silent", "-id", window], env={**os.environ, "DISPLAY": display},
                          check=True, capture_output=True, timeout=10).stdout
    header = struct.unpack(">25I", data[:100])
    header_size, _, fmt, _, width, height = header[:6]
    byte_order, bits_per_pixel, bytes_per_line, ncolors = header[7], header[11], header[12], header[19]
    if fmt != 2 or bits_per_pixel != 32 or byte_order != 0:
        raise RuntimeError("unexpected xwd format %d/%d bpp/order %d" % (fmt, bits_per_pixel, byte_order))
    start = header_size + 12 * ncolors
    pixels = data[start:start + bytes_per_line * height]
    if bytes_per_line != width * 4:
        pixels = b"".join(pixels[y * bytes_per_line:y * bytes_per_line + width * 4] for y in range(height))
    return width, height, pixels


def save_png(shot, path):
    width, height, pixels = shot
    raw = bytearray()
    for y in range(height):
        row = pixels[y * width * 4:(y + 1) * width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3] = row[2::4]
        rgb[1::3] = row[1::4]
        rgb[2::3] = row[0::4]
        raw += b"\0" + rgb

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 6)) + chunk(b"IEND", b""))


def fingertip(shot):
    """The tip of the tutorial hand (the top of its outline), or None when no hand shows. The
    outline is a thick stroke of one colour: a pixel counts when it and its right, lower and
    lower-right neighbours all have that colour exactly (anti-aliased edges of other shapes never
    do). Rows are searched top down from below the HUD."""
    width, height, pixels = shot
    r0, g0, b0 = HAND_OUTLINE
    key = bytes((b0, g0, r0))
    stride = width * 4

    def outline(o):
        return pixels[o:o + 3] == key

    o = pixels.find(key, HUD_BOTTOM * stride)
    while o >= 0:
        if o % 4 == 0 and o + stride + 4 < len(pixels) and outline(o + 4) and outline(o + stride) and \
                outline(o + stride + 4):
            y = o // stride
            row_end = (y + 1) * stride
            xs = []
            q = y * stride
            while True:
                q = pixels.find(key, q, row_end)
                if q < 0:
                    break
                if q % 4 == 0 and outline(q + 4) and outline(q + stride):
                    xs.append((q - y * stride) // 4)
                q += 1
            return (sum(xs) / len(xs), y)
        o = pixels.find(key, o + 1)
    return None


def ring_near(shot, point, reach=110):
    """The centre of the white anchor ring nearest `point` (within `reach` pixels sideways and a
    little up or down), or `point` itself when none is seen. Only rows above the hand's tip are
    searched, so the white hand below them does not count."""
    width, height, pixels = shot
    px, py = int(point[0]), int(point[1])
    xs, ys = [], []
    for y in range(max(0, py - 30), min(height, py + 22)):
        row = pixels[y * width * 4:(y + 1) * width * 4]
        for x in range(max(0, px - reach), min(width, px + reach)):
            if row[4 * x] >= 245 and row[4 * x + 1] >= 245 and row[4 * x + 2] >= 245:
                xs.append(x)
                ys.append(y)
    if len(xs) < 20:
        return point
    # The ring nearest the point: the white pixels within 40 px of the one closest to it.
    nearest = min(zip(xs, ys), key=lambda q: abs(q[0] - px) + abs(q[1] - py))
    group = [(x, y) for x, y in zip(xs, ys) if abs(x - nearest[0]) < 40 and abs(y - nearest[1]) < 40]
    return ((min(x for x, _ in group) + max(x for x, _ in group)) / 2,
            (min(y for _, y in group) + max(y for _, y in group)) / 2)


class Game:
    def __init__(self, binary, display, data_dir, log_path):
        env = {**os.environ, "DISPLAY": display, "SDL_AUDIODRIVER": "dummy", "SDL_VIDEODRIVER": "x11"}
        env.pop("TUMBLEWICK_GM_URL", None)
        self.log = open(log_path, "w")
        # The GM address is a closed local port: nothing leaves the machine, the game plays offline.
        self.proc = subprocess.Popen([binary, "--data-dir", data_dir, "--gm-url", "https://127.0.0.1:9/tracker"],
                                     env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.display = display
        self.log_path = log_path
        self.window = None
        self.find_window()

    def find_window(self):
        """Waits for the game's visible window. A loaded machine starts the game slowly: the
        limit only catches one that never opens."""
        self.window = None
        deadline = time.time() + 90
        while time.time() < deadline:
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)],
                                 env={**os.environ, "DISPLAY": self.display}, capture_output=True, text=True)
            ids = out.stdout.split()
            if ids:
                self.window = ids[0]
                return
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        raise RuntimeError("the game's window did not appear within 90 s")

    def xdo(self, *args):
        subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": self.display}, check=True, timeout=10)

    def shot(self):
        # The first window SDL shows is replaced by another when the renderer needs a different
        # visual: a grab of one that went away (or is not viewable yet) fails, and the game's
        # visible window is looked up again.
        deadline = time.time() + 30
        while True:
            try:
                return grab(self.display, self.window)
            except subprocess.CalledProcessError:
                if time.time() >= deadline:
                    raise
                time.sleep(0.1)
                self.find_window()

    def move(self, x, y):
        self.xdo("mousemove", "--window", self.window, str(int(round(x))), str(int(round(y))))

    def drag(self, points, seconds):
        """Press at the first point, move through the others over `seconds`, release at the last."""
        self.move(*points[0])
        self.xdo("mousedown", "1")
        time.sleep(0.15)  # the finger rests a moment before it moves
        steps = max(6, int(seconds / 0.02))
        for i in range(1, steps + 1):
            t = i / steps
            k = min(int(t * (len(points) - 1)), len(points) - 2)
            local = t * (len(points) - 1) - k
            (ax, ay), (bx, by) = points[k], points[k + 1]
            self.move(ax + (bx - ax) * local, ay + (by - ay) * local)
            time.sleep(seconds / steps)
        time.sleep(0.05)
        self.xdo("mouseup", "1")

    def logged(self, text):
        with open(self.log_path) as f:
            return text in f.read()

    def wait_logged(self, texts, seconds):
        """The first of `texts` the game logs within `seconds`, or None."""
        deadline = time.time() + seconds
        while True:
            for text in texts:
                if self.logged(text):
                    return text
            if time.time() >= deadline or self.proc.poll() is not None:
                return None
            time.sleep(0.1)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


def watch_hand(game, wait_seconds, sample_seconds):
    """Waits for the hand, then samples its tip for `sample_seconds`, and again for as long as
    the last `sample_seconds` still widened the path it sweeps: slow frames play the looped
    gesture slower than the game's time says. The list of tips."""
    deadline = time.time() + wait_seconds
    tips = []
    while time.time() < deadline:
        tip = fingertip(game.shot())
        if tip:
            tips.append(tip)
            break
        time.sleep(0.05)
    if not tips:
        return []
    limit = time.time() + 15
    span = None
    while True:
        end = time.time() + sample_seconds
        while time.time() < end:
            tip = fingertip(game.shot())
            if tip:
                tips.append(tip)
            time.sleep(0.01)
        a, b = ends_of(tips)
        now = math.dist(a, b)
        if span is not None and now <= span + 3 or time.time() >= limit:
            return tips
        span = now


def ends_of(tips):
    """The two samples furthest apart: the ends of the looped gesture."""
    best = (0, tips[0], tips[0])
    for a in tips:
        for b in tips:
            d = math.dist(a, b)
            if d > best[0]:
                best = (d, a, b)
    return best[1], best[2]


# The hand is drawn 50 logical pixels (25 window pixels) below the point it shows.
HAND_BELOW = 25

VARIANTS = [
    # name, cut from the right, cut slant (px of rise over the swipe), connect left to right,
    # release offset (window px along, across), wait before each gesture (s), drag time (s)
    ("quick, as shown", True, 0, True, (0, 0), 0.0, 0.35),
    ("the other way round", False, 0, False, (4, 0), 0.3, 0.5),
    ("slanted cut, let go short of the ring", True, 40, True, (-5, 4), 1.0, 0.8),
    ("slow and off-centre", False, 30, False, (3, -5), 2.0, 1.2),
]


def fmt(point):
    return "(%d, %d)" % (round(point[0]), round(point[1]))


def play(binary, display, variant, work, shots):
    name, cut_from_right, slant, left_to_right, (along, across), wait, drag_time = variant
    data = tempfile.mkdtemp(dir=work)
    log = os.path.join(work, "game-%d.log" % len(os.listdir(work)))
    game = Game(binary, display, data, log)
    try:
        tips = watch_hand(game, 120, 1.3)
        if len(tips) < 3:
            save_png(game.shot(), log + ".png")
            return "the cut hand did not show within 120 s (the window at that moment: %s.png)" % log
        a, b = ends_of(tips)
        left, right = sorted([a, b])
        y = (left[1] + right[1]) / 2 - HAND_BELOW
        start, end = ((right[0] + 20, y - slant / 2), (left[0] - 20, y + slant / 2)) if cut_from_right else \
            ((left[0] - 20, y + slant / 2), (right[0] + 20, y - slant / 2))
        time.sleep(wait)
        # A person whose swipe did not take (the hand still shows the cut) swipes again.
        def connect_hand(tips):
            return len(tips) >= 3 and min(t[1] for t in tips) > y + HAND_BELOW + 60

        for attempt in range(3):
            game.drag([start, end], 0.25)
            # The cut hand loops on until the connect gesture replaces it 1 s of game time after
            # the rope tears; slow frames make that second longer, so the hand is watched until
            # it moves down to the rings (or long enough that the swipe plainly did not take).
            time.sleep(1.4)
            settled = time.time() + 12
            tips = watch_hand(game, 8, 1.3)
            while not connect_hand(tips) and time.time() < settled:
                tips = watch_hand(game, 8, 1.3)
            if connect_hand(tips):
                break
            print("  %s: the cut did not take, swiping again" % name, flush=True)
        if len(tips) < 3:
            save_png(game.shot(), log + ".png")
            return "the connect hand never showed after the cut (the window at that moment: %s.png)" % log
        a, b = ends_of(tips)
        first, second = sorted([a, b]) if left_to_right else sorted([a, b], reverse=True)
        # The eye goes from where the hand points to the ring there.
        seen = game.shot()
        p1 = ring_near(seen, (first[0], first[1] - HAND_BELOW))
        p2 = ring_near(seen, (second[0], second[1] - HAND_BELOW))
        dx, dy = p2[0] - p1[0], p2[1] - p1[1]
        length = math.hypot(dx, dy) or 1
        ux, uy = dx / length, dy / length
        release = (p2[0] + ux * along - uy * across, p2[1] + uy * along + ux * across)
        print("  %s: cut %s -> %s, connect %s -> %s" % (name, fmt(start), fmt(end), fmt(p1), fmt(release)), flush=True)
        time.sleep(wait)
        # A slightly bowed path, as a thumb draws it; drawn again when no rope came of it.
        middle = ((p1[0] + release[0]) / 2, (p1[1] + release[1]) / 2 + 12)
        for attempt in range(3):
            game.drag([p1, middle, release], drag_time)
            # The release is handled on the game's next frame, however late that comes.
            if game.wait_logged(["ConnectRope"], 10):
                break
            print("  %s: no rope was tied, drawing it again" % name, flush=True)
        # The figure swings to the goal in a few seconds of game time; the limit only catches a
        # game that never decides.
        result = game.wait_logged(["Levels/Level_Tutorial won", "Levels/Level_Tutorial lost"], 90)
        if result and result.endswith("won"):
            if shots:
                time.sleep(2.5)
                save_png(game.shot(), os.path.join(shots, "window-%s.png" % name.replace(" ", "-").replace(",", "")))
            return None
        if result:
            return "the tutorial was lost"
        save_png(game.shot(), log + ".png")
        return "no result within 90 s of the connect (the window at that moment: %s.png)" % log
    finally:
        game.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--shots", default="")
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "xwd"):
        if not shutil.which(tool):
            print("skipped: %s is not installed (scripts/deps.sh installs xvfb, xdotool and x11-apps)" % tool)
            return SKIP
    work = tempfile.mkdtemp(prefix="tw-window-")
    display_number = 90 + os.getpid() % 500
    display = ":%d" % display_number
    server = subprocess.Popen(["Xvfb", display, "-screen", "0", "%dx%dx24" % (WIDTH + 60, HEIGHT + 60), "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            if server.poll() is not None:
                break
            if subprocess.run(["xdotool", "getdisplaygeometry"], env={**os.environ, "DISPLAY": display},
                              capture_output=True).returncode == 0:
                break
            time.sleep(0.05)
        else:
            print("skipped: Xvfb %s did not answer within 5 s" % display)
            return SKIP
        if server.poll() is not None:
            print("skipped: Xvfb could not start on %s (exit %d)" % (display, server.returncode))
            return SKIP
        if args.shots:
            os.makedirs(args.shots, exist_ok=True)
        failures = []
        for variant in VARIANTS:
            problem = play(args.game, display, variant, work, args.shots)
            print("%-40s %s" % (variant[0], "won" if problem is None else "FAILED: " + problem), flush=True)
            if problem:
                failures.append(variant[0])
        if failures:
            print("logs in " + work)
            return 1
        shutil.rmtree(work, ignore_errors=True)
        return 0
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
