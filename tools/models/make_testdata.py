"""Writes the test vectors shared by the model tools and the native code.

  /usr/bin/python3 make_testdata.py OUT_DIR

normalisation.json: keypoint maps as a pose worker fills them (43 entries) and the maps after
calculate_features (53 entries), computed in 32-bit floats. Values that JSON cannot hold are written as
the strings "inf", "-inf" and "nan".

postures.json: generated feature rows of every posture with their class index, for checking the
classifier files where they are loaded.
"""

import json
import math
import os
import sys

import numpy as np

import features
import posture_data


def _encode(v):
    v = float(v)
    if math.isnan(v):
        return "nan"
    if math.isinf(v):
        return "inf" if v > 0 else "-inf"
    return v


def _person(rng, w, h):
    """A plausible upright person somewhere in a w x h frame, with scores."""
    cx, top, height = rng.uniform(0.3, 0.7) * w, rng.uniform(0.05, 0.3) * h, rng.uniform(0.4, 0.65) * h
    y = {"nose": 0.08, "eye": 0.06, "ear": 0.07, "shoulder": 0.2, "elbow": 0.38, "wrist": 0.52, "hip": 0.55,
         "knee": 0.75, "ankle": 0.95}
    xy = []
    for name in features.KEYPOINTS:
        part = name.split("_")[-1]
        side = 1 if name.startswith("left") else -1 if name.startswith("right") else 0
        spread = {"eye": 0.03, "ear": 0.06, "shoulder": 0.12, "elbow": 0.15, "wrist": 0.14, "hip": 0.08,
                  "knee": 0.08, "ankle": 0.08}.get(part, 0.0)
        xy.append((cx + side * spread * height + rng.normal(0, 3), top + y[part] * height + rng.normal(0, 3)))
    return xy, rng.uniform(0.05, 0.95, 17)


def normalisation_cases():
    rng = np.random.default_rng(7)
    cases = []

    def add(name, xy, scores, frame=0, conf=0.9):
        before = features.keypoint_map(frame, conf, xy, scores)
        after = features.calculate_features(dict(before))
        cases.append({"name": name, "input": {k: _encode(v) for k, v in sorted(before.items())},
                      "expected": {k: _encode(v) for k, v in sorted(after.items())}})

    # The worked example: shoulders (260,100) and (140,110), hips (250,350) and (150,356).
    xy, scores = _person(rng, 400, 500)
    xy[5], xy[6], xy[11], xy[12] = (260, 100), (140, 110), (250, 350), (150, 356)
    xy[9], xy[10] = (200, 484), (328, 228)
    add("torso box 400 wide, 256 high", xy, scores, frame=12)
    for i, (w, h) in enumerate([(1920, 1080), (1280, 720), (640, 480)]):
        xy, scores = _person(rng, w, h)
        add(f"person in a {w}x{h} frame", xy, scores, frame=5 * i, conf=float(rng.uniform(0.7, 1.0)))
    xy, scores = _person(rng, 1280, 720)
    for k in (5, 6, 11, 12):
        xy[k] = (xy[k][0], 300.0)
    add("shoulders and hips at one height", xy, scores)
    xy, scores = _person(rng, 1280, 720)
    xy[5], xy[6], xy[11], xy[12] = (xy[11], xy[12], xy[5], xy[6])
    add("hips above the shoulders", xy, scores)
    xy, scores = _person(rng, 1280, 720)
    xy[5] = (float("nan"), xy[5][1])
    add("left shoulder x not a number", xy, scores)
    return cases


def posture_rows(per_posture=15):
    out = {}
    for which, lower in (("upper", False), ("lower", True)):
        x, y = posture_data.dataset(31 if lower else 30, per_posture, lower)
        out[which] = [{"row": [float(v) for v in r], "class": int(c)} for r, c in zip(x, y)]
    return out


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "normalisation.json"), "w", encoding="utf-8") as f:
        json.dump(normalisation_cases(), f, indent=1)
        f.write("\n")
    with open(os.path.join(out, "postures.json"), "w", encoding="utf-8") as f:
        json.dump(posture_rows(), f)
        f.write("\n")


if __name__ == "__main__":
    main()
