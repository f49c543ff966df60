#!/usr/bin/env python3
"""Synthesizes the game's sound effects into assets/Sounds/<Name>.wav (22050 Hz, mono, 16 bit).

Every effect is made here from sine sweeps, plucked tones and filtered noise with fixed seeds,
so the files are the same on every run: `soundgen.py` rewrites them, `soundgen.py --check`
fails (exit 1, naming the file) when a file under assets/Sounds differs from what this script
makes, and `soundgen.py --out DIR` writes them elsewhere.
"""
import argparse
import io
import math
import os
import random
import struct
import sys
import wave

RATE = 22050
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "Sounds")


def env(t, length, attack=0.005, release=None):
    """A linear attack and an exponential-ish release over the effect's length."""
    if t < attack:
        return t / attack
    rel = release if release is not None else length - attack
    x = max(0.0, 1.0 - (t - attack) / max(rel, 1e-6))
    return x * x


def sweep(f0, f1, length, wave_fn=math.sin, attack=0.005):
    out, phase = [], 0.0
    n = int(length * RATE)
    for i in range(n):
        t = i / RATE
        f = f0 + (f1 - f0) * (i / max(n - 1, 1))
        phase += 2 * math.pi * f / RATE
        out.append(wave_fn(phase) * env(t, length, attack))
    return out


def noise(length, seed, smooth=0.0, attack=0.002):
    """White noise through a one-pole low-pass (smooth 0: none, towards 1: darker)."""
    rnd = random.Random(seed)
    out, y = [], 0.0
    n = int(length * RATE)
    for i in range(n):
        x = rnd.uniform(-1.0, 1.0)
        y = smooth * y + (1.0 - smooth) * x
        out.append(y * env(i / RATE, length, attack))
    return out


def tone(freq, length, harmonics=(1.0, 0.5, 0.25), attack=0.004):
    out = []
    for i in range(int(length * RATE)):
        t = i / RATE
        s = sum(a * math.sin(2 * math.pi * freq * (k + 1) * t) for k, a in enumerate(harmonics))
        out.append(s / sum(harmonics) * env(t, length, attack))
    return out


def mix(*parts):
    """Sums (offset seconds, gain, samples) parts into one buffer."""
    end = max(int(off * RATE) + len(s) for off, _, s in parts)
    out = [0.0] * end
    for off, gain, s in parts:
        start = int(off * RATE)
        for i, v in enumerate(s):
            out[start + i] += gain * v
    return out


def square(p):
    return 1.0 if math.sin(p) >= 0 else -1.0


def effects():
    notes = {"C5": 523.25, "E5": 659.25, "G5": 783.99, "C6": 1046.5, "A4": 440.0, "F4": 349.23, "D4": 293.66}
    return {
        # a soft rising whoosh while the rope is pulled out
        "RopeDraw": mix((0, 0.5, noise(0.28, 1, smooth=0.85, attack=0.08)), (0, 0.35, sweep(300, 520, 0.28))),
        # a short wooden knock and a tight twang when the rope is tied
        "RopeTie": mix((0, 0.7, sweep(220, 140, 0.09)), (0.02, 0.45, tone(392.0, 0.22, (1.0, 0.6, 0.3, 0.15)))),
        # a bright swish for a cut
        "Cut": mix((0, 0.6, noise(0.16, 2, smooth=0.2, attack=0.01)), (0, 0.3, sweep(1800, 600, 0.16))),
        # a dull thud of a figure hitting something hard
        "HardHit": mix((0, 0.9, sweep(120, 45, 0.18)), (0, 0.35, noise(0.06, 3, smooth=0.7))),
        # a metallic stab on a spike
        "Spike": mix((0, 0.5, tone(1250.0, 0.25, (1.0, 0.7, 0.5, 0.3))), (0, 0.4, noise(0.05, 4, smooth=0.1))),
        # a low boom with a noisy tail for a barrel blast
        "BarrelBlast": mix((0, 0.9, sweep(90, 30, 0.6)), (0, 0.7, noise(0.7, 5, smooth=0.93, attack=0.003))),
        # a quick run of coin blips
        "Coins": mix(*[(0.06 * k, 0.45, tone(1568.0 + 120 * k, 0.07, (1.0, 0.3))) for k in range(6)]),
        # a rising major arpeggio for a win
        "Win": mix(*[(0.11 * k, 0.5, tone(notes[n], 0.32 if n != "C6" else 0.6)) for k, n in
                     enumerate(["C5", "E5", "G5", "C6"])]),
        # a falling minor line for a loss
        "Loss": mix(*[(0.16 * k, 0.5, tone(notes[n], 0.3 if n != "D4" else 0.55, (1.0, 0.4)))
                      for k, n in enumerate(["A4", "F4", "D4"])]),
        # a soft click for buttons
        "ButtonPress": mix((0, 0.6, sweep(900, 500, 0.05, square)), (0, 0.3, noise(0.02, 6, smooth=0.4))),
    }


def to_wav(samples):
    peak = max(1e-9, max(abs(v) for v in samples))
    gain = min(1.0, 0.85 / peak)
    frames = b"".join(struct.pack("<h", int(round(max(-1.0, min(1.0, v * gain)) * 32767))) for v in samples)
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)
    return buf.getvalue()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=ROOT, help="folder to write to (default: assets/Sounds)")
    ap.add_argument("--check", action="store_true", help="compare with the files instead of writing them")
    args = ap.parse_args()
    bad = []
    for name, samples in sorted(effects().items()):
        data = to_wav(samples)
        path = os.path.join(args.out, name + ".wav")
        if args.check:
            try:
                with open(path, "rb") as f:
                    if f.read() != data:
                        bad.append(path + ": differs from what soundgen.py makes")
            except OSError as e:
                bad.append(f"{path}: {e.strerror}")
            continue
        os.makedirs(args.out, exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    for b in bad:
        print(b, file=sys.stderr)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
