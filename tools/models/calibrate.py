"""Calibrations made on real photos: how the pose model scores keypoints and where it puts the ones
outside the picture; posture_data.py imitates both.

  /usr/bin/python3 calibrate.py keypoints RUNNER MODELS_DIR PHOTO_DIR
  /usr/bin/python3 calibrate.py outside RUNNER DEBUG_MODEL PHOTO_DIR

keypoints: runs the pose model on the photos of people (whole, cropped to 90 %, shrunk to 60 % into a
larger frame) and measures, per keypoint, the mean and spread of the chosen candidate's score where
the keypoint is visible in the photo (judged by eye, VISIBLE below), and over all keypoints that are
hidden or outside the photo. posture_data.KEYPOINT_SCORES and HIDDEN_SCORE hold the printed values.

outside: runs the pose model on the head-and-shoulders views of framing.py whose crop leaves the hips
and hands below the bottom edge, and measures where MoveNet puts those keypoints (their height as a
share of the view's height, their sideways distance from the shoulders' midpoint in shoulder widths)
and how it scores them. The model file moves the keypoints MoveNet does not see (placement.py), so the
positions are read from MoveNet's own answer, an output of the debug build of the pose graph
(build_models.py --pose-debug, built as build/tests/models/pose_debug.onnx).
posture_data.OUTSIDE_PLACEMENT holds the printed values.
"""

import json
import os
import subprocess
import sys

import numpy as np

import features
import framing

# Keypoints visible in each photo of people; HIDDEN are hidden or outside the photo. Keypoints in
# neither list (partly covered, on the edge) are left out of the measurement.
VISIBLE = {
    "basketball1.png": set(range(17)), "basketball2.png": set(range(17)), "messi5.jpg": set(range(17)),
    "astronaut.png": set(range(9)), "camera.png": {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12},
    "grace_hopper.jpg": set(range(7)),
}
HIDDEN = {
    "astronaut.png": {13, 14, 15, 16}, "camera.png": {3, 13, 14, 15, 16},
    "grace_hopper.jpg": {9, 10, 11, 12, 13, 14, 15, 16},
}
K = {name: i for i, name in enumerate(features.KEYPOINTS)}


def _runner_lines(runner, model, args, stdin=None):
    out = subprocess.run([runner, model] + args, input=stdin, capture_output=True, text=True, check=True)
    return [json.loads(line) for line in out.stdout.splitlines()]


def keypoint_scores(runner, models, photo_dir):
    seen = {k: [] for k in range(17)}
    hidden = []
    lines = _runner_lines(runner, os.path.join(models, "yolov8n-pose.onnx"),
                          ["--variants"] + [os.path.join(photo_dir, n) for n in VISIBLE])
    for d in lines:
        name, view = os.path.basename(d["image"]), d["variant"]
        if view not in ("original", "crop90", "shrunk60"):
            continue  # mirrored views swap the sides the lists name; quarters cut the person
        row = framing.best_candidate(d)
        if row is None:
            continue
        scores = [float(row[7 + 3 * k]) for k in range(17)]
        for k in VISIBLE[name]:
            seen[k].append(scores[k])
        hidden += [scores[k] for k in HIDDEN.get(name, ())]
    print("KEYPOINT_SCORES = {")
    for k, values in seen.items():
        print(f'    "{features.KEYPOINTS[k]}": ({np.mean(values):.2f}, {np.std(values):.2f}),  # {len(values)} views')
    print("}")
    print(f"HIDDEN_SCORE = ({np.mean(hidden):.2f}, {np.std(hidden):.2f})  # {len(hidden)} keypoints")


def _movenet_row(line, row):
    """The chosen candidate's keypoints as MoveNet answered them (before the model file placed the
    unseen ones), from the debug build's "raw_HxW" outputs: x, y in input pixels and the score."""
    o = line["outputs"]["output0"]
    n = o["shape"][2]
    best = next(i for i in range(n) if np.float32(o["data"][4 * n + i]) == row[4])
    raws = [v for k, v in line["outputs"].items() if k.startswith("raw_")]
    raw = raws[best // 6]["data"][(best % 6) * 56:(best % 6 + 1) * 56]
    out = list(row)
    for k in range(17):
        out[5 + 3 * k], out[6 + 3 * k] = raw[3 * k + 1] * 480.0, raw[3 * k] * 480.0
    return out


def outside_placement(runner, debug_model, photo_dir):
    views = [v for v in framing.views(photo_dir) if v[0] == "head_shoulders" and v[5]]
    specs = [{"name": name, "photo": path, "ops": ops} for _, name, path, ops, *_ in views]
    lines = framing.run_views(runner, debug_model, specs)
    groups = {"hips": ("left_hip", "right_hip"), "wrists": ("left_wrist", "right_wrist"),
              "elbows": ("left_elbow", "right_elbow")}
    got = {g: {"y": [], "dx": [], "score": []} for g in groups}
    for line in lines:
        row = framing.best_candidate(line)
        if row is None:
            continue
        row = _movenet_row(line, row)
        x = lambda n: float(row[5 + 3 * K[n]])  # noqa: E731
        y = lambda n: float(row[6 + 3 * K[n]])  # noqa: E731
        mid = 0.5 * (x("left_shoulder") + x("right_shoulder"))
        width = abs(x("left_shoulder") - x("right_shoulder")) + 1e-6
        for g, names in groups.items():
            for n in names:
                got[g]["y"].append(y(n) / 480.0)
                got[g]["dx"].append(abs(x(n) - mid) / width)
                got[g]["score"].append(float(row[7 + 3 * K[n]]))
    print(f"OUTSIDE_PLACEMENT = {{  # {len(lines)} head-and-shoulders views, hips and hands below the edge")
    for g, v in got.items():
        print(f'    "{g}": {{"y": ({np.mean(v["y"]):.3f}, {np.std(v["y"]):.3f}), '
              f'"dx": ({np.mean(v["dx"]):.2f}, {np.std(v["dx"]):.2f}), '
              f'"score": ({np.mean(v["score"]):.2f}, {np.std(v["score"]):.2f})}},')
    print("}")


def main():
    what, runner, models, photo_dir = sys.argv[1:5]
    if what == "keypoints":
        keypoint_scores(runner, models, photo_dir)
    elif what == "outside":
        outside_placement(runner, models, photo_dir)
    else:
        raise SystemExit("usage: calibrate.py keypoints RUNNER MODELS_DIR PHOTO_DIR | "
                         "outside RUNNER DEBUG_MODEL PHOTO_DIR")


if __name__ == "__main__":
    main()
