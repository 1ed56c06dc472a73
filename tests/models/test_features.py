"""Checks the tools' keypoint normalisation and the shared test vectors.

The classifiers are trained on rows from features.py, and the native code is checked against
testdata/normalisation.json; both must describe the same arithmetic as the pose worker.
"""

import json
import math
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "../../tools/models")
sys.path.insert(0, TOOLS)

import numpy as np  # noqa: E402

import features  # noqa: E402
import make_testdata  # noqa: E402


def decode(v):
    return np.float32({"inf": math.inf, "-inf": -math.inf, "nan": math.nan}.get(v, v) if isinstance(v, str) else v)


class NormalisationTest(unittest.TestCase):
    def setUp(self):
        with open(os.path.join(TOOLS, "testdata/normalisation.json"), encoding="utf-8") as f:
            self.cases = json.load(f)

    def test_committed_vectors_are_what_the_tools_compute(self):
        # A change of the arithmetic in features.py must show up as a change of the shared vectors.
        self.assertEqual(json.loads(json.dumps(make_testdata.normalisation_cases())), self.cases)

    def test_every_case_recomputes_to_its_expected_map(self):
        for case in self.cases:
            with self.subTest(case["name"]):
                m = {k: decode(v) for k, v in case["input"].items()}
                self.assertEqual(len(m), 43)
                out = features.calculate_features(m)
                self.assertEqual(len(out), 53)
                for key, want in case["expected"].items():
                    got, want = out[key], decode(want)
                    self.assertTrue(got == want or (np.isnan(got) and np.isnan(want)), f"{key}: {got} != {want}")

    def test_worked_example(self):
        m = {k: decode(v) for k, v in self.cases[0]["input"].items()}
        out = features.calculate_features(m)
        self.assertEqual((out["x_left_wrist"], out["y_left_wrist"]), (0.0, 1.0))
        self.assertEqual((out["x_right_wrist"], out["y_right_wrist"]), (0.5, 0.0))
        self.assertEqual(out["y_left_shoulder"], -0.5)
        self.assertEqual(out["frame_number"], 12.0)

    def test_unscaled_entries_pass_through(self):
        for case in self.cases:
            for key in case["input"]:
                if key[0] not in "xy":
                    self.assertEqual(case["input"][key], case["expected"][key], f"{case['name']}: {key}")

    def test_degenerate_torso(self):
        flat = {k: decode(v) for k, v in self.cases[4]["expected"].items()}
        self.assertTrue(all(np.isinf(flat[k]) or np.isnan(flat[k]) for k in flat if k[0] in "xy"))
        flipped_in = {k: decode(v) for k, v in self.cases[5]["input"].items()}
        flipped = features.calculate_features(dict(flipped_in))
        # Hips above the shoulders: the shoulder lies below the torso centre in the picture, yet the
        # negative scale gives it a negative y.
        self.assertGreater(flipped_in["y_left_shoulder"], flipped_in["y_left_hip"])
        self.assertLess(flipped["y_left_shoulder"], 0)
        nan_in = {k: decode(v) for k, v in self.cases[6]["input"].items()}
        self.assertTrue(np.isnan(nan_in["x_left_shoulder"]))
        out = features.calculate_features(nan_in)
        # The NaN operand of the torso box's max is ignored: the other coordinates stay numbers.
        self.assertTrue(np.isfinite(out["x_nose"]))

    def test_feature_lists(self):
        self.assertEqual(len(features.UPPER_FEATURES), 31)
        self.assertEqual(len(features.LOWER_FEATURES), 15)
        self.assertEqual(len(features.CLASS_LABELS), 12)


if __name__ == "__main__":
    unittest.main()
