#!/usr/bin/python3
"""Pictures decoded by Pillow, a decoder not the program's own.

clip_frames.py FILE OUTDIR: an animated GIF or WebP, each picture as raw RGB
in OUTDIR/NNNNNN.rgb (OUTDIR "-": none); on stdout its width, height and
loop count, then each picture's duration in milliseconds, one a line.

clip_frames.py --pngs DIR OUTDIR: every DIR/NAME.png as raw RGB in
OUTDIR/NAME.rgb; on stdout NAME, width and height, one a line."""
import os
import sys

from PIL import Image, ImageSequence

if sys.argv[1] == "--pngs":
    folder, out = sys.argv[2], sys.argv[3]
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".png"):
            continue
        with Image.open(os.path.join(folder, name)) as image:
            stem = name[:-4]
            with open(f"{out}/{stem}.rgb", "wb") as f:
                f.write(image.convert("RGB").tobytes())
            print(stem, image.width, image.height)
    sys.exit(0)

path, out = sys.argv[1], sys.argv[2]
with Image.open(path) as image:
    print(image.width, image.height, image.info.get("loop", -1))
    for n, picture in enumerate(ImageSequence.Iterator(image)):
        picture.load()
        if out != "-":
            with open(f"{out}/{n:06d}.rgb", "wb") as f:
                f.write(picture.convert("RGB").tobytes())
        print(picture.info.get("duration", 0))
