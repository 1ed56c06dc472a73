"""Keypoint map, normalisation and feature rows, computed exactly as the pose worker computes them.

Everything is 32-bit floating point in the same order of operations as the native code, so the rows
the classifiers are trained on are the rows they will be asked about. testdata/normalisation.json
holds vectors that both implementations are checked against.
"""

import numpy as np

F = np.float32

KEYPOINTS = ["nose", "left_eye", "right_eye", "left_ear", "right_ear", "left_shoulder", "right_shoulder",
             "left_elbow", "right_elbow", "left_wrist", "right_wrist", "left_hip", "right_hip", "left_knee",
             "right_knee", "left_ankle", "right_ankle"]
CONFIDENCE_KEYPOINTS = ["nose", "left_eye", "right_eye", "left_wrist", "right_wrist", "left_knee", "right_knee"]

UPPER_FEATURES = (
    ["x_left_shoulder", "x_right_shoulder", "x_left_elbow", "x_right_elbow", "x_left_wrist", "x_right_wrist",
     "x_left_hip", "x_right_hip"]
    + ["y_nose", "y_left_eye", "y_right_eye", "y_left_shoulder", "y_right_shoulder", "y_left_elbow",
       "y_right_elbow", "y_left_wrist", "y_right_wrist", "y_left_hip", "y_right_hip"]
    + ["c_nose", "c_left_eye", "c_right_eye", "c_left_wrist", "c_right_wrist"]
    + ["A", "B", "C", "D", "E", "F", "G"])
LOWER_FEATURES = (
    ["x_left_hip", "x_right_hip", "x_left_knee", "x_right_knee", "x_left_ankle", "x_right_ankle"]
    + ["y_left_hip", "y_right_hip", "y_left_knee", "y_right_knee", "y_left_ankle", "y_right_ankle"]
    + ["H", "I", "J"])

# The class table shared by both classifiers. Neutral postures are trained as index 1 ("no_detection").
CLASS_LABELS = ["closed_position", "no_detection", "delivered_gestures", "giving_the_back", "hidden_hands",
                "no_detection", "no_detection", "hands_touching_face", "crossing_legs", "no_detection",
                "no_detection", "bodyweight_one_leg"]
NEUTRAL = 1


def keypoint_map(frame_number, confidence, xy, scores):
    """The 43-entry map a pose worker fills: xy is 17 x 2 source-frame pixels, scores 17 values."""
    m = {"frame_number": F(frame_number), "confidence": F(confidence)}
    for k, name in enumerate(KEYPOINTS):
        m["x_" + name] = F(xy[k][0])
        m["y_" + name] = F(xy[k][1])
    for name in CONFIDENCE_KEYPOINTS:
        m["c_" + name] = F(scores[KEYPOINTS.index(name)])
    return m


def _max_num(a, b):
    # IEEE 754 maxNum / minNum: a NaN operand is ignored.
    return b if np.isnan(a) else a if np.isnan(b) else max(a, b)


def _min_num(a, b):
    return b if np.isnan(a) else a if np.isnan(b) else min(a, b)


def keypoint_distance(m, first, second):
    dx = F(m["x_" + first] - m["x_" + second])
    dy = F(m["y_" + first] - m["y_" + second])
    return F(np.sqrt(F(F(dx * dx) + F(dy * dy))))


def calculate_features(m):
    """Normalises the map in place (torso centre as origin, torso height as unit) and adds "A" to "J"."""
    with np.errstate(divide="ignore", invalid="ignore", over="ignore"):
        sx = F(_max_num(m["x_left_shoulder"], m["x_left_hip"]) + _min_num(m["x_right_shoulder"], m["x_right_hip"]))
        top = _min_num(m["y_left_shoulder"], m["y_right_shoulder"])
        bottom = _max_num(m["y_left_hip"], m["y_right_hip"])
        sy = F(top + bottom)
        scale = F(F(1.0) / F(bottom - top))
        half_sx, half_sy = F(F(0.5) * sx), F(F(0.5) * sy)
        for key in list(m):
            if key[:1] == "x":
                m[key] = F(F(m[key] - half_sx) * scale)
            elif key[:1] == "y":
                m[key] = F(F(m[key] - half_sy) * scale)
        m["A"] = F(m["x_left_wrist"] - m["x_right_wrist"])
        m["B"] = keypoint_distance(m, "left_wrist", "right_wrist")
        m["C"] = F(m["x_left_hip"] - m["x_right_hip"])
        m["D"] = keypoint_distance(m, "left_wrist", "left_hip")
        m["E"] = keypoint_distance(m, "right_wrist", "right_hip")
        m["F"] = keypoint_distance(m, "left_wrist", "nose")
        m["G"] = keypoint_distance(m, "right_wrist", "nose")
        m["H"] = F(abs(F(m["x_left_ankle"] - m["x_right_ankle"])))
        m["I"] = F(abs(F(m["y_left_hip"] - m["y_right_hip"])))
        shoulders = F(F(0.5) * F(m["x_right_shoulder"] + m["x_left_shoulder"]))
        knees = F(F(0.5) * F(m["x_right_knee"] + m["x_left_knee"]))
        m["J"] = F(abs(F(shoulders - knees)))
    return m


def row(m, keys):
    return np.array([m[k] for k in keys], dtype=F)


def lower_body_unreliable(m):
    return (F(m["y_left_hip"] - m["y_left_knee"]) > F(-0.65) and F(m["y_right_hip"] - m["y_right_knee"]) > F(-0.65)
            and m["c_left_knee"] < F(0.9) and m["c_right_knee"] < F(0.9))
