#!/usr/bin/env python3
"""Draws every panel picture with ImageMagick from one palette and one set of shapes, and writes
the image pack GFX/zmodular.zim and the panels' resource files RC/*.RC and FOND_GLOBAL.RC.

Run from anywhere: ./GFX/make_pictures.py  (the same input gives byte-identical files)."""

import math
import os
import random
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PNG_DIR = "GFX/png"
PACK = "GFX/zmodular.zim"

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"

# One palette for the whole rack.
PLATE_TOP, PLATE_BOTTOM = "#3b4048", "#2a2d33"
BEVEL_LIGHT, BEVEL_DARK = "#5d646e", "#15171a"
ENGRAVE, ENGRAVE_SHADOW = "#e6e2d6", "#101214"
ACCENT = "#f0b050"
WINDOW, WINDOW_EDGE = "#0a0c0b", "#50565e"
CREAM = "#e8dfc4"
LCD_BACK, LCD_GRID, LCD_TRACE = "#06140b", "#143522", "#84ffa0"
AMBER_TRACE = "#ffc060"
CAP, CAP_TOUCH, CAP_EDGE = "#8d949d", "#b4bcc6", "#2b2f35"
KNOB_SKIRT, KNOB_BODY, KNOB_POINTER = "#4a5058", "#1b1d21", "#ffffff"

# Label colours and fonts in the resource files (0xRRGGBB in decimal; font 0 sans, 1 mono).
TEXT_LIGHT = 0xE6E2D6
TEXT_VALUE = 0xFFB347

# Pixels a text may fill keep this far from what lies right of it; editor/panel_kit.cpp measures rooms alike.
TEXT_GAP = 5
MAX_DIGITS = 6
# Advance of a digit in the mono font (font 1) by size, as FreeType hints it at 96 dpi.
MONO_ADVANCE = {6: 5, 7: 5, 8: 7, 9: 7, 10: 8, 11: 9}

pack_entries = []
# Width and height of each picture, for the rows a widget covers.
sizes = {}
# Where each picture lies: its file, and its tile of a sheet (ImageMagick crop geometry) or None.
sources = {}
previews = []


def path_of(name):
    return f"{PNG_DIR}/{name}.png"


def magick(args, name):
    """Runs one convert and writes a 24-bit PNG without time stamps, so reruns give the same bytes."""
    out = os.path.join(ROOT, path_of(name))
    subprocess.run(["convert", *args, "-strip", "-define", "png:exclude-chunks=date,time",
                    "PNG24:" + out], check=True)


def simple(name, args):
    magick(args, name)
    if args[0] == "-size":
        sizes[name] = tuple(int(v) for v in args[1].split("x"))
    pack_entries.append(f"{name}\t{path_of(name)}\tSIMPLEPART")
    sources[name] = (path_of(name), None)


def sheet(name, tile_w, tile_h, tiles):
    """A row of equal tiles, each given as a list of draw arguments; the pack cuts it into name_k."""
    cmd = ["-size", f"{tile_w * len(tiles)}x{tile_h}", "xc:black"]
    for k, draw in enumerate(tiles):
        cmd += ["-draw", f"translate {k * tile_w},0 " + " ".join(draw)] if draw else []
    magick(cmd, name)
    pack_entries.append(f"{name}\t{path_of(name)}\tSHEET\t{tile_w}\t{tile_h}\t1\t{len(tiles)}\t0\t0")
    for k in range(len(tiles)):
        sources[f"{name}_{k}"] = (path_of(name), f"{tile_w}x{tile_h}+{k * tile_w}+0")
        sizes[f"{name}_{k}"] = (tile_w, tile_h)


def text_args(text, x, y, size, colour, font=FONT):
    return ["-font", font, "-pointsize", str(size), "-fill", colour, "-stroke", "none",
            "-draw", f"text {x},{y} '{text}'"]


def text_width(text, size):
    return round(len(text) * size * 0.66)


# ---------------------------------------------------------------- shapes


def disc(size, r, fill, edge=None):
    c = (size - 1) / 2
    stroke = f"stroke {edge} stroke-width 1" if edge else "stroke none"
    return f"fill {fill} {stroke} circle {c},{c} {c},{c - r}"


def round_mask(name, size, r):
    simple(name, ["-size", f"{size}x{size}", "xc:white", "-draw", disc(size, r, "black")])


def box_mask(name, size):
    simple(name, ["-size", f"{size}x{size}", "xc:white", "-fill", "black",
                  "-draw", f"roundrectangle 0,0 {size - 1},{size - 1} 3,3"])


def knob(name, size):
    """A black-skirted knob with a white pointer line, so its angle reads at a glance."""
    c = (size - 1) / 2
    r = size / 2 - 0.5
    body = r * 0.72
    width = 2 if size >= 24 else 1.6
    simple(name, ["-size", f"{size}x{size}", "xc:black",
                  "-draw", disc(size, r, KNOB_SKIRT),
                  "-draw", disc(size, body, KNOB_BODY, "#5a616b"),
                  "-stroke", KNOB_POINTER, "-strokewidth", str(width),
                  "-draw", f"line {c},{c} {c},{1.5}"])
    round_mask(name + "_MASK", size, r)


def lamp_button(on, off, mask, size, lit, dark):
    for name, colour in ((on, lit), (off, dark)):
        draw = ["-size", f"{size}x{size}", "xc:black", "-draw", disc(size, size / 2 - 0.5, CAP_EDGE),
                "-draw", disc(size, size / 2 - 2.5, colour)]
        if colour == lit:
            hl = size / 2 - 3
            draw += ["-draw", f"fill #ffffffa0 stroke none circle {hl},{hl} {hl},{hl - 1.2}"]
        simple(name, draw)
    round_mask(mask, size, size / 2 - 0.5)


