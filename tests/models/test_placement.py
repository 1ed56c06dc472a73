"""Checks where the pose file's placement puts the keypoints MoveNet does not see (placement.py, the
reference the graph is built from and the generated training rows go through)."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../tools/models"))

import numpy as np  # noqa: E402

import features  # noqa: E402
import placement  # noqa: E402

K = {name: i for i, name in enumerate(features.KEYPOINTS)}
SEEN, UNSEEN = 0.7, 0.02
F = np.float32
PLACED = "placed"


def person(scale=600.0, origin=(240.0, 300.0), facing=1.0):
    """A standing person in 480 x 480 input pixels: the template, 600 px tall, shoulders at (240, 300);
    facing -1 is the same person seen from behind (left and right swapped in the picture)."""
    t = placement.TEMPLATE.astype(np.float64) * np.array([facing, 1.0])
    return (np.array(origin) + scale * t).astype(np.float32)


def scores(seen):
    s = np.full(17, UNSEEN, np.float32)
    s[[K[n] for n in seen]] = SEEN
    return s


HEAD_AND_SHOULDERS = ["nose", "left_eye", "right_eye", "left_ear", "right_ear", "left_shoulder", "right_shoulder"]
UPPER_BODY = HEAD_AND_SHOULDERS + ["left_elbow", "right_elbow", "left_wrist", "right_wrist", "left_hip", "right_hip"]


class PlacementTest(unittest.TestCase):
    def scrambled(self, xy, s):
        """MoveNet's habit: unseen keypoints anywhere (here beside the shoulders and above the head)."""
        out = xy.copy()
        rng = np.random.default_rng(3)
        out[s <= placement.SEEN] = rng.uniform([0, 0], [480, 330], (int((s <= placement.SEEN).sum()), 2))
        return out

    def test_seen_keypoints_stay_and_unseen_ones_go_where_the_body_has_them(self):
        # (name, seen keypoints, facing, keypoints expected exactly where the standing body has them)
        cases = [
            ("everything seen", features.KEYPOINTS, 1.0, []),
            ("head and shoulders", HEAD_AND_SHOULDERS, 1.0, ["left_hip", "right_hip"]),
            ("head and shoulders from behind", HEAD_AND_SHOULDERS, -1.0, ["left_hip", "right_hip"]),
            ("upper body", UPPER_BODY, 1.0, []),
            ("one knee seen", UPPER_BODY + ["left_knee", "left_ankle"], 1.0, []),
        ]
        for name, seen, facing, at_body in cases:
            with self.subTest(name):
                body = person(facing=facing)
                s = scores(seen)
                got = placement.place(self.scrambled(body, s), s)
                for k in seen:
                    np.testing.assert_array_equal(got[K[k]], body[K[k]], err_msg=k)
                for k in at_body:
                    np.testing.assert_allclose(got[K[k]], body[K[k]], atol=1e-2, err_msg=k)

    def test_legs_below_the_picture_collapse_onto_its_edge(self):
        body = person()
        s = scores(HEAD_AND_SHOULDERS)
        got = placement.place(self.scrambled(body, s), s)
        hips = got[[K["left_hip"], K["right_hip"]], 1]
        self.assertTrue(np.all(hips > 460))  # 300 + 0.288 * 600, below the picture
        for k in ("left_knee", "right_knee", "left_ankle", "right_ankle"):
            self.assertEqual(got[K[k], 1], placement.EDGE, k)  # above the placed hips: no legs to judge
        m = features.calculate_features(features.keypoint_map(0, 0.9, got, s))
        self.assertTrue(features.lower_body_unreliable(m))
        # Unseen arms hang down to the edge, on the person's own sides.
        self.assertEqual(got[K["left_wrist"], 1], placement.EDGE)
        self.assertGreater(got[K["left_wrist"], 0], got[K["right_wrist"], 0])

    def test_an_ankle_below_a_seen_knee_past_the_edge_stands_on_a_straight_leg(self):
        body = person(origin=(240.0, 100.0))  # knees at 100 + 0.535 * 600 = 421, ankles past the edge
        s = scores(UPPER_BODY + ["left_knee", "right_knee"])
        got = placement.place(self.scrambled(body, s), s)
        for k in ("left_ankle", "right_ankle"):
            np.testing.assert_allclose(got[K[k]], body[K[k]], atol=1e-2, err_msg=k)
            self.assertGreater(got[K[k], 1], placement.EDGE)

    def test_legs_scored_low_keep_their_place_only_where_the_picture_shows_them(self):
        # FULL: a person 400 px tall, shoulders at (240, 110): hips at y 225, knees 324, ankles 424, all in
        # the picture. THIGHS: 600 px tall, shoulders at (240, 230), filmed to mid-thigh: hips at 403, the
        # knees would be at 551, past the bottom edge, where MoveNet still claims to see them (scored up
        # to 0.55, in the picture's lowest rows) and puts the ankles near them.
        # (name, body, {keypoint: (where MoveNet puts it, its score)}, {keypoint: where it ends up}; None:
        # where MoveNet put it)
        full, thighs = person(scale=400.0, origin=(240.0, 110.0)), person(origin=(240.0, 230.0))
        low_ankles = {"left_ankle": ((265.0, 470.0), 0.05), "right_ankle": ((215.0, 471.0), 0.05)}
        on_edge = {k: (None, placement.EDGE) for k in ("left_knee", "right_knee", "left_ankle", "right_ankle")}

        def knees(score):
            return {"left_knee": ((270.0, 465.0), score), "right_knee": ((212.0, 462.0), score)} | low_ankles

        cases = [
            ("rear ankle of crossed legs, behind the other leg", full, {"left_ankle": ((205.0, 420.0), 0.25)},
             {"left_ankle": None}),
            ("ankle at the ankle threshold", full, {"right_ankle": ((262.0, 418.0), 0.3)}, {"right_ankle": None}),
            ("raised knee, turned away", full, {"left_knee": ((291.0, 290.0), 0.4)}, {"left_knee": None}),
            # A knee MoveNet hardly sees less than DROP of the thigh below its hip is one it guessed behind
            # something; one it nearly sees (a kick out to the side) need only lie below the hip.
            ("knee raised high, scored at the drop score", full, {"left_knee": ((291.0, 265.0), 0.4)},
             {"left_knee": full[K["left_knee"]]}),
            ("knee kicked out to the side, scored above the drop score", full,
             {"left_knee": ((330.0, 265.0), np.nextafter(F(0.4), F(1)))}, {"left_knee": None}),
            # Such a knee keeps its place only with the foot under it seen or kept: above a foot hidden in a
            # dark floor (guessed just under the knee) the whole leg stands on the standing body.
            ("knee kicked out to the side, its foot hidden", full,
             {"left_knee": ((330.0, 265.0), 0.5), "left_ankle": ((332.0, 285.0), 0.1)},
             {"left_knee": full[K["left_knee"]], "left_ankle": full[K["left_ankle"]]}),
            ("knee kicked out to the side, its foot kept", full,
             {"left_knee": ((330.0, 265.0), 0.5), "left_ankle": ((335.0, 370.0), 0.2)},
             {"left_knee": None, "left_ankle": None}),
            ("knee at the knee threshold", full, {"right_knee": ((215.0, 330.0), 0.55)}, {"right_knee": None}),
            # Legs MoveNet scores as low as the footballer's raised knee (0.28-0.39) and foot (0.03-0.15)
            # where the picture shows them: both legs crossed, or the rear leg alone.
            ("crossed legs in view, both scored low", full,
             {"left_knee": ((262.0, 324.0), 0.35), "right_knee": ((218.0, 324.0), 0.35),
              "left_ankle": ((232.0, 424.0), 0.25), "right_ankle": ((250.0, 424.0), 0.25)}, {}),
            ("rear leg in view scored as low as the footballer's", full,
             {"right_knee": ((210.0, 324.0), 0.3), "right_ankle": ((203.0, 424.0), 0.1)}, {}),
            ("ankle put above the head", full, {"left_ankle": ((250.0, 40.0), 0.1)},
             {"left_ankle": full[K["left_ankle"]]}),
            ("ankle put above its hip", full, {"right_ankle": ((200.0, 200.0), 0.1)},
             {"right_ankle": full[K["right_ankle"]]}),
            # Legs hidden behind a lectern or a table: MoveNet guesses them at its top edge, just under the
            # hips (at y 225) and inside the picture. They stand on straight legs instead.
            ("knee hidden just under its hip", full, {"left_knee": ((262.0, 240.0), 0.1)},
             {"left_knee": full[K["left_knee"]]}),
            ("ankle hidden just under its hip", full, {"right_ankle": ((212.0, 250.0), 0.1)},
             {"right_ankle": full[K["right_ankle"]]}),
            ("ankle hidden just under its seen knee", full, {"left_ankle": ((268.0, 345.0), 0.1)},
             {"left_ankle": full[K["left_ankle"]]}),
            ("both legs hidden under the hips", full,
             {"left_knee": ((262.0, 238.0), 0.05), "right_knee": ((218.0, 236.0), 0.04),
              "left_ankle": ((266.0, 246.0), 0.08), "right_ankle": ((214.0, 244.0), 0.03)},
             {k: full[K[k]] for k in ("left_knee", "right_knee", "left_ankle", "right_ankle")}),
            ("ankle past the bottom edge", full, {"left_ankle": ((280.0, 485.0), 0.1)},
             {"left_ankle": full[K["left_ankle"]]}),
            ("ankle past the left edge", full, {"right_ankle": ((-3.0, 400.0), 0.1)},
             {"right_ankle": full[K["right_ankle"]]}),
            ("knee out of its hip's reach", full, {"left_knee": ((450.0, 470.0), 0.2)},
             {"left_knee": full[K["left_knee"]]}),
            ("ankle out of its knee's reach", full, {"right_ankle": ((40.0, 470.0), 0.2)},
             {"right_ankle": full[K["right_ankle"]]}),
            ("knees past the edge scored 0.33", thighs, knees(0.33), on_edge),
            ("knees past the edge scored 0.55", thighs, knees(0.55), on_edge),
            # Seen knees keep their place; the ankles hang from them on straight legs, past the edge.
            ("knees past the edge scored above 0.55", thighs, knees(np.nextafter(F(0.55), F(1))),
             {"left_knee": None, "right_knee": None, "left_ankle": (282.0, 614.4), "right_ankle": (200.0, 611.4)}),
        ]
        for name, body, moved, expected in cases:
            with self.subTest(name):
                got, s = self.placed(body, moved, expected)
                if expected is on_edge:  # the legs collapse above the hips: no lower body to judge
                    m = features.calculate_features(features.keypoint_map(0, 0.9, got, s))
                    self.assertTrue(features.lower_body_unreliable(m))

    def placed(self, body, moved, expected):
        """Places the body with the keypoints of moved ({keypoint: (where MoveNet puts it, its score)},
        every other one seen where the body has it) and checks each keypoint against expected ({keypoint:
        where it ends up}; None or missing: where MoveNet put it; (None, y): at that height; PLACED: away
        from where MoveNet put it along both axes)."""
        xy, s = body.copy(), scores(features.KEYPOINTS)
        for k, (where, score) in moved.items():
            xy[K[k]], s[K[k]] = where, score
        got = placement.place(xy, s)
        for k in features.KEYPOINTS:
            want = expected.get(k)
            if want is None:
                np.testing.assert_array_equal(got[K[k]], xy[K[k]], err_msg=k)
            elif want is PLACED:
                self.assertTrue(np.all(np.abs(got[K[k]] - xy[K[k]]) > 1.0), k)
            elif want[0] is None:
                self.assertEqual(got[K[k], 1], want[1], k)
            else:
                np.testing.assert_allclose(got[K[k]], want, atol=1e-2, err_msg=k)
        return got, s

    def test_a_leg_drawn_over_the_other_stands_on_the_standing_body(self):
        # The person of FULL above: hips at x 263 and 217 (the body's hip width 46 px, its midline at 240),
        # knees at 271 and 209 (y 324), ankles at 279 and 201 (y 424). Where something beside the body
        # hides one leg, MoveNet draws that leg over the leg in view, scored like a seen one, its knee up
        # to a hip width away, its ankle on either side of the seen one, and may draw the hips close
        # together. The leg whose hip lies on the other side of the body's midline from the feet is the
        # hidden one, whatever the scores.
        full = person(scale=400.0, origin=(240.0, 110.0))
        side_on = (full * np.array([0.08, 1.0]) + np.array([240.0 * 0.92, 0.0])).astype(F)  # hips 3.7 px apart
        at_body = lambda *ks: {k: full[K[k]] for k in ks}  # noqa: E731
        seen_left = {"left_knee": (full[K["left_knee"]], 0.5), "left_ankle": (full[K["left_ankle"]], 0.45)}
        close_hips = {"left_hip": ((250.0, 225.0), 0.7), "right_hip": ((236.0, 225.0), 0.7)}
        cases = [
            ("right leg drawn over the left", full,
             {"right_knee": ((267.0, 327.0), 0.5), "right_ankle": ((275.0, 421.0), 0.45)},
             at_body("right_knee", "right_ankle")),
            ("left leg drawn over the right", full,
             {"left_knee": ((213.0, 326.0), 0.45), "left_ankle": ((204.0, 421.0), 0.4)},
             at_body("left_knee", "left_ankle")),
            ("right leg drawn over the left, scored higher than it", full,
             seen_left | {"right_knee": ((267.0, 327.0), 0.7), "right_ankle": ((275.0, 421.0), 0.7)},
             at_body("right_knee", "right_ankle")),
            ("right knee drawn most of a hip width from the left", full,
             {"right_knee": ((233.0, 327.0), 0.5), "right_ankle": ((274.0, 421.0), 0.45)},
             at_body("right_knee", "right_ankle")),
            ("right ankle drawn past the left, under hips drawn close", full,
             close_hips | {"right_knee": ((266.0, 328.0), 0.5), "right_ankle": ((291.0, 420.0), 0.45)},
             {"right_knee": PLACED, "right_ankle": PLACED}),
            # Legs together and crossed legs stand under the middle of the body (crossed legs swap their
            # ankles), and a body seen side-on has its hips on top of each other too: their legs stay.
            ("legs pressed together", full,
             {"left_knee": ((247.0, 324.0), 0.7), "right_knee": ((233.0, 324.0), 0.5),
              "left_ankle": ((245.0, 423.0), 0.7), "right_ankle": ((235.0, 423.0), 0.45)}, {}),
            ("crossed legs, knees together, feet to one side", full,
             {"left_knee": ((253.0, 324.0), 0.7), "right_knee": ((247.0, 324.0), 0.7),
              "left_ankle": ((250.0, 423.0), 0.7), "right_ankle": ((266.0, 423.0), 0.7)}, {}),
            ("seen side-on, one leg over the other", side_on,
             {"left_knee": ((245.0, 324.0), 0.7), "right_knee": ((244.0, 324.0), 0.7),
              "left_ankle": ((250.0, 423.0), 0.7), "right_ankle": ((249.0, 423.0), 0.5)}, {}),
        ]
        for name, body, moved, expected in cases:
            with self.subTest(name):
                self.placed(body, moved, expected)

    def test_rows_without_enough_seen_keypoints_are_left_alone(self):
        zero = np.zeros((17, 2), np.float32)
        np.testing.assert_array_equal(placement.place(zero, np.zeros(17, np.float32)), zero)
        body = self.scrambled(person(), scores(["nose"]))
        np.testing.assert_array_equal(placement.place(body, scores(["nose"])), body)

    def test_rows_are_placed_one_by_one(self):
        a, b = person(), person(scale=300.0, origin=(100.0, 200.0), facing=-1.0)
        sa, sb = scores(HEAD_AND_SHOULDERS), scores(UPPER_BODY)
        both = placement.place(np.stack([a, b]), np.stack([sa, sb]))
        np.testing.assert_array_equal(both[0], placement.place(a, sa))
        np.testing.assert_array_equal(both[1], placement.place(b, sb))


if __name__ == "__main__":
    unittest.main()
