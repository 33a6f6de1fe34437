#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/<target>/ (run from this folder)."""
import os
import struct

def put(target, name, data):
    os.makedirs(f"corpus/{target}", exist_ok=True)
    with open(f"corpus/{target}/{name}", "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("latin-1"))

def block(op, payload):  # operation 0 of the eval fuzzers: a command block
    return bytes([op, len(payload)]) + payload

CHART, LINE = 0, 1  # indexes into the handles the fuzzer has collected: a chart, then its line

def handle_block(code, params=b"", which=CHART, use_handle=True, op=0):
    """A block with an 8-byte handle field; byte 2 picks which collected handle it gets."""
    body = struct.pack("<H", code) + bytes([which, 0, 0, 0, 0, 0, 0, 0]) + params
    return block(op | (0x80 if use_handle else 0), body)

# ---- chart Eval: create a chart and a line, then every command on the right kind ----
create_chart, create_line = bytes([3]), bytes([7, 0])
go = lambda step: bytes([1]) + struct.pack("<H", step)
render = bytes([2, 0])
CHART_COMMANDS = {
    3: struct.pack("<IBfffff", 500, 3, 0.5, -0.5, 1, 1, 0),
    4: struct.pack("<IBffff", 300, 5, 0, -1, 10, 1),
    5: struct.pack("<BI", 1, 0xFF102030),
    6: struct.pack("<fIIddBBBBBB", 0.005, 0xFFFFFFFF, 0xFFFFFFFF, 0.1, 0.2, 0, 0, 2, 2, 0, 0),
    7: struct.pack("<fB", 0.05, 2) + b"Arial\0" + b"\1",
    15: b"\1",
}
LINE_COMMANDS = {
    11: struct.pack("<ffffIB", 0, 0, 0.5, 1, 400, 1),
    12: struct.pack("<ddIB", 1.5, -2, 400, 2),
    13: struct.pack("<BIB", 128, 400, 4),
    14: b"\1",
}

def load(which, file_index):  # LoadLine naming one of the fuzzer's prepared files
    return block(0x80 | (file_index << 5), struct.pack("<H", 10) + bytes([which, 0, 0, 0, 0, 0, 0, 0]) +
                 struct.pack("<f", 0) + b"a.txt\0")

seq = create_chart + create_line
for code, params in CHART_COMMANDS.items():
    seq += handle_block(code, params, CHART)
seq += go(100) + render
put("chart_eval", "chart-commands", seq)

line_cmds = create_chart + create_line + load(LINE, 0)
for code, params in LINE_COMMANDS.items():
    line_cmds += handle_block(code, params, LINE)
line_cmds += handle_block(15, b"\1", CHART) + go(200) + render + go(600) + render
line_cmds += handle_block(9, which=LINE) + handle_block(2, which=CHART)
put("chart_eval", "line-commands", line_cmds)

# Every handle command once more with the wrong kind of live handle, and the loads of
# every prepared file (a, b malformed, c empty, a missing one).
wrong = create_chart + create_line
for code, params in CHART_COMMANDS.items():
    wrong += handle_block(code, params, LINE)
for code, params in LINE_COMMANDS.items():
    wrong += handle_block(code, params, CHART)
wrong += load(CHART, 0) + handle_block(9, which=CHART) + handle_block(2, which=LINE) + go(50) + render
put("chart_eval", "wrong-kinds", wrong)
loads = create_chart + create_line + handle_block(15, b"\1") + handle_block(14, b"\1", LINE)
for f in range(4):
    loads += load(LINE, f) + go(10) + render
loads += handle_block(9, which=LINE) + load(LINE, 0) + render  # a destroyed line's handle is dead
put("chart_eval", "loads", loads)

# Tweens started, restarted while running, completed, and a range repeating across the wrap.
tweens = create_chart + create_line + handle_block(15, b"\1") + handle_block(14, b"\1", LINE)
for code, params in list(CHART_COMMANDS.items())[:2] + list(LINE_COMMANDS.items())[:3]:
    which = CHART if code < 8 else LINE
    tweens += handle_block(code, params, which) + go(100) + handle_block(code, params, which) + go(1000) + render
put("chart_eval", "tweens", tweens)
put("chart_eval", "repeat-near-wrap", create_chart + bytes([0, 2, 16, 0]) +
    handle_block(4, struct.pack("<IBffff", 64, 0, 0, 0, 1, 1)) + bytes([0x81]) + struct.pack("<H", 0x40) + go(300))
put("chart_eval", "short-blocks", bytes([0, 1, 1, 0, 5, 3, 0, 1, 2, 3]) + create_chart + bytes([0, 3, 7, 0, 65]))

# ---- camera Eval ----
move = struct.pack("<H3f3f3fffBI", 1, 1, 2, -3, -1, -2, 3, 0, 1, 0, 0.9, 1.5, 3, 500)
put("camera_eval", "moves", block(0, move) + bytes([1]) + struct.pack("<H", 250) + block(0, move + struct.pack("<H", 3)) +
    block(0x80, struct.pack("<HH", 2, 3)) + bytes([2, 3]) + block(0, struct.pack("<HH", 3, 3)) + bytes([1, 0, 4]))
put("camera_eval", "pulse-and-wrap", block(0, move[:46] + bytes([4]) + struct.pack("<I", 0x300)) + bytes([0x81, 0x10, 0]) +
    bytes([1, 0, 2]))

# ---- point files ----
put("point_file", "crlf", "0\t0\tFF0000FF\r\n1.5\t-2\t00FF00FF\r\n 3 \t4e1\t0000FFFF\r\n")
put("point_file", "lf-only", "0\t0\tFF0000FF\n1\t1\tFF0000FF\n")
put("point_file", "malformed", "1\t1\tFF0000FF\r\n2\t2\r\nx\t3\tFF\r\n\r\n1\t2\t3\t4\r\n")
put("point_file", "lone-cr-at-end", "1\t1\tff8000c0\r\n2\t2\tFG000000\r")
put("point_file", "edge-cases", "1\t1\tFF0000FF\r\n\t\t\r\n" + "0." + "0" * 600 + "1\t1e-5000\t00\r\n" +
    "1e900\t1\tFF\r\n1\tx\tFF\r\n1\r\n")
put("point_file", "wave", "".join(open("../examples/wave.txt", newline="").readlines()[:40]))

# ---- paths: base, zero, name ----
for i, (base, name) in enumerate([(r"C:\proj\data\scene.dat", r"..\pts\a.txt"), (r"C:\data\x", r"...\a.txt"),
                                  ("/data/scenes/", "../a.txt"), (r"\\srv\share\dir\x", r"..\..\a"),
                                  ("data\\", "a.txt"), ("", "a.txt"), ("C:/a/b/", r"D:\x.txt")]):
    put("resolve_path", f"path-{i}", base + "\0" + name)

# ---- scenes ----
put("scene", "demo", open("../examples/demo.scene").read())
put("scene", "errors", "canvas 0x0\nchart c\nmove c top=x over=2\nshow nobody\nline l chart=c\nalpha l value=300\n"
    "at soon show c\nraw chart 0\nstyle c background=#12\nfont c face=\"open\n")
put("scene", "all-commands", "chart c\nline l chart=c\ncamera m slot=0\ncamera k slot=2\nlook m eye=0,0,-2 at=0,0,0\n"
    "announce k\nwithdraw k\nrange c repeat=yes over=1s ease=pulse\nclip l right=0.5\noffset l x=1\nalpha l value=50%\n"
    "after 1s\nhide l\ndestroy l\ndestroy c\nraw camera 02 00 05 00\n")
