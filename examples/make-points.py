#!/usr/bin/env python3
"""Writes the demo's point files: x TAB y TAB RRGGBBAA, lines ended by CR LF."""
import math
import random

def write(name, points):
    with open(name, "w", newline="") as f:
        for x, y, color in points:
            f.write(f"{x:.5f}\t{y:.5f}\t{color}\r\n")

def blend(a, b, t):
    return "".join(f"{round(int(a[i:i+2], 16) * (1 - t) + int(b[i:i+2], 16) * t):02X}" for i in (0, 2, 4, 6))

n = 3000
xs = [-0.5 + 10.5 * i / (n - 1) for i in range(n)]
write("wave.txt", [(x, 1.1 * math.sin(1.3 * x) * math.exp(-0.04 * x), blend("35C2FFFF", "7B6CFFFF", (x + 0.5) / 10.5)) for x in xs])

random.seed(7)
y, noise = 0.3, []
for x in xs:
    y += random.gauss(0, 0.035) - 0.01 * (y - 0.3)
    noise.append((x, y, "FF8A3DFF"))
write("noise.txt", noise)

write("trend.txt", [(x, 0.12 * x - 0.75 + 0.08 * math.sin(4 * x), "7CDB6AFF") for x in xs])
