"""Prints the figures of README.md for built model files.

  /usr/bin/python3 evaluate.py RUNNER MODELS_DIR PHOTO_DIR

- person confidence of the pose model on every photo of photos.py (as the pose worker prepares it);
- held-out accuracy and confusion matrix of both classifiers (ONNX files run by ONNX Runtime);
- what the classifiers answer on the photos of people, through the pose worker's steps: keypoints
  scaled to the photo's pixels, calculate_features, then the rules of classify_posture;
- leg postures found on generated people with their legs in view, with the generator's scores and with
  the knees and ankles of both legs or of the rear leg scored as low as MoveNet scores legs it still
  places right, per way the camera sees them (front, three-quarter, side-on).

  /usr/bin/python3 evaluate.py RUNNER MODELS_DIR --ankles [--placement PLACEMENT_PY]   # the last table alone

The generated keypoints go through the pose file's placement as placement.py here places them; files
built by another version of these tools are measured with that version's placement.py (--placement).
"""

import importlib.util
import json
import os
import subprocess
import sys
from collections import Counter

import numpy as np
from sklearn.metrics import confusion_matrix

import build_models
import features
import framing
import photos
import posture_data

# Generated people with their legs in view for the legs-in-view table: seed and people per lower posture.
ANKLE_SEED, ANKLE_PEOPLE = 777, 400
# The leg scores of the table's rows: the generator's own (an ankle behind the other leg already scored
# low), every leg point seen, and the knees and ankles of both legs or of the rear leg alone scored as
# low as MoveNet scores legs it still places right (the footballer's raised knee 0.28-0.39, his foot
# 0.03-0.15): (name, which legs, (knee score, ankle score)).
LEG_SCORES = [("as generated", None, None), ("every leg point 0.7", "both", (0.7, 0.7)),
              ("knees 0.35, ankles 0.25", "both", (0.35, 0.25)), ("knees 0.3, ankles 0.1", "both", (0.3, 0.1)),
              ("rear leg: knee 0.3, ankle 0.1", "rear", (0.3, 0.1))]
# How the camera sees the people: turned from it by less than 0.35 rad, up to 0.8 rad, more.
VIEWS = [("all", 0.0, 4.0), ("front", 0.0, 0.35), ("three-quarter", 0.35, 0.8), ("side-on", 0.8, 4.0)]
LEG_POSTURES = ("crossing_legs", "bodyweight_one_leg")


def confidence(line):
    """The highest person confidence among the candidates."""
    o = line["outputs"]["output0"]
    n = o["shape"][2]
    return max(o["data"][4 * n:5 * n])


def run(runner, model, args, stdin=None):
    out = subprocess.run([runner, model] + args, input=stdin, capture_output=True, text=True, check=True)
    return [json.loads(line) for line in out.stdout.splitlines()]


def classify(runner, model, which, m):
    keys = features.UPPER_FEATURES if which == "upper" else features.LOWER_FEATURES
    if which == "lower" and features.lower_body_unreliable(m):
        return "no_detection (lower body unreliable)"
    o = run(runner, model, ["--rows"], json.dumps([features.row(m, keys).tolist()]))[0]["outputs"]
    index = int(o["label"]["data"][0])
    p = max(o["probabilities"]["data"])
    label = features.CLASS_LABELS[index]
    if p < 0.5:
        return f"no_detection (p {p:.2f} for {label})"
    if which == "upper" and label == "closed_position":
        mean_wrist = 0.5 * (m["y_right_wrist"] + m["y_left_wrist"])
        mean_elbow = 0.5 * (m["y_right_elbow"] + m["y_left_elbow"])
        if not (mean_wrist - mean_elbow < 0.1 and m["x_left_wrist"] - m["x_right_wrist"] < 0.2):
            return "no_detection (closed_position not confirmed)"
    return f"{label} (p {p:.2f})"


def leg_scores(scores, which, low, seen_from):
    """The scores with the knees and ankles of both legs, or of the leg farther from the camera, set to
    low (knee, ankle); as they are where which is None; every leg point 0.7 for (0.7, 0.7)."""
    k = posture_data.K
    s = scores.copy()
    if which is None:
        return s
    if low == (0.7, 0.7):
        s[[k["left_hip"], k["right_hip"]]] = 0.7
    sides = ("left", "right")
    if which == "rear":
        depth = seen_from["depth"]
        far = lambda side: depth[k[side + "_knee"]] + depth[k[side + "_ankle"]]  # noqa: E731
        sides = (max(sides, key=far),)
    for side in sides:
        s[k[side + "_knee"]], s[k[side + "_ankle"]] = low
    return s


