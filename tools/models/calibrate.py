"""Calibrations made on real photos: the pose model's person confidence and the keypoint scores that
the posture generator imitates.

  /usr/bin/python3 calibrate.py person RUNNER PHOTO_DIR
  /usr/bin/python3 calibrate.py keypoints RUNNER PHOTO_DIR

person: fits the person confidence of the pose model on photos with and without people.

MoveNet has no person score. Two of its signals carry the answer: the peak of its person-centre
heatmap and the mean of its five best keypoint scores. This tool runs a debug build of the pose model
(the same graph with those signals as extra outputs) on every photo of photos.py and on altered copies
(mirrored, cropped to 90 %, shrunk to 60 % and 40 % into a larger frame, and, for photos without
people, the four quarters), finds the direction that separates the two groups with the widest margin
(a linear support vector machine), and places the pipeline's fixed threshold of 0.7 in the middle of
the margin. It prints the constants for pose_model.CONFIDENCE_WEIGHTS and a leave-one-photo-out check.

People shrunk to 40 % (about 70 of MoveNet's 192 pixels tall) are reported but not fitted: MoveNet
Lightning itself finds them poorly, and no weighting of its signals rescues them without accepting
empty rooms.

keypoints: runs the pose model on the photos of people and measures, per keypoint, the mean and spread
of its score where the keypoint is visible in the photo (judged by eye, VISIBLE below), and over all
keypoints that are hidden or outside the photo. posture_data.KEYPOINT_SCORES and HIDDEN_SCORE hold the
printed values.
"""

import json
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
import onnx
from sklearn.svm import SVC

import features
import photos
import pose_model

HERE = os.path.dirname(os.path.abspath(__file__))
MOVENET = os.path.join(HERE, "node_modules/@vladmandic/human/models/movenet-lightning.json")
FULL_VIEWS = {"original", "mirrored", "crop90", "shrunk60"}
THRESHOLD = 0.7
# Logit distance from the threshold to the edge of the margin: the closest photos of either group
# land at 0.7 -/+ this many logit units (0.46 and 0.88 for 1.2).
EDGE = 1.2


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


def run_debug_model(runner, photo_dir, names, variants):
    model = pose_model.build(MOVENET, debug_outputs=True)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "pose_debug.onnx")
        onnx.save(model, path)
        run = subprocess.run([runner, path] + (["--variants"] if variants else [])
                             + [os.path.join(photo_dir, n) for n in names], check=True, capture_output=True, text=True)
    return [json.loads(line) for line in run.stdout.splitlines()]


def keypoint_scores(runner, photo_dir):
    seen = {k: [] for k in range(17)}
    hidden = []
    for d in run_debug_model(runner, photo_dir, list(VISIBLE), variants=True):
        name, view = os.path.basename(d["image"]), d["variant"]
        if view not in ("original", "crop90", "shrunk60"):
            continue  # mirrored views swap the sides the lists name; quarters cut the person
        scores = d["outputs"]["keypoint_scores"]["data"]
        for k in VISIBLE[name]:
            seen[k].append(scores[k])
        hidden += [scores[k] for k in HIDDEN.get(name, ())]
    print("KEYPOINT_SCORES = {")
    for k, values in seen.items():
        print(f'    "{features.KEYPOINTS[k]}": ({np.mean(values):.2f}, {np.std(values):.2f}),  # {len(values)} views')
    print("}")
    print(f"HIDDEN_SCORE = ({np.mean(hidden):.2f}, {np.std(hidden):.2f})  # {len(hidden)} keypoints")


def signals(runner, photo_dir):
    person = {n: p for n, _, p in photos.all_photos()}
    rows = []
    for d in run_debug_model(runner, photo_dir, list(person), variants=True):
        name, view = os.path.basename(d["image"]), d["variant"]
        scores = np.sort(np.array(d["outputs"]["keypoint_scores"]["data"]))[::-1]
        feats = [d["outputs"]["centre_peak"]["data"][0], float(scores[:pose_model.CONFIDENCE_TOP_K].mean())]
        if person[name] and view.startswith("quarter"):
            continue  # a quarter of a photo of people may or may not hold one
        rows.append((name, view, person[name], feats))
    return rows


def fit(rows):
    used = [r for r in rows if not r[2] or r[1] in FULL_VIEWS]
    x = np.array([r[3] for r in used])
    y = np.array([r[2] for r in used])
    svm = SVC(kernel="linear", C=1e4).fit(x, y)
    w, b = svm.coef_[0], svm.intercept_[0]
    margin = svm.decision_function(x)
    # decision = +1 / -1 at the margin edges; map decision d to logit(0.7) + EDGE * d.
    base = math.log(THRESHOLD / (1 - THRESHOLD))
    weights = {"centre": EDGE * w[0], "keypoints": EDGE * w[1], "bias": EDGE * b + base}
    return weights, margin, used


def confidence(weights, feats):
    z = weights["centre"] * feats[0] + weights["keypoints"] * feats[1] + weights["bias"]
    return 1 / (1 + math.exp(-z))


def main():
    what, runner, photo_dir = sys.argv[1], sys.argv[2], sys.argv[3]
    if what == "keypoints":
        keypoint_scores(runner, photo_dir)
        return
    rows = signals(runner, photo_dir)
    weights, _, used = fit(rows)
    print("CONFIDENCE_WEIGHTS =", {k: round(float(v), 3) for k, v in weights.items()})
    pos = [confidence(weights, r[3]) for r in used if r[2]]
    neg = [confidence(weights, r[3]) for r in used if not r[2]]
    print(f"fitted views: people {len(pos)} (lowest {min(pos):.3f}), no people {len(neg)} (highest {max(neg):.3f})")
    small = [(r[0], confidence(weights, r[3])) for r in rows if r[2] and r[1] == "shrunk40"]
    print("people shrunk to 40 %:", ", ".join(f"{n} {c:.3f}" for n, c in small))

    # Leave one photo out: refit without all views of that photo, then judge its views.
    errors, total = 0, 0
    for name in sorted({r[0] for r in used}):
        w, _, _ = fit([r for r in rows if r[0] != name])
        for r in used:
            if r[0] == name:
                total += 1
                errors += (confidence(w, r[3]) > THRESHOLD) != r[2]
    print(f"leave-one-photo-out: {errors} of {total} views on the wrong side of {THRESHOLD}")


if __name__ == "__main__":
    main()
