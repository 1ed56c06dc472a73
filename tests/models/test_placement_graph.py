"""Checks that the pose file places the keypoints MoveNet does not trust exactly as placement.place does.

The part of the built pose file after MoveNet (from the rows of its runs, "runs/rows", to "output0") is
cut out of the file and run with ONNX Runtime (the native model runner) on candidate rows of generated
people, with their scores varied: as generated, every keypoint seen, every keypoint unseen, and scores
at each threshold and just above it; the rows of the same run are also shuffled among people of other
framings, and zero rows stand for runs the model did not make. Every value of every row must agree
with the reference.

  test_placement_graph.py RUNNER POSE_MODEL
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../tools/models"))

import numpy as np  # noqa: E402
import onnx  # noqa: E402
from onnx import TensorProto, helper, utils  # noqa: E402

import placement  # noqa: E402
import pose_model  # noqa: E402
import posture_data  # noqa: E402

RUNNER, MODEL = sys.argv[1], sys.argv[2]
F = np.float32
ROWS = pose_model.INSTANCES * len(pose_model.HYPOTHESES)
ROW = pose_model.ROW
K = posture_data.K


def placement_part(path, out):
    """The pose file's rows-to-output0 part as a model of its own, fed as the runner feeds rows: input
    "float_input" [1, ROWS * ROW]."""
    part = utils.Extractor(onnx.load(path)).extract_model(["runs/rows"], ["output0"])
    graph = part.graph
    del graph.input[:]
    graph.input.append(helper.make_tensor_value_info("float_input", TensorProto.FLOAT, [1, ROWS * ROW]))
    shape = onnx.numpy_helper.from_array(np.array([ROWS, ROW], np.int64), "test/rows_shape")
    graph.initializer.append(shape)
    graph.node.insert(0, helper.make_node("Reshape", ["float_input", "test/rows_shape"], ["runs/rows"]))
    onnx.save(part, out)


def people(rng, count):
    """[count, 17, 2] keypoints in the pose file's 480 x 480 input and [count, 17] scores of generated
    people of every posture and framing, as the pose model reports them; besides them, each person of a
    lower posture once more with the right leg drawn over the left, as MoveNet draws a leg hidden beside
    the body."""
    xy, s = [], []
    postures = [(p, False) for p in posture_data.UPPER_POSTURES] + [(p, True) for p in posture_data.LOWER_POSTURES]
    right, left = [K["right_knee"], K["right_ankle"]], [K["left_knee"], K["left_ankle"]]
    for k in range(count):
        posture, lower = postures[k % len(postures)]
        uv, scores, size, *_ = posture_data.scene(rng, posture, lower)
        xy.append(uv * np.array([480.0 / size[0], 480.0 / size[1]]))
        s.append(scores)
        if lower:
            twin = xy[-1].copy()
            twin[right] = twin[left] + rng.uniform(-4.0, 4.0, (2, 2))
            xy.append(twin)
            s.append(scores)
    return np.array(xy, F), np.array(s, F)


def score_patterns(rng, scores):
    """The generated scores, and the same people with every keypoint seen, every one unseen, and each
    keypoint at its threshold (placed) or just above it (seen), drawn per keypoint."""
    edge = np.where(rng.random(scores.shape) < 0.5, placement.SEEN, np.nextafter(placement.SEEN, F(1)))
    mixed = np.where(rng.random(scores.shape) < 0.5, edge, scores)
    return [scores, np.full_like(scores, 0.7), np.full_like(scores, 0.02), edge.astype(F), mixed.astype(F)]


class PlacementGraphTest(unittest.TestCase):
    def test_the_pose_file_places_as_the_reference(self):
        rng = np.random.default_rng(5)
        xy, generated = people(rng, 180)
        patterns = score_patterns(rng, generated)
        rows = []
        for scores in patterns:
            r = np.zeros((len(xy), ROW), F)
            r[:, :4] = rng.uniform(0, 480, (len(xy), 4))
            r[:, 4] = rng.uniform(0.5, 1.0, len(xy))
            r[:, 5::3], r[:, 6::3], r[:, 7::3] = xy[..., 0], xy[..., 1], scores
            rows.append(r)
        rows = np.concatenate(rows)
        rows[rng.random(len(rows)) < 0.05] = 0.0  # runs the model did not make
        runs = rows[rng.permutation(len(rows))[: len(rows) // ROWS * ROWS]].reshape(-1, ROWS, ROW)

        with tempfile.TemporaryDirectory() as tmp:
            part = os.path.join(tmp, "placement.onnx")
            placement_part(MODEL, part)
            out = subprocess.run([RUNNER, part, "--rows"], input=json.dumps(runs.reshape(len(runs), -1).tolist()),
                                 capture_output=True, text=True, check=True)
        got = np.array([json.loads(line)["outputs"]["output0"]["data"] for line in out.stdout.splitlines()], F)
        got = got.reshape(len(runs), ROW, ROWS).transpose(0, 2, 1)
        self.assertEqual(got.shape, runs.shape)

        xy_in = np.stack([runs[..., 5::3], runs[..., 6::3]], -1)
        want = placement.place(xy_in, runs[..., 7::3])
        np.testing.assert_array_equal(got[..., :5], runs[..., :5])
        np.testing.assert_array_equal(got[..., 7::3], runs[..., 7::3])
        np.testing.assert_allclose(np.stack([got[..., 5::3], got[..., 6::3]], -1), want, rtol=0, atol=1e-2)

        # The rows cover what the placement decides: legs scored low kept where they are and moved (also
        # legs guessed inside the picture just under their parent, as behind a lectern), and keypoints
        # moved on each side of every threshold.
        moved = np.any(want != xy_in, -1)
        low = runs[..., 7::3] <= placement.SEEN
        legs = placement.LEGS
        self.assertGreater(np.count_nonzero(low[..., legs] & ~moved[..., legs]), 100)
        self.assertGreater(np.count_nonzero(low[..., legs] & moved[..., legs]), 100)
        drop = xy_in[..., 1] - want[..., placement.PARENT, 1]
        inside = np.all((xy_in >= 0) & (xy_in <= placement.EDGE), -1)
        under = low & moved & inside & (drop > 0) & (drop < 0.05 * placement.EDGE)
        self.assertGreater(np.count_nonzero(under[..., legs]), 50)
        # ... legs kept or placed as a whole (a knee scored low placed above a hidden foot, an ankle scored
        # low placed under a placed knee): the rows differ from a placement that judges each point alone.
        with mock.patch.object(placement, "foot_shown", lambda xy, *_: np.ones(xy.shape[:-1], bool)), \
                mock.patch.object(placement, "ANKLES", np.zeros(17, bool)):
            alone = placement.place(xy_in, runs[..., 7::3])
        self.assertGreater(np.count_nonzero(np.any(alone != want, -1)[..., legs]), 20)
        self.assertGreater(np.count_nonzero(low[..., ~legs] & moved[..., ~legs]), 100)
        at_threshold = runs[..., 7::3] == placement.SEEN
        self.assertGreater(np.count_nonzero(at_threshold & moved), 50)
        # Keypoints scored above their threshold move only in the legs: the leg MoveNet drew over the other
        # one, knee and ankle together.
        _, h, v, centre, _ = placement.fit(xy_in, runs[..., 7::3])
        twin = placement.twin_leg(xy_in, want[..., 11:13, :], h, v, centre[..., 0])
        self.assertFalse(np.any(moved & ~low & ~twin))
        self.assertGreater(np.count_nonzero(moved & ~low & twin), 40)

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