def key_cap(fill, symbol, size=16):
    """Draw arguments of a square key cap holding a symbol (a polygon or a short text)."""
    s = size - 1
    return [f"fill {CAP_EDGE} stroke none roundrectangle 0,0 {s},{s} 3,3",
            f"fill {fill} roundrectangle 1,1 {s - 1},{s - 1} 3,3", symbol]


def triangle(up, size=16, colour="#15171a"):
    m, t, b = size / 2 - 0.5, size * 0.3, size * 0.7
    w = size * 0.25
    pts = f"{m},{t} {m - w},{b} {m + w},{b}" if up else f"{m},{b} {m - w},{t} {m + w},{t}"
    return f"fill {colour} polygon {pts}"


def momentary(name, symbol):
    sheet(name, 16, 16, [key_cap(CAP, symbol), key_cap(CAP_TOUCH, symbol)])
    box_mask(name + "_MASK", 16)


def seven_segments(digit, lit, ghost):
    segments = {"a": (2, 1, 5, 1), "b": (6, 2, 6, 6), "c": (6, 8, 6, 12), "d": (2, 13, 5, 13),
                "e": (1, 8, 1, 12), "f": (1, 2, 1, 6), "g": (2, 7, 5, 7)}
    on = "" if digit is None else ["abcdef", "bc", "abged", "abgcd", "fgbc", "afgcd", "afgedc", "abc",
                                   "abcdefg", "abcdfg"][digit]
    return [f"fill {lit if s in on else ghost} rectangle {x0},{y0} {x1},{y1}"
            for s, (x0, y0, x1, y1) in segments.items()]


def lcd(name, w, h, trace_points, colour=LCD_TRACE, caption=None):
    """A small dark display with a grid and one polyline trace."""
    args = ["-size", f"{w}x{h}", "xc:" + LCD_BACK, "-stroke", LCD_GRID, "-strokewidth", "1"]
    for gx in range(8, w, 8):
        args += ["-draw", f"line {gx},0 {gx},{h - 1}"]
    args += ["-draw", f"line 0,{h // 2} {w - 1},{h // 2}", "-fill", "none", "-stroke", colour,
             "-strokewidth", "1.3", "-draw", "polyline " + " ".join(f"{x:.1f},{y:.1f}" for x, y in trace_points)]
    if caption:
        args += text_args(caption, 2, h - 3, 7, colour, MONO)
    simple(name, args)


# ---------------------------------------------------------------- the pictures


def wave_shapes():
    w, h = 64, 32
    mid, amp = h / 2, h * 0.36
    xs = [x / 2 for x in range(2 * w)]

    def curve(f):
        return [(x, mid - amp * f(x / (w / 2) % 1.0)) for x in xs]

    rng = random.Random(12)
    white = [(x, mid - amp * (rng.random() * 2 - 1)) for x in range(w)]
    held = []
    for k in range(8):
        v = mid - amp * (rng.random() * 2 - 1)
        held += [(8 * k, v), (8 * k + 7.9, v)]

    def attractor(step, state, pick, n=1500, dt=0.01):
        pts = []
        for i in range(n):
            state = [s + dt * d for s, d in zip(state, step(*state))]
            if i > 200:
                pts.append(pick(state))
        xs_, ys_ = [p[0] for p in pts], [p[1] for p in pts]
        sx, sy = (w - 4) / (max(xs_) - min(xs_)), (h - 4) / (max(ys_) - min(ys_))
        return [(2 + (px - min(xs_)) * sx, 2 + (py - min(ys_)) * sy) for px, py in pts[::3]]

    lorenz = attractor(lambda x, y, z: (10 * (y - x), x * (28 - z) - y, x * y - 8 / 3 * z), [1, 1, 1],
                       lambda s: (s[0], s[2]))
    rossler = attractor(lambda x, y, z: (-y - z, x + 0.2 * y, 0.2 + z * (x - 5.7)), [1, 1, 1],
                        lambda s: (s[0], s[1]), n=6000, dt=0.02)
    return {
        "DISP_SIN": curve(lambda p: math.sin(2 * math.pi * p)),
        "DISP_TRI": curve(lambda p: 1 - 4 * abs(p - 0.5)),
        "DISP_SAW": curve(lambda p: 2 * p - 1) ,
        "DISP_SQR": curve(lambda p: 1 if p < 0.5 else -1),
        "DISP_PULSE": curve(lambda p: 1 if p < 0.18 else -1),
        "DISP_NOISE_WHITE": white,
        "DISP_NOISE_ROSSLER": rossler,
        "DISP_NOISE_LORENZ": lorenz,
        "DISP_NOISE_ZEB": held,
        "DISP_NONE": [(0, mid), (w - 1, mid)],
    }


def filter_shapes():
    w, h = 64, 32

    def response(gain_db):
        pts = []
        for x in range(w):
            f = 10 ** ((x / (w - 1)) * 3 - 1.5)  # a ratio to the cut-off, three decades wide
            pts.append((x, 12 - gain_db(f) * 0.55))
        return [(x, min(h - 2.0, max(2.0, y))) for x, y in pts]

    def db(v):
        return 20 * math.log10(max(v, 1e-4))

    q = 1.4
    lp = lambda f: db(1 / math.hypot(1 - f * f, f / q))
    hp = lambda f: db(f * f / math.hypot(1 - f * f, f / q))
    bp = lambda f: db((f / q) / math.hypot(1 - f * f, f / q)) + 6
    notch = lambda f: db(abs(1 - f * f) / math.hypot(1 - f * f, f / q))
    lshelf = lambda f: 9 / (1 + f ** 2)
    hshelf = lambda f: 9 * f ** 2 / (1 + f ** 2)
    peak = lambda f: 12 * math.exp(-(math.log10(f) * 3) ** 2)
    return {"DISP_FILTRE_PASS": (response(lambda f: 0), "PASS"), "DISP_FILTRE_LOWPASS": (response(lp), "LP"), "DISP_FILTRE_HIGHPASS": (response(hp), "HP"),
            "DISP_FILTRE_BANDPASS": (response(bp), "BP"), "DISP_FILTRE_NOTCH": (response(notch), "NOTCH"),
            "DISP_FILTRE_LOWSHELF": (response(lshelf), "LSH"), "DISP_FILTRE_HIGHSHELF": (response(hshelf), "HSH"),
            "DISP_FILTRE_PEAKING": (response(peak), "PEAK")}


