#!/usr/bin/env python3
"""Writes the benchmark patches of this folder; run it from the repository root."""

HEADER = "BEGIN_OBJECTS_DECLARE\n"
MIDDLE = "END_OBJECTS_DECLARE\n\nBEGIN_LINKS_DECLARE\n"
FOOTER = "END_LINKS_DECLARE\n"


def write(name, objects, links):
    with open(f"bench/patches/{name}.zsy", "w") as f:
        f.write(HEADER + "".join(o + "\n" for o in objects) + MIDDLE + "".join(l + "\n" for l in links) + FOOTER)


def mix_down(sources, objects, links):
    """Mixers of at most 24 channels, then one mixer of those, into the sound output."""
    groups = [sources[i:i + 24] for i in range(0, len(sources), 24)]
    for g, group in enumerate(groups):
        objects.append(f"MIXER_{g};V_00=1.000;")
        links.append(f"MIXER_{g};" + "".join(f"ADD_CHANELL={s};" for s in group))
    top = "MIXER_0" if len(groups) == 1 else "MIXER_ALL"
    if len(groups) > 1:
        objects.append("MIXER_ALL;V_00=1.000;")
        links.append("MIXER_ALL;" + "".join(f"ADD_CHANELL=MIXER_{g};" for g in range(len(groups))))
    objects.append("SOUND_OUTPUT_1;;")
    links.append(f"SOUND_OUTPUT_1;IN={top};")


def sines():
    objects, links = [], []
    names = [f"VCO_{i}" for i in range(64)]
    for i, n in enumerate(names):
        objects.append(f"{n};TYPE=1;FREQ={110 + 7 * i}.000000;AMOUNT=0.50;PHASE=0.000000;")
    mix_down(names, objects, links)
    write("sines64", objects, links)


def voices():
    objects = ["SEQUENCER_1;PARTITION_FILE_NAME=PARTITIONS/ZZZ_bass.PAR;"]
    links, names = [], []
    for i in range(16):
        objects += [f"VCO_{i};TYPE=3;FREQ={88 + i * 0.5:.6f};AMOUNT=0.50;PHASE=0.000000;",
                    f"PCF_{i};HICUT={600 + 50 * i};Q=2.000000;GAIN=0.000000;TYPE=1;BYPASS=0;",
                    f"VCA_{i};BYPASS=0;ATTACK=5.000000;DECAY=200.000000;SUSTAIN=0.000000;RELEASE=50.000000;INVERT=0;"]
        links += [f"VCO_{i};IN=SEQUENCER_1;", f"PCF_{i};IN=VCO_{i};", f"VCA_{i};IN=PCF_{i};GATE=SEQUENCER_1;"]
        names.append(f"VCA_{i}")
    mix_down(names, objects, links)
    write("voices16", objects, links)


def noises():
    objects, links, names = [], [], []
    for i in range(24):
        objects += [f"VCO_{i};TYPE=6;FREQ=88200.000000;AMOUNT=0.50;PHASE=0.000000;",
                    f"PCF_{i};HICUT={200 + 300 * i};Q=8.000000;GAIN=0.000000;TYPE=3;BYPASS=0;"]
        links.append(f"PCF_{i};IN=VCO_{i};")
        names.append(f"PCF_{i}")
    mix_down(names, objects, links)
    write("noises24", objects, links)


def fm_pairs():
    """Eight carriers and modulators, each turning the other's phase one frame late."""
    objects, links, names = [], [], []
    for i in range(8):
        objects += [f"VCO_C{i};TYPE=1;FREQ={220 + 37 * i}.000000;AMOUNT=0.50;PHASE=0.500000;",
                    f"VCO_M{i};TYPE=1;FREQ={330 + 53 * i}.000000;AMOUNT=0.60;PHASE=0.900000;"]
        links += [f"VCO_C{i};MOD_PHASE=VCO_M{i};", f"VCO_M{i};MOD_PHASE=VCO_C{i};"]
        names.append(f"VCO_C{i}")
    mix_down(names, objects, links)
    write("fm8", objects, links)


sines()
voices()
noises()
fm_pairs()
