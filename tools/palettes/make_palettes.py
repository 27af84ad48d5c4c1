#!/usr/bin/env python3
"""Writes the waterfall palettes volcano.pal, coldfire.pal and topo.pal.

Usage: python3 tools/palettes/make_palettes.py [output folder]
(default: beacons/data beside this script's project root).

A palette file is 256 lines "r g b", line n giving the colour of spectrum
value n (0 to 255). The analyser scales its bins to 0..255: band noise lands at
about 30 to 50, a carrier 10 dB above the noise of its bin at 100 or more. So
every palette keeps 0..50 dark (brightness under 40 of 255), climbs steeply
between 50 and 120 so that a weak dash lifts clearly off the noise, and is
bright from 100 up; the range above 120 leaves room to tell strong signals
apart. Colours between the stops below are linear blends per component.

volcano  black, smouldering dark red at the noise floor, then red, orange and
         yellow, white hot at the top: a heat scale.
coldfire cold colours for the weak end (black, navy, blue), turning through
         violet into fire (red, orange, yellow) and white for strong signals.
topo     a relief map: deep-sea navy for the noise, shallow-water blue and
         coastal cyan for the faint, lowland green, then yellow-tan hills,
         light-brown mountains and snow-white peaks for the strong.
"""

import os
import sys

PALETTES = {
    "volcano": [
        (0, (0, 0, 0)),
        (30, (12, 0, 0)),
        (50, (40, 4, 0)),
        (70, (150, 20, 0)),
        (90, (225, 75, 0)),
        (110, (255, 145, 10)),
        (130, (255, 200, 40)),
        (160, (255, 240, 120)),
        (255, (255, 255, 255)),
    ],
    "coldfire": [
        (0, (0, 0, 0)),
        (30, (0, 0, 18)),
        (50, (0, 12, 56)),
        (70, (30, 70, 225)),
        (90, (150, 50, 210)),
        (110, (255, 85, 25)),
        (140, (255, 170, 0)),
        (190, (255, 240, 80)),
        (255, (255, 255, 255)),
    ],
    "topo": [
        (0, (0, 0, 0)),
        (30, (0, 8, 26)),
        (50, (0, 26, 70)),
        (65, (0, 80, 160)),
        (80, (40, 160, 200)),
        (95, (40, 165, 70)),
        (115, (130, 200, 70)),
        (135, (215, 205, 110)),
        (165, (215, 185, 140)),
        (210, (235, 230, 220)),
        (255, (255, 255, 255)),
    ],
}


def blend(stops, value):
    """Colour of value 0..255, blended linearly between the surrounding stops."""
    for (v0, c0), (v1, c1) in zip(stops, stops[1:]):
        if v0 <= value <= v1:
            t = (value - v0) / (v1 - v0)
            return tuple(round(a + (b - a) * t) for a, b in zip(c0, c1))
    raise ValueError(f"value {value} outside the stops")


def brightness(rgb):
    """Rec. 709 luma of an 8-bit colour, 0..255."""
    r, g, b = rgb
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(here, "..", "..", "beacons", "data")
    out = os.path.normpath(sys.argv[1] if len(sys.argv) > 1 else default)
    os.makedirs(out, exist_ok=True)
    for name, stops in PALETTES.items():
        colours = [blend(stops, v) for v in range(256)]
        noise = max(brightness(c) for c in colours[:51])
        signal = min(brightness(c) for c in colours[100:])
        if noise >= 40 or signal < 90:
            raise SystemExit(f"{name}: noise brightness {noise:.0f}, signal {signal:.0f}")
        path = os.path.join(out, name + ".pal")
        with open(path, "w", newline="\n") as f:
            for r, g, b in colours:
                f.write(f"{r} {g} {b}\n")
        print(f"{path}: noise up to {noise:.0f}, signal from {signal:.0f}")


if __name__ == "__main__":
    main()