# The operations by code, as the engine computes them; code 0 and unknown codes leave the output alone.
OPERATIONS = ["-", "+", "-", "/", "x", "AND", "&1", "OR", "|1", "NOT", "||", "==", "!=", ">", "<", ">=", "<=",
              "SW"]


def draw_widgets():
    knob("SLD", 16)
    knob("KNOB", 32)
    lamp_button("POWER_ON", "POWER_OFF", "POWER_MASK", 16, "#ff4a36", "#4a1410")
    lamp_button("BYPASS_ON", "BYPASS_OFF", "BYPASS_MASK", 16, "#ffb020", "#4a3306")
    lamp_button("CHK_1_ON", "CHK_1_OFF", "CHK_1_MASK", 16, "#4dff6a", "#0f3517")
    for name, fill in (("CHK_4_ON", "#ff4a36"), ("CHK_4_OFF", CAP)):
        simple(name, ["-size", "16x16", "xc:black", "-draw", " ".join(key_cap(fill, ""))]
               + text_args("M", 4, 12, 10, "#15171a"))
    box_mask("CHK_4_MASK", 16)
    momentary("BTNUP", triangle(True))
    momentary("BTNDOWN", triangle(False))
    momentary("BTNPUSH", f"fill #15171a circle 7.5,7.5 7.5,4.5")
    for name, up in (("BUTTONSTYLEA", True), ("BUTTONSTYLEB", False)):
        simple(name + "_0", ["-size", "8x8", "xc:black", "-draw", triangle(up, 8, "#c9ced6")])
        m, pts = 3.5, "3.5,0 -0.5,7.5 7.5,7.5" if up else "3.5,7.5 -0.5,0 7.5,0"
        simple(name + "_MASK", ["-size", "8x8", "xc:white", "-fill", "black", "-draw", f"polygon {pts}"])
    # Piano keys, each a sheet of the key at rest and the key under the pointer.
    for name, w, h, rest, lit in (("KEY_WHITE", 14, 44, "#ece8dc", "#c8c2b0"), ("KEY_BLACK", 8, 26, "#17191c", "#4a5058")):
        key = f"roundrectangle 0,-3 {w - 1},{h - 1} 2,2"
        sheet(name, w, h, [[f"fill {fill} stroke #0b0c0e stroke-width 1 {key}"] for fill in (rest, lit)])
        simple(name + "_MASK", ["-size", f"{w}x{h}", "xc:white", "-fill", "black", "-draw", key])
    sheet("LAMP_LED_1", 8, 8, [[disc(8, 3.5, "#0d3a14")], [disc(8, 3.5, "#5cff70")]])
    sheet("LAMP_LED_2", 8, 8, [[disc(8, 3.5, "#ffc030")], [disc(8, 3.5, "#3a2a08")]])
    round_mask("LAMP_LED_2_MASK", 8, 3.5)
    for style, lit, ghost in ((1, "#ff3a1a", "#1c0503"), (2, "#8a9a7c", "#0e110c")):
        sheet(f"LED_NUMERIC_{style}", 8, 16,
              [seven_segments(None if k == 0 else k - 1, lit, ghost) for k in range(11)])
    for name, fill, colour in (("PATTERN_UNLIT", CAP, "#15171a"), ("PATTERN_LIT", "#ffb020", "#15171a")):
        sheet(name, 16, 16, [key_cap(fill, f"fill {colour} font '{FONT}' font-size 10 text 5,12 '{k + 1}'")
                             for k in range(8)])
    box_mask("PATTERN_UNLIT_MASK", 16)
    box_mask("PATTERN_LIT_MASK", 16)
    for name, centre in (("FICHE_PLUG", "#d04030"), ("FICHE_UNPLUG", "#050505")):
        simple(name, ["-size", "16x16", "xc:black", "-draw", disc(16, 7.5, "#aab0b8"),
                      "-draw", disc(16, 5, "#3a3e44"), "-draw", disc(16, 3, centre)])
        round_mask(name + "_MASK", 16, 7.5)
    for name, points in wave_shapes().items():
        lcd(name, 64, 32, points, caption="OFF" if name == "DISP_NONE" else None)
    for name, (points, caption) in filter_shapes().items():
        lcd(name, 64, 32, points, AMBER_TRACE, caption)
    for name, forward, loop in (("SMP_PLAY_AV", True, False), ("SMP_PLAY_AR", False, False),
                                ("SMP_PLAY_LOOPAV", True, True), ("SMP_PLAY_LOOPAR", False, True)):
        arrow = "44,10 56,16 44,22" if forward else "20,10 8,16 20,22"
        line = "8,16 52,16" if forward else "12,16 56,16"
        args = ["-size", "64x32", "xc:" + LCD_BACK, "-stroke", LCD_TRACE, "-strokewidth", "2",
                "-draw", f"line {line}", "-stroke", "none", "-fill", LCD_TRACE, "-draw", f"polygon {arrow}"]
        if loop:
            args += ["-fill", "none", "-stroke", LCD_TRACE, "-strokewidth", "1.5",
                     "-draw", "polyline 10,10 10,5 54,5 54,10"]
        args += text_args("LOOP" if loop else "ONCE", 20, 29, 7, LCD_TRACE, MONO)
        simple(name, args)
    for code, word in enumerate(OPERATIONS):
        size = 11 if len(word) <= 2 else 9
        simple(f"DISP_OPERATION_{code:02d}", ["-size", "32x16", "xc:" + LCD_BACK]
               + text_args(word, 16 - text_width(word, size) * 0.45, 12, size, AMBER_TRACE, MONO))
    grid = ["-size", "300x64", "xc:" + LCD_BACK, "-stroke", LCD_GRID, "-strokewidth", "1"]
    for gx in range(0, 300, 25):
        grid += ["-draw", f"line {gx},0 {gx},63"]
    simple("DISP_WAVE_SCREEN", grid + ["-draw", "line 0,34 299,34"])