def ankle_table(runner, models):
    """Leg postures found (lower label of classify_posture) on the same generated people with their legs
    in view, only the knees' and ankles' scores changed (LEG_SCORES), through the pose file's placement,
    per way the camera sees them (VIEWS)."""
    people = posture_data.legs_in_view(ANKLE_SEED, ANKLE_PEOPLE)
    print("| leg scores | seen | crossing_legs found | bodyweight_one_leg found | neutral stance with a leg posture |")
    print("|---|---|---|---|---|")
    for name, which, low in LEG_SCORES:
        maps = [posture_data.measure(uv, leg_scores(scores, which, low, seen_from), size)
                for _, uv, scores, size, seen_from in people]
        labels, _ = framing.lower_labels(runner, models, maps)
        for view, lo, hi in VIEWS:
            picked = [(q, label) for (q, *_, seen_from), label in zip(people, labels) if lo <= seen_from["turn"] < hi]

            def cell(posture, hit):
                of = [label for q, label in picked if q == posture]
                return f"{sum(1 for label in of if hit(label))} of {len(of)}"

            found = [cell(p, lambda label, p=p: label == p) for p in LEG_POSTURES]
            neutral = cell("neutral_lower", lambda label: label in LEG_POSTURES)
            print(f"| {name} | {view} | {found[0]} | {found[1]} | {neutral} |")
    print()
    twin_stances(runner, models, people)


def twin_stances(runner, models, people):
    """Lower labels of the stances whose legs lie close together in the picture and are not one leg
    drawn over the other: the generated people above seen side-on (hips less than a quarter of a torso
    height apart in the picture) and neutral stances with the legs pressed together, every leg point
    seen."""
    k = posture_data.K

    def side_on(uv):
        torso = np.hypot(*((uv[k["left_shoulder"]] + uv[k["right_shoulder"]] - uv[k["left_hip"]] - uv[k["right_hip"]]) / 2))
        return np.hypot(*(uv[k["left_hip"]] - uv[k["right_hip"]])) < 0.25 * torso

    groups = [(f"side-on: {p}", [q for q in people if q[0] == p and side_on(q[1])]) for p in posture_data.LOWER_POSTURES]
    groups.append(("legs pressed together", posture_data.legs_in_view(ANKLE_SEED, ANKLE_PEOPLE, ("legs_together",))))
    print("| stance | people | crossing_legs | bodyweight_one_leg | no leg posture |")
    print("|---|---|---|---|---|")
    for name, group in groups:
        maps = []
        for _, uv, scores, size, _ in group:
            s = scores.copy()
            s[[k[n] for n in ("left_hip", "right_hip", "left_knee", "right_knee", "left_ankle", "right_ankle")]] = 0.7
            maps.append(posture_data.measure(uv, s, size))
        labels, _ = framing.lower_labels(runner, models, maps)
        counts = Counter(labels)
        print(f"| {name} | {len(group)} | {counts['crossing_legs']} | {counts['bodyweight_one_leg']} "
              f"| {counts['no_detection']} |")


def use_placement(path):
    """Places the generated keypoints with the placement.py at path instead of this one."""
    spec = importlib.util.spec_from_file_location("other_placement", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    posture_data.placement = module


def main():
    if "--placement" in sys.argv:
        use_placement(sys.argv[sys.argv.index("--placement") + 1])
    if "--ankles" in sys.argv:
        ankle_table(sys.argv[1], sys.argv[2])
        return
    runner, models, photo_dir = sys.argv[1:4]
    pose = os.path.join(models, "yolov8n-pose.onnx")
    catalogue = photos.all_photos()
    lines = run(runner, pose, [os.path.join(photo_dir, n) for n, _, _ in catalogue])
    print("## Person confidence (threshold 0.7)")
    for (name, _, person), line in sorted(zip(catalogue, lines), key=lambda t: -confidence(t[1])):
        c = confidence(line)
        verdict = "ok" if (c > 0.7) == person else "WRONG"
        print(f"{name:22s} {'person' if person else 'none':7s} {c:.4f} {verdict}")

    print("\n## Classifiers on the held-out generated set")
    for which in ("upper", "lower"):
        x, y = build_models.held_out(which)
        out = run(runner, os.path.join(models, f"knn_{which}.onnx"), ["--rows"], json.dumps(x.tolist()))
        pred = np.array([int(o["outputs"]["label"]["data"][0]) for o in out])
        classes = sorted(set(y))
        print(f"{which}: accuracy {(pred == y).mean():.3f} on {len(y)} rows; rows true, columns predicted:")
        names = [features.CLASS_LABELS[c] if c != features.NEUTRAL else "neutral (1)" for c in classes]
        cm = confusion_matrix(y, pred, labels=classes)
        print(" " * 22 + "".join(f"{n[:10]:>11s}" for n in names))
        for n, r in zip(names, cm):
            print(f"{n:22s}" + "".join(f"{v:11d}" for v in r))

    print("\n## Photos of people")
    for name, (_, description) in photos.PEOPLE.items():
        line = next(l for l in lines if os.path.basename(l["image"]) == name)
        vals = framing.best_candidate(line)
        if vals is None:
            print(f"{name}: {description}\n    no person found")
            continue
        m = features.calculate_features(framing.keypoint_map(vals, line["width"], line["height"]))
        upper = classify(runner, os.path.join(models, "knn_upper.onnx"), "upper", m)
        lower = classify(runner, os.path.join(models, "knn_lower.onnx"), "lower", m)
        print(f"{name}: {description}\n    upper: {upper}; lower: {lower}")

    print("\n## Legs in view, scored low")
    ankle_table(runner, models)


if __name__ == "__main__":
    main()
