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

def handle_block(code, params=b"", use_handle=True):
    body = struct.pack("<H", code) + bytes([0, 0, 0, 0, 0, 0, 0, 0]) + params
    return block(0x80 if use_handle else 0, body)

# ---- chart Eval: create a chart and a line, then every command once ----
create_chart, create_line = bytes([3]), bytes([7, 0])
go = lambda step: bytes([1]) + struct.pack("<H", step)
seq = create_chart + create_line
seq += handle_block(3, struct.pack("<IBfffff", 500, 3, 0.5, -0.5, 1, 1, 0))
seq += handle_block(4, struct.pack("<IBffff", 300, 5, 0, -1, 10, 1))
seq += handle_block(5, struct.pack("<BI", 1, 0xFF102030))
seq += handle_block(6, struct.pack("<fIIddBBBBBB", 0.005, 0xFFFFFFFF, 0xFFFFFFFF, 0.1, 0.2, 0, 0, 2, 2, 0, 0))
seq += handle_block(7, struct.pack("<fB", 0.05, 2) + b"Arial\0" + b"\1")
seq += handle_block(15, b"\1") + go(100) + bytes([2, 0])
put("chart_eval", "chart-commands", seq)
line_cmds = create_chart + create_line
line_cmds += bytes([0x80 | 0x20, 19]) + struct.pack("<H", 10) + bytes(8) + struct.pack("<f", 0) + b"a.txt\0"
line_cmds += handle_block(11, struct.pack("<ffffIB", 0, 0, 0.5, 1, 400, 1))
line_cmds += handle_block(12, struct.pack("<ddIB", 1.5, -2, 400, 2))
line_cmds += handle_block(13, struct.pack("<BIB", 128, 400, 4))
line_cmds += handle_block(14, b"\1") + go(200) + bytes([2, 0]) + go(600) + bytes([2, 0])
line_cmds += handle_block(9) + handle_block(2)
put("chart_eval", "line-commands", line_cmds)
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