# ---------------------------------------------------------------- panels and resource files


def jack_records(side, ports, first=0):
    return [f"JACK\tJACK_{port}\t{side}\t{first + k}" for k, port in enumerate(ports)]


SOURCE = jack_records("OUT", ["OUT"])
DRIVER = jack_records("OUT", ["OUT", "GATE_OUT", "SYNC_OUT"])
# The jacks each front view hangs beside its plate, inputs left and outputs right, a row each from the top,
# in the order a musician reaches for them; the inputs are the words a patch file's links bind. A mixer's
# first row is left for the jack that adds a channel.
JACKS = {
    "RC/KEYBOARD.RC": DRIVER,
    "RC/SEQUENCEUR.RC": jack_records("IN", ["SYNC"]) + DRIVER,
    "RC/VCO.RC": jack_records("IN", ["IN", "MOD_FREQ", "MOD_AMP", "MOD_PHASE", "MOD_PWM", "ALT_FREQ", "ALT_AMP",
                                     "ALT_PHASE", "ALT_PWM"]) + SOURCE,
    "RC/SAMPLER.RC": jack_records("IN", ["IN", "GATE", "SYNC", "MOD_FREQ", "MOD_AMP", "MOD_PHASE"]) + SOURCE,
    "RC/VCA.RC": jack_records("IN", ["IN", "GATE"]) + SOURCE,
    "RC/VCF.RC": jack_records("IN", ["IN", "MOD_FREQ", "MOD_AMP", "MOD_PHASE", "GATE", "SYNC"]) + SOURCE,
    "RC/FORMANT.RC": jack_records("IN", ["IN", "GATE", "SYNC"]) + SOURCE,
    "RC/PHASER.RC": jack_records("IN", ["IN"]) + SOURCE,
    "RC/DELAY.RC": jack_records("IN", ["IN"]) + SOURCE,
    "RC/MIXER.RC": jack_records("IN", [f"CHANNEL_{c:02d}" for c in range(24)], first=1) + SOURCE,
    "RC/SOUND_OUTPUT.RC": jack_records("IN", ["IN"]),
    "RC/VARIABLE.RC": jack_records("IN", ["IN", "IN_ASSIGN"]) + SOURCE,
    "RC/OPERATION.RC": jack_records("IN", ["IN1", "IN2", "IN_IF"]) + SOURCE,
    "RC/CONSTANTE.RC": SOURCE,
    "RC/AFFICHAGE.RC": jack_records("IN", ["IN"]) + SOURCE,
    "RC/GENERATOR.RC": SOURCE,
}


