"""Checks the classifier files against the scikit-learn classifiers they were exported from.

Runs the built knn_upper.onnx and knn_lower.onnx with ONNX Runtime (the native model runner) on a
held-out generated set and compares label and probabilities row by row with scikit-learn, retrained
with the build's seeds; the held-out accuracy must stay clear of chance. A body whose leg points the
pose file has all placed on the standing body must read no leg posture.

  test_knn_export.py RUNNER MODELS_DIR
"""

import json
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../tools/models"))

import numpy as np  # noqa: E402
from sklearn.neighbors import KNeighborsClassifier  # noqa: E402

import build_models  # noqa: E402
import features  # noqa: E402
import posture_data  # noqa: E402

RUNNER, MODELS = sys.argv[1], sys.argv[2]


def run_onnx(path, rows):
    out = subprocess.run([RUNNER, path, "--rows"], input=json.dumps(rows.tolist()), capture_output=True,
                         text=True, check=True)
    lines = [json.loads(line)["outputs"] for line in out.stdout.splitlines()]
    return (np.array([o["label"]["data"][0] for o in lines], np.int64),
            np.array([o["probabilities"]["data"] for o in lines], np.float32), lines)


class ClassifierExportTest(unittest.TestCase):
    def check(self, which, width):
        trained = build_models.train(which)
        # scikit-learn computes float32 distances through BLAS with cancellation that varies with
        # threading; a float64 twin of the same training rows gives it exact neighbours to compare with.
        knn = KNeighborsClassifier(n_neighbors=trained.n_neighbors, algorithm="brute").fit(
            np.asarray(trained._fit_X, np.float64), trained.classes_[trained._y])
        x, y = build_models.held_out(which)
        labels, probs, raw = run_onnx(os.path.join(MODELS, f"knn_{which}.onnx"), x)
        self.assertEqual(raw[0]["label"]["shape"], [1])
        self.assertEqual(raw[0]["probabilities"]["shape"], [1, len(features.CLASS_LABELS)])
        self.assertEqual(x.shape[1], width)

        want = knn.predict(x.astype(np.float64))
        want_probs = np.zeros_like(probs)
        want_probs[:, knn.classes_] = knn.predict_proba(x.astype(np.float64))
        same = labels == want
        # Distances are float32 in the graph and float64 in scikit-learn: a neighbour at an exact tie
        # may differ, nothing more.
        self.assertGreaterEqual(same.mean(), 0.998, f"{which}: {np.count_nonzero(~same)} labels differ")
        np.testing.assert_allclose(probs[same].sum(1), 1.0, atol=1e-6)
        close = np.all(np.abs(probs - want_probs) < 1e-6, axis=1)
        self.assertGreaterEqual(close.mean(), 0.998)
        self.assertTrue(np.all((labels >= 0) & (labels < 12)))
        accuracy = (labels == y).mean()
        self.assertGreater(accuracy, 0.8, f"{which}: held-out accuracy {accuracy:.3f}")

    def test_a_body_with_every_leg_point_placed_shows_no_leg_posture(self):
        # Generated people of every lower posture, filmed whole or like a webcam, whose hips, knees and
        # ankles MoveNet cannot see: it guesses them bunched at the hips (as behind a lectern), scored
        # 0-0.1, so the pose file places all six on the standing body. Standing legs are no posture.
        rng = np.random.default_rng(9)
        k = posture_data.K
        legs = [k[n] for n in posture_data.LEG_POINTS]
        maps = []
        for n in range(240):
            uv, scores, size, *_ = posture_data.scene(rng, list(posture_data.LOWER_POSTURES)[n % 3], True,
                                                      webcam=n % 2 == 0)
            uv, scores = uv.copy(), scores.copy()
            uv[legs] = (uv[k["left_hip"]] + uv[k["right_hip"]]) / 2 + rng.normal(0, 3, (6, 2))
            scores[legs] = rng.uniform(0.0, 0.1, 6)
            maps.append(posture_data.measure(uv, scores, size))
        asked = np.array([features.row(m, features.LOWER_FEATURES) for m in maps
                          if not features.lower_body_unreliable(m)])
        self.assertGreater(len(asked), 150)
        labels, probs, _ = run_onnx(os.path.join(MODELS, "knn_lower.onnx"), asked)
        postures = [features.CLASS_LABELS[label] for label, p in zip(labels, probs) if p.max() >= 0.5]
        self.assertEqual([p for p in postures if p != "no_detection"], [])

    def test_upper(self):
        self.check("upper", 31)

    def test_lower(self):
        self.check("lower", 15)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