class Panel:
    """One view: its plate (drawn and engraved here) and its records, written in loading order."""

    def __init__(self, rc, plate, w, h, title):
        self.rc, self.plate, self.w, self.h, self.title = rc, plate, w, h, title
        self.records, self.draw, self.shown = [], [], []
        # What covers the plate, for the rooms of labels: (x, top, bottom, label) and the number readouts.
        self.covers, self.readouts = [], []
        if title:
            self.engrave(title, 6, 12, 9, ACCENT)
            self.draw += ["-stroke", BEVEL_LIGHT, "-draw", f"line 4,16 {w - 5},16"]

    def engrave(self, text, x, baseline, size=7, colour=ENGRAVE):
        self.draw += text_args(text, x + 1, baseline + 1, size, ENGRAVE_SHADOW)
        self.draw += text_args(text, x, baseline, size, colour)

    def caption(self, text, centre, baseline, size=7):
        self.engrave(text, round(centre - text_width(text, size) / 2), baseline, size)

    def window(self, x, y, w, h, fill=WINDOW):
        self.draw += ["-fill", fill, "-stroke", WINDOW_EDGE, "-strokewidth", "1",
                      "-draw", f"rectangle {x},{y} {x + w - 1},{y + h - 1}"]

    def label(self, name, text, x, baseline, size=9, colour=TEXT_VALUE, font=1, window=0, number=False):
        """A text record; its file y is the baseline's row on the plate less 6, where labels land.
        A number's window is as wide as the digits its room holds."""
        if window == "room" or number:
            self.readouts.append((x, baseline, size, MAX_DIGITS if number else None))
        elif window:
            self.window(x - 3, baseline - size - 1, window, size + 5)
        self.covers.append((x, baseline - size, baseline + 3, True))
        self.records.append(f"LABEL\t{name}\t{text}\t{x}\t{baseline - 6}\t{font}\t{size}\t{colour}\t")
        self.shown.append(["-font", MONO if font else FONT.replace("-Bold", ""), "-pointsize", str(size),
                           "-fill", f"#{colour:06x}", "-annotate", f"+{x}+{baseline}", text.replace("_", " ")])

    def name_label(self, x, baseline=12):
        self.label("label_NAME", "NAME", x, baseline, 9, TEXT_LIGHT, 0)

    def button(self, name, x, y, on, off, touch="0", caption=None, below=True):
        self.records.append(f"BUTTON\t{name}\t{on}\t{off}\t{touch}\t{x}\t{y}\t0\t0\t0\t1.000000\t0")
        self.show(off, on[:on.rfind("_") + 1] + "MASK", x, y)
        if caption:
            self.caption(caption, x + 8, y + 24 if below else y - 3)

    def power(self, x, y, caption="POWER", pictures=("POWER_OFF", "POWER_ON")):
        # A click leaves the state opposite to the module's flag, so state 1 shows the dark lamp.
        self.button("POWER", x, y, pictures[0], pictures[1], caption=caption)

    def push(self, name, x, y, shape, caption=None, below=True):
        self.button(name, x, y, f"{shape}_0", f"{shape}_0", f"{shape}_1", caption, below)

    def slider(self, name, picture, size, x, y, caption, value=None):
        self.records.append(f"SLIDER\t{name}\t{picture}\t{x}\t{y}\t0\t0\t0\t1.000000\t0")
        self.show(picture, picture + "_MASK", x, y)
        self.caption(caption, x + size / 2, y - 3)
        if value:
            self.label(value, "0.000", x + size // 2 - 18, y + size + 13, 9, number=True)

    def sprite(self, name, picture, x, y, mask="0", w=0, h=0):
        if w:
            self.window(x - 2, y - 2, w + 4, h + 4)
        self.records.append(f"SPRITE\t{name}\t{picture}\t{mask}\t{x}\t{y}\t0\t0\t0\t1.000000\t0\t255")
        self.show(picture, mask, x, y)

    def room(self, x, baseline, size):
        """The pixels a label at x may fill: up to the next thing right of it in its row, or the plate's edge."""
        right = self.w - TEXT_GAP
        top, bottom = baseline - size, baseline + 3
        for cx, ctop, cbottom, _ in self.covers:
            if cx > x and ctop < bottom and cbottom > top:
                right = min(right, cx - TEXT_GAP)
        return right - x

    def show(self, picture, mask, x, y):
        """Lays the picture on the contact sheet's copy of the plate, cut by its mask like the toolkit does."""
        def read(name):
            path, crop = sources[name]
            return [os.path.join(ROOT, path)] + (["-crop", crop, "+repage"] if crop else [])
        cut = ["(", *read(mask), "-negate", ")", "-alpha", "off", "-compose", "CopyOpacity", "-composite"] \
            if mask in sources else []
        self.shown.append(["(", *read(picture), *cut, ")", "-geometry", f"+{x}+{y}", "-compose", "Over",
                           "-composite"])
        w, h = sizes.get(picture, (0, 0))
        self.covers.append((x, y, y + max(h, 1), False))

    def write(self):
        w, h = self.w, self.h
        for x, baseline, size, digits in self.readouts:
            room = self.room(x, baseline, size)
            if digits:
                room = min(digits, room // MONO_ADVANCE[size]) * MONO_ADVANCE[size]
            self.window(x - 2, baseline - size - 1, room + 4, size + 5)
        plate = ["-size", f"{w}x{h}", f"gradient:{PLATE_TOP}-{PLATE_BOTTOM}",
                 "-fill", "none", "-strokewidth", "1",
                 "-stroke", BEVEL_LIGHT, "-draw", f"polyline 0,{h - 1} 0,0 {w - 1},0",
                 "-stroke", BEVEL_DARK, "-draw", f"polyline 1,{h - 1} {w - 1},{h - 1} {w - 1},1"]
        for sx, sy in ((3, h - 5), (w - 6, h - 5)):
            plate += ["-fill", "#1a1c20", "-stroke", "#6a717b", "-draw", f"circle {sx + 1},{sy + 1} {sx + 1},{sy - 1}"]
        simple(self.plate, plate + self.draw)
        if not self.rc.startswith("RC/BACK_"):
            # The first record lies on top, so it is laid last.
            preview = [os.path.join(ROOT, path_of(self.plate))] + sum(reversed(self.shown), [])
            previews.append((self.rc, preview))
        shadow = f"FOND_SHADOW_{w}x{h}"
        if f"{shadow}\t" not in "\n".join(pack_entries):
            # Black picture over a soft grey mask: the mask darkens what lies below, the picture adds nothing.
            simple(shadow, ["-size", f"{w + 6}x{h + 6}", "xc:black"])
            simple(shadow + "_MASK", ["-size", f"{w + 6}x{h + 6}", "xc:white", "-fill", "#5a5a5a",
                                      "-draw", f"rectangle 3,3 {w + 2},{h + 2}", "-blur", "0x1.5"])
        records = JACKS.get(self.rc, []) + self.records + [
            f"SPRITE\tFOND_MASK\t{shadow}\t{shadow}_MASK\t0\t1\t0\t0\t0\t1.000000\t0\t255",
            f"SPRITE\tIMAGE_FOND\t{self.plate}\t0\t0\t0\t0\t0\t0\t1.000000\t0\t255"]
        with open(os.path.join(ROOT, self.rc), "w", newline="") as f:
            f.write(f"THIS\nCOLOR=2764851;WIDTH={w};HEIGHT={h};ALPHA=255;\n")
            f.write("".join(r + "\r\n" for r in records))


def back_view(kind, w, h, title, jacks):
    """The rear of a module: its name and the sockets its ports use."""
    p = Panel(f"RC/BACK_{kind}.RC", f"BACK_{kind}_FOND", w, h, title)
    p.engrave("REAR", w - 30, 12, 7)
    p.name_label(8, 28)
    for k, jack in enumerate(jacks):
        x = 10 + k * 34
        if x + 24 > w:
            break
        p.draw += ["-fill", "#111", "-stroke", "#9aa1ab", "-strokewidth", "2",
                   "-draw", f"circle {x + 8},38 {x + 8},33"]
        p.caption(jack, x + 8, 52, 6)
    p.write()


def small_plate(kind, title, w=132, h=72):
    p = Panel(f"RC/{kind}.RC", f"{kind}_FOND", w, h, title)
    return p


def panels():
    # Keyboard: 112 x 140, one octave of keys along the bottom.
    p = Panel("RC/KEYBOARD.RC", "KEYBOARD_FOND", 112, 140, "KEYBOARD")
    p.name_label(8, 30)
    p.engrave("KEYS", 70, 12, 6)
    p.sprite("LAMP_KEYS", "CHK_1_OFF", 92, 1, "CHK_1_MASK")
    p.power(10, 44)
    p.window(52, 40, 16, 24)
    p.sprite("SPRITE_OCT", "LED_NUMERIC_1_4", 56, 44)
    p.push("BUTTON_OCT_UP", 80, 36, "BTNUP")
    p.push("BUTTON_OCT_DOWN", 80, 54, "BTNDOWN")
    p.caption("OCTAVE", 70, 82)
    # The black keys first: the first record lies on top, so they take the clicks where they cover the white.
    for note, white in ((1, 0), (3, 1), (6, 3), (8, 4), (10, 5)):
        p.push(f"NOTE_KEY_{note}", 7 + 14 * (white + 1) - 4, 88, "KEY_BLACK")
    for note, white in ((0, 0), (2, 1), (4, 2), (5, 3), (7, 4), (9, 5), (11, 6)):
        p.push(f"NOTE_KEY_{note}", 7 + 14 * white, 88, "KEY_WHITE")
    p.write()
    back_view("KEYBOARD", 112, 88, "KEYBOARD", ["GATE", "PITCH"])

    # Sequencer, full front view: the panel adds 32 step columns at x = 20i + 62, rows 5 to 161; the bar
    # below them leaves the name the room of its first 140 pixels.
    p = Panel("RC/SEQUENCEUR.RC", "SEQUENCEUR_FOND", 752, 232, "")
    for row, word in ((12, "STEP"), (23, "SOUND"), (48, "OCT"), (85, "NOTE"), (117, "VOL"), (147, "LEN")):
        p.engrave(word, 8, row)
    for i in range(32):
        x = 20 * i + 62
        p.window(x - 2, 34, 20, 20)
        p.window(x - 2, 71, 20, 20)
        p.caption(str(i + 1), x + 8, 174, 6)
    for top in (123, 153):
        p.draw += ["-fill", CREAM, "-stroke", "none", "-draw", f"rectangle 58,{top} 703,{top + 11}"]
    p.draw += ["-stroke", BEVEL_LIGHT, "-draw", "line 4,180 747,180"]
    p.engrave("STEP SEQUENCER", 8, 196, 9, ACCENT)
    p.name_label(8, 212)
    b = 40
    p.power(b + 112, 188, "RUN")
    p.push("VIEW", b + 140, 188, "BTNPUSH", "MINI")
    for k in range(8):
        p.button(f"BUTTON_PATTERN_{k}", b + 176 + 20 * k, 188, f"PATTERN_UNLIT_{k}", f"PATTERN_LIT_{k}")
    p.caption("PATTERN", b + 254, 224)
    p.engrave("DIVIDER", b + 344, 194)
    p.label("LABEL_DIVIDER", "1.000", b + 344, 208, number=True)
    p.label("LABEL_WISHED_DIVIDER", "1.000", b + 344, 224, number=True)
    p.push("BUTTON_DIVIDER_UP", b + 386, 190, "BTNUP")
    p.push("BUTTON_DIVIDER_DOWN", b + 386, 208, "BTNDOWN")
    p.engrave("STEPS", b + 414, 194)
    p.label("LABEL_MAX_STEP", "16", b + 418, 212, window=20)
    p.push("BUTTON_MAX_STEP_UP", b + 442, 190, "BTNUP")
    p.push("BUTTON_MAX_STEP_DOWN", b + 442, 208, "BTNDOWN")
    p.engrave("PARTITION", b + 472, 194)
    p.label("LABEL_FILENAME", "NONE", b + 476, 212, 7, window="room")
    p.push("FILE_UP", b + 630, 190, "BTNUP")
    p.push("FILE_DOWN", b + 630, 208, "BTNDOWN")
    p.push("BT_LOAD", b + 654, 194, "BTNPUSH", "LOAD")
    p.push("BT_SAVE", b + 680, 194, "BTNPUSH", "SAVE")
    p.write()
    p = Panel("RC/SEQUENCEUR_MINI.RC", "SEQUENCEUR_MINI_FOND", 432, 104, "STEP SEQUENCER")
    p.name_label(110)
    p.power(16, 40, "RUN")
    p.push("VIEW", 52, 40, "BTNPUSH", "EDIT")
    # Nothing refreshes the pattern buttons in the mini view: a click lights a button, another puts it out.
    for k in range(8):
        p.button(f"BUTTON_PATTERN_{k}", 100 + 24 * k, 40, f"PATTERN_LIT_{k}", f"PATTERN_UNLIT_{k}")
    p.caption("PATTERN", 192, 76)
    p.push("FILE_DOWN", 310, 40, "BTNDOWN", "FILE")
    p.push("BT_SAVE", 340, 40, "BTNPUSH", "SAVE")
    p.engrave("PARTITION", 300, 82, 6)
    p.label("LABEL_FILENAME", "NONE", 300, 96, 7, window="room")
    p.write()
    back_view("SEQUENCEUR", 432, 104, "STEP SEQUENCER", ["CLOCK", "GATE", "PITCH", "VOL", "LEN"])

    # Oscillator: 204 x 136 (column 210, rows 142).
    p = Panel("RC/VCO.RC", "VCO_FOND", 204, 136, "OSCILLATOR")
    p.name_label(86)
    p.power(182, 22, "ON")
    p.sprite("AFFICHAGE_TYPE_ONDE", "DISP_SIN", 10, 24, w=64, h=32)
    p.engrave("< WAVE", 82, 40)
    p.engrave("click, wheel", 82, 52, 6)
    for k, (name, caption, value) in enumerate((("SLD_FREQUENCE", "FREQ", "LABEL_FREQUENCE"),
                                                ("SLD_VOLUME", "AMP", "LABEL_VOLUME"),
                                                ("SLD_PHASE", "PHASE", "LABEL_PHASE"),
                                                ("SLD_PWM", "PWM", "LABEL_PWM"))):
        p.slider(name, "KNOB", 32, 10 + 48 * k, 74, caption, value)
    p.write()
    back_view("VCO", 204, 136, "OSCILLATOR", ["FREQ", "AMP", "PWM", "SYNC", "OUT"])

    # Sampler: mini view 412 x 98 (column 420, rows 105); the full front view is taller.
    for rc, plate, h in (("RC/SAMPLER_MINI.RC", "SAMPLER_MINI_FOND", 98), ("RC/SAMPLER.RC", "SAMPLER_FOND", 196)):
        p = Panel(rc, plate, 412, h, "SAMPLER")
        p.name_label(70)
        p.power(386, 20)
        p.push("VIEW", 356, 20, "BTNPUSH", "VIEW")
        p.label("LABEL_FILENAME", "Sounds/phaser.wav", 12, 34, 8, window="room")
        p.push("FILE_DOWN", 206, 22, "BTNDOWN")
        p.push("FILE_UP", 226, 22, "BTNUP")
        p.sprite("AFFICHAGE_TYPE_LOOP", "SMP_PLAY_AV", 12, 50, w=64, h=32)
        p.engrave("< PLAY", 82, 66)
        for k, (name, caption, value) in enumerate((("SLD_FREQUENCE", "SPEED", "LABEL_FREQUENCE"),
                                                    ("SLD_VOLUME", "VOLUME", "LABEL_VOLUME"),
                                                    ("SLD_PHASE", "OFFSET", "LABEL_PHASE"))):
            p.slider(name, "KNOB", 32, 150 + 56 * k, 48, caption, value)
        if h > 100:
            p.sprite("AFFWAVE", "DISP_WAVE_SCREEN", 56, 120, w=300, h=64)
        p.write()
    back_view("SAMPLER", 412, 98, "SAMPLER", ["SPEED", "GATE", "OUT"])

    # Envelope amplifier: 150 x 78.
    p = Panel("RC/VCA.RC", "VCA_FOND", 150, 78, "VCA")
    p.name_label(34)
    p.power(130, 1, None, ("BYPASS_OFF", "BYPASS_ON"))
    p.engrave("BYP", 110, 12, 6)
    for k, word in enumerate(("ATTACK", "DECAY", "SUSTAIN", "RELEASE")):
        x = 4 + 36 * k
        p.slider(f"SLD_{word}", "KNOB", 32, x, 29, word[:3])
        p.label(f"LABEL_{word}", "0.0", x + 2, 72, 8, number=True)
    p.write()
    back_view("VCA", 150, 78, "VCA", ["IN", "GATE", "OUT"])

    # Filter: 232 x 118 (column 240, rows 126).
    p = Panel("RC/VCF.RC", "VCF_FOND", 232, 118, "FILTER")
    p.name_label(60)
    p.sprite("AFFICHAGE_TYPE_FILTRE", "DISP_FILTRE_LOWPASS", 8, 22, w=64, h=32)
    p.label("LABEL_TYPE", "PASS", 84, 38, 7, window=64)
    p.engrave("< TYPE", 84, 52, 6)
    # Both buttons start opposite to their flags: state 1 means the filter is off or not bypassed.
    p.power(210, 20, None)
    p.engrave("POWER", 170, 32)
    p.button("BYPASS", 210, 40, "BYPASS_OFF", "BYPASS_ON")
    p.engrave("BYPASS", 166, 52)
    for k, (name, caption, value) in enumerate((("SLD_HICUTOFF", "CUTOFF", "LABEL_HICUTOFF"),
                                                ("SLD_QRATIO", "Q", "LABEL_QRATIO"),
                                                ("SLD_GAIN", "GAIN", "LABEL_GAIN"),
                                                ("SLD_LEVEL", "LEVEL", "LABEL_LEVEL"))):
        p.slider(name, "KNOB", 32, 12 + 56 * k, 66, caption, value)
    p.write()
    back_view("VCF", 232, 118, "FILTER", ["IN", "CUTOFF", "Q", "OUT"])

    # The effects: the kind, the module's name on a row of its own, then a row of knobs with their readouts.
    p = Panel("RC/FORMANT.RC", "FORMANT_FOND", 196, 110, "VOWEL FILTER")
    p.name_label(8, 29)
    p.slider("SLD_VOWEL", "KNOB", 32, 12, 50, "VOWEL", "LABEL_VOWEL")
    p.slider("SLD_MIX", "KNOB", 32, 60, 50, "MIX", "LABEL_MIX")
    # Both buttons start opposite to their flags, as the filter's do.
    p.power(120, 54, "POWER")
    p.button("BYPASS", 160, 54, "BYPASS_OFF", "BYPASS_ON", caption="BYPASS")
    p.write()
    back_view("FORMANT", 196, 110, "VOWEL FILTER", ["IN", "GATE", "SYNC", "OUT"])

    p = Panel("RC/PHASER.RC", "PHASER_FOND", 244, 110, "PHASER")
    p.name_label(8, 29)
    p.button("BYPASS", 224, 1, "BYPASS_OFF", "BYPASS_ON")
    p.engrave("BYP", 204, 12, 6)
    for k, word in enumerate(("RATE", "MIN", "MAX", "FEEDBACK", "DEPTH")):
        p.slider(f"SLD_{word}", "KNOB", 32, 10 + 48 * k, 50, word, f"LABEL_{word}")
    p.write()
    back_view("PHASER", 244, 110, "PHASER", ["IN", "OUT"])

    p = Panel("RC/DELAY.RC", "DELAY_FOND", 156, 110, "DELAY")
    p.name_label(8, 29)
    for k, word in enumerate(("TIME", "FEEDBACK", "MIX")):
        p.slider(f"SLD_{word}", "KNOB", 32, 12 + 48 * k, 50, word, f"LABEL_{word}")
    p.write()
    back_view("DELAY", 156, 110, "DELAY", ["IN", "OUT"])

    # Mixer: the panel adds 24 strips, three columns of eight, at (96c + 16..68, 18r + 67).
    p = Panel("RC/MIXER.RC", "MIXER_FOND", 304, 220, "MIXER")
    p.name_label(56)
    p.power(282, 1, None)
    for c in range(3):
        left = 96 * c + 12
        p.draw += ["-fill", CREAM, "-stroke", "#a39a82", "-draw", f"roundrectangle {left},62 {left + 90},211 3,3"]
        p.engrave("CH", left + 2, 56, 6)
        p.engrave("MUTE", left + 17, 56, 6)
        p.engrave("VOL", left + 39, 56, 6)
        p.engrave("LEVEL", left + 60, 56, 6)
    p.write()
    back_view("MIXER", 304, 220, "MIXER", ["IN 1-24", "OUT"])

    # The small ones, 132 wide: the kind, then the module's name on a row of its own, then the controls.
    p = small_plate("SOUND_OUTPUT", "SOUND OUT")
    p.name_label(8, 29)
    for k, word in enumerate(("L", "R")):
        p.draw += ["-fill", "#111", "-stroke", "#9aa1ab", "-strokewidth", "2",
                   "-draw", f"circle {40 + 50 * k},46 {40 + 50 * k},40"]
        p.caption(word, 40 + 50 * k, 66)
    p.write()
    back_view("SOUND_OUTPUT", 132, 72, "SOUND OUT", ["IN"])

    p = small_plate("VARIABLE", "VARIABLE")
    p.name_label(8, 29)
    p.label("LABEL_VAR_VALUE", "0.000", 12, 56, 10, number=True)
    p.write()
    back_view("VARIABLE", 132, 72, "VARIABLE", ["IN", "HOLD", "OUT"])

    p = small_plate("OPERATION", "OPERATION")
    p.name_label(8, 29)
    p.sprite("TYPE", "DISP_OPERATION_01", 8, 40, w=32, h=16)
    p.label("LABEL_OPERATION", "addition", 50, 52, 7, window="room")
    p.engrave("click, wheel", 50, 67, 6)
    p.write()
    back_view("OPERATION", 132, 72, "OPERATION", ["A", "B", "OUT"])

    p = small_plate("CONSTANTE", "CONSTANT")
    p.name_label(8, 29)
    p.label("LABEL_CST_VALUE", "0.000", 10, 56, 10, number=True)
    p.slider("SLD_VALUE", "SLD", 16, 72, 46, "FINE")
    p.push("BUTTON_OCT_UP", 108, 36, "BTNUP")
    p.push("BUTTON_OCT_DOWN", 108, 53, "BTNDOWN")
    p.engrave("+1/-1", 106, 12, 6)
    p.write()
    back_view("CONSTANTE", 132, 72, "CONSTANT", ["OUT"])

    p = small_plate("AFFICHAGE", "VALUE", h=80)
    p.name_label(8, 29)
    p.label("LABEL_CST_VALUE", "0.000", 10, 58, 10, number=True)
    p.sprite("LAMPE", "CHK_1_OFF", 104, 44, "CHK_1_MASK")
    p.caption("NOT 0", 112, 74, 6)
    p.write()
    back_view("AFFICHAGE", 132, 80, "VALUE", ["IN", "OUT"])

    p = small_plate("GENERATOR", "SUB-PATCH", h=100)
    p.name_label(8, 29)
    p.label("label_ZSY_NAME", "-", 10, 50, 8, window="room")
    p.push("AFFICHAGE_TYPE_ONDE", 58, 62, "BTNPUSH", "RELOAD")
    p.write()
    back_view("GENERATOR", 132, 100, "SUB-PATCH", ["IN", "OUT"])

    # The graphic sound set-up's window backdrop, 358 x 261.
    g = Panel("FOND_GLOBAL.RC", "GLOBAL_FOND", 358, 261, "ZMODULAR - SOUND SET-UP")
    g.engrave("Output: Open Sound System", 16, 60, 9)
    g.engrave("Driver 1, 44100 Hz, 32 channels", 16, 80, 9)
    g.records = []
    g.write()


def contact_sheet():
    """docs/panel-views.png: every front view as loaded from its resource file, to review a change of look."""
    with tempfile.TemporaryDirectory() as tmp:
        cells = []
        for k, (rc, args) in enumerate(previews):
            cell = os.path.join(tmp, f"{k:02d}.png")
            subprocess.run(["convert", *args, "-background", "#18191c", "-gravity", "South", "-splice", "0x16",
                            "-font", FONT, "-pointsize", "9", "-fill", "#dddddd", "-annotate", "+0+2", os.path.basename(rc),
                            "-bordercolor", "#18191c", "-border", "8", cell], check=True)
            cells.append(cell)
        out = os.path.join(ROOT, "docs/panel-views.png")
        subprocess.run(["montage", "-background", "#18191c", *cells, "-mode", "concatenate", "-tile", "4x",
                        "-strip", "-define", "png:exclude-chunks=date,time", "PNG24:" + out], check=True)


def main():
    os.makedirs(os.path.join(ROOT, PNG_DIR), exist_ok=True)
    os.makedirs(os.path.join(ROOT, "RC"), exist_ok=True)
    draw_widgets()
    panels()
    with open(os.path.join(ROOT, PACK), "w", newline="\n") as f:
        f.write("ZMODULAR_PACK 1\n" + "\n".join(pack_entries) + "\nEND\n")
    contact_sheet()
    print(f"{len(pack_entries)} pack entries")


if __name__ == "__main__":
    main()
