"""Generates labelled keypoint maps of people in the postures the classifiers tell apart.

No labelled set of these postures exists, so one is made: an articulated body in three dimensions
(body proportions scaled by height, arms placed by two-link inverse kinematics, legs by posture) is
turned by a yaw, placed in a room and projected by a pinhole camera at a random height and distance
onto a frame of a common video size. Turning away, side views and depth therefore come out as a
camera sees them. The 17 projected keypoints then get the pose model's habits: localisation noise,
clamping to the frame for points outside it, and keypoint scores drawn from the distributions the real
pose model produced on photos of people (KEYPOINT_SCORES; see calibrate.py), low for points hidden
behind the body, on a turned-away face or outside the frame, and low but placed right for an ankle
behind the other leg (BEHIND_LEG). Some one-leg stances of the lower set lift the free foot off the
floor (LIFTED_FOOT). Some samples are cut like a webcam
picture (from above the head down to somewhere between the shoulders and the legs); points below its
edge are placed and scored where MoveNet puts them (OUTSIDE_PLACEMENT). Some lower-body samples stand
behind something that hides their legs (a lectern, a table), whose hidden points MoveNet guesses at
its top edge (HIDDEN_LEGS), others beside something that hides one leg, which MoveNet draws over the
other (ONE_LEG_HIDDEN). Last, the keypoints the pose
file would not trust are moved as the pose file moves them (placement.py), so the rows are those the
pipeline will see. A sample whose hands are both out of the picture is labelled as hidden hands, one
whose feet are both out of the picture or hidden, or one of whose legs is hidden, as a neutral stance:
nobody can tell what unseen legs do.

Body frame: x to the person's left, y up, z forward (the way the person faces), metres, origin on the
floor between the feet.
"""

import math

import numpy as np

import features
import placement

# Per keypoint: mean and spread of the pose model's score when the point is visible, measured on real
# photos of people (calibrate.py keypoints). Hidden and out-of-frame points use HIDDEN_SCORE.
KEYPOINT_SCORES = {
    "nose": (0.61, 0.11), "left_eye": (0.62, 0.15), "right_eye": (0.68, 0.11), "left_ear": (0.63, 0.11),
    "right_ear": (0.68, 0.07), "left_shoulder": (0.68, 0.08), "right_shoulder": (0.60, 0.14),
    "left_elbow": (0.56, 0.23), "right_elbow": (0.55, 0.21), "left_wrist": (0.49, 0.14),
    "right_wrist": (0.53, 0.14), "left_hip": (0.82, 0.10), "right_hip": (0.79, 0.08),
    "left_knee": (0.70, 0.14), "right_knee": (0.57, 0.23), "left_ankle": (0.62, 0.26),
    "right_ankle": (0.66, 0.09),
}
HIDDEN_SCORE = (0.09, 0.15)
# A hand in view that moves (a gesture, a catch) blurs, and MoveNet scores it as low as a hidden one
# while still putting it in the right place (the ball catcher's hands on head-and-shoulders crops:
# 0.07-0.27). Share of visible wrists scored so.
BLURRED_HAND = 0.5
BLURRED_SCORE = (0.03, 0.35)

# Where the pose model puts keypoints that lie below the bottom edge of the picture, and how it scores
# them (calibrate.py outside, on head-and-shoulders crops of real photos): near the bottom edge (y as
# a share of the frame height), dx shoulder widths to the side of the shoulders' midpoint. Knees and
# ankles below the edge are placed like the hips.
OUTSIDE_PLACEMENT = {
    "hips": {"y": (0.962, 0.018), "dx": (0.25, 0.12), "score": (0.00, 0.01)},
    "wrists": {"y": (0.943, 0.037), "dx": (0.40, 0.11), "score": (0.07, 0.06)},
    "elbows": {"y": (0.974, 0.024), "dx": (0.65, 0.06), "score": (0.05, 0.08)},
}
# MoveNet also claims to see a knee that lies a little below the picture's bottom edge: it puts it in
# the picture's lowest fifth with a score above the pose file's threshold (the ball catcher cut just
# above his knees: 0.53-0.60 at 82-85 % of the height; the cameraman seen to mid-thigh: 0.33-0.51 at
# 95-96 %). Knees at most "within" torso heights below the edge are so seen in a "share" of the lower
# classifier's samples (the upper one does not read the knees).
KNEE_PAST_EDGE = {"within": 0.6, "share": 0.5, "y": (0.80, 0.98), "score": (0.3, 0.65)}
_PLACEMENT_GROUP = {"left_hip": "hips", "right_hip": "hips", "left_knee": "hips", "right_knee": "hips",
                    "left_ankle": "hips", "right_ankle": "hips", "left_wrist": "wrists", "right_wrist": "wrists",
                    "left_elbow": "elbows", "right_elbow": "elbows"}

# An ankle behind the other leg (the rear foot of crossed legs, the standing foot behind the free one of
# weight on one leg) scores low while MoveNet still puts it in the right place. Share of the lower
# classifier's crossed legs and one-leg stances so drawn, and their scores.
BEHIND_LEG = {"share": 0.5, "score": (0.05, 0.3)}

# Standing on one leg with the other foot off the floor: share of the lower classifier's one-leg
# stances, how far the standing knee bends (the hips come down, in body heights), and where the free
# foot goes, in body heights: out to its side, up from the floor, forward.
LIFTED_FOOT = {"share": 0.2, "crouch": (0.0, 0.08), "out": (0.05, 0.3), "up": (0.05, 0.25),
               "forward": (-0.05, 0.2)}

# Something in front of the legs (a lectern, a table, a dark or blurred floor) hides everything below
# its top edge, and MoveNet guesses the hidden hips, knees and ankles at that edge, bunched just under
# the hips, with low scores (0.02-0.12 on occluded views of the photos). Share of the lower classifier's
# samples so drawn, share of those also cut like a webcam picture (framings cut at the knees or thighs
# leave the placed feet on the bottom edge), where the edge lies (torso heights below the shoulders:
# from mid-torso to halfway down the thighs), how far below it the guesses fall (torso heights) and
# their scores. Such a sample is labelled as a neutral stance, as one with both feet out of the
# picture: nobody can tell what hidden legs do.
HIDDEN_LEGS = {"share": 0.4, "cut": 0.6, "edge": (0.5, 1.5), "below": (0.0, 0.35), "score": (0.02, 0.12)}
LEG_POINTS = ("left_hip", "right_hip", "left_knee", "right_knee", "left_ankle", "right_ankle")
# Something beside the presenter (the side of a lectern, a flip chart) hides one leg, and MoveNet draws
# the hidden knee and ankle over the ones in view: "across" hip widths away, towards the hidden leg's own
# side (or, below 0, to the wrong side of them, as it draws a hidden ankle on bodies whose hips it puts
# close together), "down" hip widths lower, scored like seen points (0.3-0.7 on the side-lectern views
# of framing.py).
# Share of the lower classifier's samples not hidden behind something in front (HIDDEN_LEGS) so drawn,
# with the leg in view inside the picture. Such a sample is labelled as a neutral stance: one leg does
# not show a leg posture. Its draws come from a generator of their own, so that every other sample of
# the set stays the draw it is without them: drawn from the set's generator they shifted every later
# sample, and the crossed legs and one-leg stances the set then held were found 2-3 % less often.
ONE_LEG_HIDDEN = {"share": 0.045, "across": (-0.6, 0.6), "down": (-0.2, 0.2), "score": (0.3, 0.7)}

# Share of samples filmed like a webcam, and where the picture's bottom edge then lies, in torso
# heights below the shoulders: upper-body samples end between the shoulders (a laptop filming someone
# sitting close) and the hips, lower-body samples anywhere down to the shins.
WEBCAM_SHARE = {"upper": 0.3, "lower": 0.3}
WEBCAM_BOTTOM = {"upper": (0.0, 0.95), "lower": (0.0, 2.6)}
WEBCAM_ASPECTS = [4 / 3, 16 / 9]

UPPER_POSTURES = {  # posture -> class index
    "closed_position": 0, "hidden_hands": 4, "giving_the_back": 3, "hands_touching_face": 7,
    "delivered_gestures": 2, "neutral_upper": features.NEUTRAL,
}
LOWER_POSTURES = {"crossing_legs": 8, "bodyweight_one_leg": 11, "neutral_lower": features.NEUTRAL}

FRAME_SIZES = [(1280, 720), (1920, 1080), (640, 480), (720, 1280)]
K = {name: i for i, name in enumerate(features.KEYPOINTS)}


def _unit(v):
    return v / (np.linalg.norm(v) + 1e-9)


def _two_link(root, target, a, b, pole):
    """Elbow/knee position for a chain of lengths a, b from root towards target, bending towards pole."""
    d_vec = target - root
    d = float(np.clip(np.linalg.norm(d_vec), abs(a - b) + 1e-3, a + b - 1e-3))
    axis = _unit(d_vec)
    end = root + axis * d
    along = (a * a - b * b + d * d) / (2 * d)
    h = math.sqrt(max(a * a - along * along, 0.0))
    side = _unit(pole - np.dot(pole, axis) * axis)
    return root + axis * along + side * h, end


class Body:
    """Joint positions of one person in the body frame."""

    def __init__(self, rng, height):
        self.rng = rng
        self.h = height
        j = lambda f: rng.normal(1.0, 0.03) * f * height  # noqa: E731  (body proportions vary a little)
        self.shoulder_y, self.hip_y = j(0.818), j(0.530)
        self.shoulder_w, self.hip_w = j(0.110), j(0.058)
        self.upper_arm, self.forearm = j(0.172), j(0.157)
        self.thigh, self.shank = j(0.245), j(0.246)
        self.head_y = j(0.925)
        self.p = {}

    def set_head(self, pitch=0.0, yaw=0.0, roll=0.0):
        c = np.array([0.0, self.head_y, 0.0])
        offsets = {"nose": (0.0, -0.005, 0.058), "left_eye": (0.018, 0.012, 0.048),
                   "right_eye": (-0.018, 0.012, 0.048), "left_ear": (0.040, 0.0, 0.0),
                   "right_ear": (-0.040, 0.0, 0.0)}
        rot = _rotation(yaw, pitch, roll)
        for name, o in offsets.items():
            self.p[name] = c + rot @ (np.array(o) * self.h)

    def set_torso(self, lean=0.0, hip_shift=0.0, hip_tilt=0.0, shoulder_tilt=0.0, twist=0.0):
        for side, s in (("left", 1), ("right", -1)):
            self.p[side + "_hip"] = np.array([s * self.hip_w + hip_shift, self.hip_y + s * hip_tilt, 0.0])
            sh = np.array([s * self.shoulder_w + hip_shift * 0.3 + lean, self.shoulder_y + s * shoulder_tilt,
                           -s * twist])
            self.p[side + "_shoulder"] = sh
        shift = np.array([hip_shift * 0.3 + lean, 0.0, 0.0])
        for name in ("nose", "left_eye", "right_eye", "left_ear", "right_ear"):
            if name in self.p:
                self.p[name] = self.p[name] + shift

    def set_arm(self, side, wrist, pole):
        elbow, wrist = _two_link(self.p[side + "_shoulder"], np.asarray(wrist, float), self.upper_arm,
                                 self.forearm, np.asarray(pole, float))
        self.p[side + "_elbow"], self.p[side + "_wrist"] = elbow, wrist

    def set_leg(self, side, ankle, pole=(0.0, 0.0, 1.0)):
        knee, ankle = _two_link(self.p[side + "_hip"], np.asarray(ankle, float), self.thigh, self.shank,
                                np.asarray(pole, float))
        self.p[side + "_knee"], self.p[side + "_ankle"] = knee, ankle


def _rotation(yaw, pitch=0.0, roll=0.0):
    cy, sy = math.cos(yaw), math.sin(yaw)
    cp, sp = math.cos(pitch), math.sin(pitch)
    cr, sr = math.cos(roll), math.sin(roll)
    ry = np.array([[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]])
    rx = np.array([[1, 0, 0], [0, cp, -sp], [0, sp, cp]])
    rz = np.array([[cr, -sr, 0], [sr, cr, 0], [0, 0, 1]])
    return ry @ rx @ rz


# ---- postures -------------------------------------------------------------------------------------
# Each sets arms (upper postures) or legs (lower postures) on a body whose head and torso are set.
# Arm targets are given relative to the shoulders' height and the torso's width.

def _u(rng, lo, hi):
    return rng.uniform(lo, hi)


def arms_neutral(b, rng):
    for side, s in (("left", 1), ("right", -1)):
        hang = b.p[side + "_shoulder"] + np.array([s * _u(rng, 0.0, 0.07), -(b.upper_arm + b.forearm) * _u(rng, 0.9, 0.99),
                                                   _u(rng, -0.03, 0.10)])
        b.set_arm(side, hang, (s * 0.3, 0, -1))


def arms_closed(b, rng):
    chest = b.shoulder_y - _u(rng, 0.10, 0.22) * b.h
    if rng.random() < 0.55:  # arms crossed: each wrist near the other arm's elbow
        for side, s in (("left", 1), ("right", -1)):
            wrist = np.array([-s * b.shoulder_w * _u(rng, 0.5, 1.1), chest + _u(rng, -0.03, 0.04),
                              _u(rng, 0.10, 0.17)])
            b.set_arm(side, wrist, (s, -0.6, 0.2))
    else:  # hands folded in front of the belly, elbows bent
        y = b.shoulder_y - _u(rng, 0.22, 0.30) * b.h
        centre = _u(rng, -0.03, 0.03)
        for side, s in (("left", 1), ("right", -1)):
            wrist = np.array([centre + s * _u(rng, -0.01, 0.04), y + _u(rng, -0.02, 0.02), _u(rng, 0.12, 0.2)])
            b.set_arm(side, wrist, (s, -0.8, -0.2))


def arms_hidden(b, rng):
    if rng.random() < 0.5:  # behind the back
        y = b.hip_y + _u(rng, -0.02, 0.08)
        for side, s in (("left", 1), ("right", -1)):
            wrist = np.array([s * _u(rng, 0.0, 0.06), y, -_u(rng, 0.10, 0.16)])
            b.set_arm(side, wrist, (s, 0, 0.3))
        return {"left_wrist", "right_wrist"}
    hidden = set()
    for side, s in (("left", 1), ("right", -1)):  # in the trouser pockets
        wrist = np.array([s * (b.hip_w + _u(rng, 0.05, 0.09)), b.hip_y - _u(rng, 0.0, 0.06), _u(rng, -0.01, 0.06)])
        b.set_arm(side, wrist, (s, 0, -0.5))
        hidden.add(side + "_wrist")
    return hidden


def arms_face(b, rng):
    spots = [b.p["nose"] + np.array([0, -0.05, 0.04]), b.p["nose"] + np.array([0, 0.0, 0.05]),
             b.p["left_eye"] + np.array([0.02, -0.02, 0.03]), b.p["right_eye"] + np.array([-0.02, -0.02, 0.03]),
             b.p["left_ear"] + np.array([0.03, -0.02, 0.0]), b.p["right_ear"] + np.array([-0.03, -0.02, 0.0]),
             b.p["nose"] + np.array([0, 0.08, 0.04])]
    both = rng.random() < 0.35
    first = "left" if rng.random() < 0.5 else "right"
    for side, s in (("left", 1), ("right", -1)):
        if side == first or both:
            spot = spots[rng.integers(len(spots))] + rng.normal(0, 0.015, 3)
            b.set_arm(side, spot, (s * 0.6, -1, -0.2))
        else:
            _rest_arm(b, rng, side)


def _rest_arm(b, rng, side):
    s = 1 if side == "left" else -1
    if rng.random() < 0.6:
        wrist = b.p[side + "_shoulder"] + np.array([s * _u(rng, 0.0, 0.06), -(b.upper_arm + b.forearm) * _u(rng, 0.9, 0.99),
                                                    _u(rng, -0.03, 0.1)])
        b.set_arm(side, wrist, (s * 0.3, 0, -1))
    else:  # resting across the belly
        wrist = np.array([-s * _u(rng, -0.02, 0.08), b.shoulder_y - _u(rng, 0.25, 0.33) * b.h, _u(rng, 0.1, 0.18)])
        b.set_arm(side, wrist, (s, -0.8, -0.2))


def arms_gesture(b, rng):
    if rng.random() < 0.2:  # both hands held out in front of the chest, explaining or showing something
        for side, s in (("left", 1), ("right", -1)):
            wrist = np.array([s * _u(rng, 0.0, 0.14), b.shoulder_y - _u(rng, 0.0, 0.2) * b.h, _u(rng, 0.28, 0.45)])
            b.set_arm(side, wrist, (s, -0.7, -0.3))
        return
    both = rng.random() < 0.6
    first = "left" if rng.random() < 0.5 else "right"
    for side, s in (("left", 1), ("right", -1)):
        if side == first or both:
            kind = rng.random()
            if kind < 0.6:  # open hand in front, between belly and shoulder, away from the midline
                wrist = np.array([s * _u(rng, 0.10, 0.45), b.shoulder_y - _u(rng, -0.08, 0.28) * b.h,
                                  _u(rng, 0.2, 0.42)])
            elif kind < 0.85:  # arm out to the side
                wrist = np.array([s * _u(rng, 0.35, 0.55), b.shoulder_y - _u(rng, -0.15, 0.25) * b.h,
                                  _u(rng, 0.0, 0.3)])
            else:  # raised hand or pointing up
                wrist = np.array([s * _u(rng, 0.1, 0.35), b.shoulder_y + _u(rng, 0.1, 0.3) * b.h, _u(rng, 0.05, 0.3)])
            b.set_arm(side, wrist, (s, -0.7, -0.3))
        else:
            _rest_arm(b, rng, side)


def arms_any(b, rng):
    """Arms of a person seen from behind: any of the front postures."""
    return [arms_neutral, arms_closed, arms_gesture, arms_hidden][rng.integers(4)](b, rng)


def legs_neutral(b, rng, soft_knees=False, together=False):
    # With together, the legs pressed together: the ankles 4-10 cm apart, under the middle of the body.
    spread = _u(rng, 0.0, 0.08) - (b.hip_w - _u(rng, 0.02, 0.05) if together else 0.0)
    # Standing on both feet with soft knees (ready to move or catch): both feet come up towards the hips
    # alike and both knees bend forward, which the camera sees as a person crouching a little. Only the
    # lower classifier reads the knees, so only its samples draw them.
    soft = _u(rng, 0.0, 0.06) * b.h if soft_knees and rng.random() < 0.5 else 0.0
    for side, s in (("left", 1), ("right", -1)):
        b.set_leg(side, (s * (b.hip_w + spread) + rng.normal(0, 0.015), 0.06 * b.h / 1.75 + soft + rng.normal(0, 0.01),
                         _u(rng, -0.05, 0.08)))


def legs_crossed(b, rng):
    # One foot crossed over the other: the ankles swap sides. Returns the ankle behind the other leg.
    cross = _u(rng, 0.03, 0.16)
    front = "left" if rng.random() < 0.5 else "right"
    for side, s in (("left", 1), ("right", -1)):
        z = _u(rng, 0.05, 0.12) if side == front else _u(rng, -0.03, 0.03)
        b.set_leg(side, (-s * cross + rng.normal(0, 0.01), 0.06 * b.h / 1.75 + rng.normal(0, 0.01), z),
                  pole=(-s * 0.4, 0, 1))
    return ("right" if front == "left" else "left") + "_ankle"


def legs_one(b, rng, lifted=False):
    # Weight on one leg: the hips slide over the standing foot and the free hip drops; the free knee bends,
    # its foot in front of the standing one. With lifted (only the lower classifier's samples), a share
    # stands on one leg with the other foot off the floor, held out to the side or in front, the
    # standing knee bent. Returns the standing ankle, which the free leg may hide.
    lift = lifted and rng.random() < LIFTED_FOOT["share"]
    crouch = _u(rng, *LIFTED_FOOT["crouch"]) * b.h if lift else 0.0
    stand = "left" if rng.random() < 0.5 else "right"
    st = 1 if stand == "left" else -1
    shift = st * _u(rng, 0.04, 0.10)
    tilt = _u(rng, 0.02, 0.05)
    b.set_torso(hip_shift=shift, hip_tilt=st * tilt, shoulder_tilt=-st * _u(rng, 0.0, 0.02))
    floor = 0.06 * b.h / 1.75 + crouch
    for side, s in (("left", 1), ("right", -1)):
        if side == stand:
            b.set_leg(side, (s * b.hip_w + shift * 0.6 + rng.normal(0, 0.015), floor, _u(rng, -0.03, 0.03)))
        elif lift:
            b.set_leg(side, (s * (b.hip_w + _u(rng, *LIFTED_FOOT["out"]) * b.h), floor + _u(rng, *LIFTED_FOOT["up"]) * b.h,
                             _u(rng, *LIFTED_FOOT["forward"]) * b.h), pole=(s * 0.3, 0, 1))
        else:
            b.set_leg(side, (s * (b.hip_w + _u(rng, 0.02, 0.15)) + rng.normal(0, 0.02), floor + _u(rng, 0.0, 0.05),
                             _u(rng, 0.0, 0.15)), pole=(s * 0.3, 0, 1))
    return stand + "_ankle"


# ---- camera ---------------------------------------------------------------------------------------

def _project(points, cam_pos, cam_rot, focal, size):
    rel = (points - cam_pos) @ cam_rot  # camera frame: x right, y down, z forward
    z = rel[:, 2]
    u = focal * rel[:, 0] / z + size[0] / 2
    v = focal * rel[:, 1] / z + size[1] / 2
    return np.stack([u, v], 1), z


def _look_at(cam_pos, target):
    fwd = _unit(target - cam_pos)
    right = _unit(np.cross(fwd, np.array([0.0, 1.0, 0.0])))
    down = np.cross(fwd, right)
    return np.stack([right, down, fwd], 1)


def _webcam_crop(rng, uv, b_top_px, bottom_range):
    """A webcam window of the projected frame: from above the head down to bottom_range torso heights
    below the shoulders, at a webcam's aspect. Returns (x0, y0, width, height)."""
    shoulders = (uv[K["left_shoulder"]] + uv[K["right_shoulder"]]) / 2
    hips = (uv[K["left_hip"]] + uv[K["right_hip"]]) / 2
    torso = max(hips[1] - shoulders[1], 5.0)
    bottom = shoulders[1] + rng.uniform(*bottom_range) * torso
    top = b_top_px - rng.uniform(0.1, 0.5) * torso
    height = bottom - top
    width = height * WEBCAM_ASPECTS[rng.integers(len(WEBCAM_ASPECTS))]
    x0 = uv[K["nose"]][0] - width / 2 + rng.uniform(-0.15, 0.15) * width
    return x0, top, width, height


def scene(rng, posture, lower, webcam=True, seen_from=None, one_leg_rng=None):
    """A person in the given posture as the pose model reports it: the 17 keypoints in the frame's
    pixels, their scores, the frame's size (width, height), whether both hands are outside the picture,
    whether the legs' posture cannot be seen (both feet outside the picture or hidden, or one leg
    hidden), and which keypoints are in view (inside the picture and not hidden).
    Without webcam the picture is never cut like a webcam's. A dict seen_from receives how the camera
    sees the person: "turn", the angle in radians between the way the person faces and the way to the
    camera (0 facing it, pi/2 side-on), and "depth", each keypoint's distance from the camera."""
    b = Body(rng, rng.uniform(1.50, 1.95))
    back = posture == "giving_the_back"
    side_view = rng.random() < 0.25
    yaw = (math.pi + rng.normal(0, 0.45)) if back else rng.normal(0, 0.9 if side_view else 0.3)
    b.set_head(pitch=rng.normal(0, 0.12), yaw=rng.normal(0, 0.25), roll=rng.normal(0, 0.06))
    b.set_torso(lean=rng.normal(0, 0.015), twist=rng.normal(0, 0.02))
    hidden = set()
    leg_posture = posture if lower else ["neutral_lower", "neutral_lower", "bodyweight_one_leg", "crossing_legs"][rng.integers(4)]
    behind = set()  # in the picture behind the other leg: scored low, placed right
    if leg_posture in ("neutral_lower", "legs_together"):
        legs_neutral(b, rng, soft_knees=lower, together=leg_posture == "legs_together")
    else:
        ankle = (legs_crossed(b, rng) if leg_posture == "crossing_legs" else legs_one(b, rng, lifted=lower))
        if lower and rng.random() < BEHIND_LEG["share"]:
            behind.add(ankle)
    arm_posture = posture if not lower else ["neutral_upper", "closed_position", "delivered_gestures", "hidden_hands"][rng.integers(4)]
    arms = {"neutral_upper": arms_neutral, "closed_position": arms_closed, "hidden_hands": arms_hidden,
            "hands_touching_face": arms_face, "delivered_gestures": arms_gesture, "giving_the_back": arms_any}[arm_posture]
    hidden |= arms(b, rng) or set()
    if rng.random() < 0.5:  # left and right roles swapped: a mirrored person
        b.p = {(n.replace("left", "#").replace("right", "left").replace("#", "right")): v * np.array([-1, 1, 1])
               for n, v in b.p.items()}
        hidden = {n.replace("left", "#").replace("right", "left").replace("#", "right") for n in hidden}
        behind = {n.replace("left", "#").replace("right", "left").replace("#", "right") for n in behind}

    names = features.KEYPOINTS
    body = np.array([b.p[n] for n in names])
    rot = _rotation(yaw)
    world = body @ rot.T
    # Camera in front of the person (the person faces +z before the yaw), at its own height and distance.
    size = FRAME_SIZES[rng.integers(len(FRAME_SIZES))]
    distance = rng.uniform(1.6, 6.0)
    cam = np.array([rng.normal(0, 0.6), rng.uniform(0.9, 1.9), distance])
    target = np.array([rng.normal(0, 0.3), b.h * rng.uniform(0.45, 0.75), 0.0])
    focal = max(size) * rng.uniform(0.7, 1.3)
    uv, depth = _project(world, cam, _look_at(cam, target), focal, size)
    which = "lower" if lower else "upper"
    hide_legs = lower and webcam and rng.random() < HIDDEN_LEGS["share"]
    if rng.random() < (HIDDEN_LEGS["cut"] if hide_legs else WEBCAM_SHARE[which]) and webcam:
        head_top = _project(world[[K["nose"]]] + np.array([0.0, 0.12 * b.h / 1.75, 0.0]), cam,
                            _look_at(cam, target), focal, size)[0][0][1]
        x0, y0, w, h = _webcam_crop(rng, uv, head_top, WEBCAM_BOTTOM[which])
        uv = uv - np.array([x0, y0])
        size = (w, h)

    cover = _cover(rng, uv) if hide_legs else None
    one_leg_rng = rng if one_leg_rng is None else one_leg_rng  # ONE_LEG_HIDDEN's draws
    hide_one = lower and webcam and not hide_legs and one_leg_rng.random() < ONE_LEG_HIDDEN["share"]
    one_leg = (("left", "right") if one_leg_rng.random() < 0.5 else ("right", "left")) if hide_one else None

    # What the camera cannot see: the face turned away, points behind the torso, points outside the frame.
    to_cam_body = rot.T @ _unit(cam - world[K["nose"]])
    facing = to_cam_body[2]
    if seen_from is not None:
        seen_from["turn"] = math.atan2(abs(to_cam_body[0]), to_cam_body[2])
        seen_from["depth"] = depth
    occluded = np.zeros(len(names), bool)
    if facing < 0.1:
        for n in ("nose", "left_eye", "right_eye"):
            occluded[K[n]] = True
    for n in ("left_ear", "right_ear"):
        ear_side = 1 if n.startswith("left") else -1
        occluded[K[n]] |= to_cam_body[0] * ear_side < -0.5
    torso = [K["left_shoulder"], K["right_shoulder"], K["right_hip"], K["left_hip"]]
    torso_depth = depth[torso].mean()
    for i, n in enumerate(names):
        if i in torso:
            continue
        if _inside(uv[i], uv[torso]) and depth[i] > torso_depth + 0.04:
            occluded[i] = True
    for n in sorted(hidden):  # sorted: set order changes with Python's string hashing
        occluded[K[n]] = occluded[K[n]] or rng.random() < 0.8
    outside = (uv[:, 0] < 0) | (uv[:, 0] >= size[0]) | (uv[:, 1] < 0) | (uv[:, 1] >= size[1])
    covered = np.zeros(len(names), bool)
    if cover is not None:
        covered[[K[n] for n in LEG_POINTS]] = True
        covered &= (uv[:, 1] > cover) & ~outside
    occluded |= covered
    true_v = uv[:, 1].copy()

    # The pose model's habits: noise that grows for hidden points, positions inside the frame, scores.
    torso_px = np.linalg.norm((uv[K["left_shoulder"]] + uv[K["right_shoulder"]]) / 2 - (uv[K["left_hip"]] + uv[K["right_hip"]]) / 2)
    sigma = np.where(occluded | outside, 0.12, 0.035) * max(torso_px, 5.0)
    uv = uv + rng.normal(0, 1, uv.shape) * sigma[:, None]
    uv[:, 0] = np.clip(uv[:, 0], 0, size[0] - 1)
    uv[:, 1] = np.clip(uv[:, 1], 0, size[1] - 1)
    below = outside & (true_v >= size[1])
    mid = (uv[K["left_shoulder"]][0] + uv[K["right_shoulder"]][0]) / 2
    shoulder_w = uv[K["left_shoulder"]][0] - uv[K["right_shoulder"]][0]
    scores = np.empty(len(names))
    for i, n in enumerate(names):
        if (lower and below[i] and n in ("left_knee", "right_knee")
                and true_v[i] - size[1] < KNEE_PAST_EDGE["within"] * torso_px and rng.random() < KNEE_PAST_EDGE["share"]):
            uv[i, 1] = size[1] * rng.uniform(*KNEE_PAST_EDGE["y"])
            scores[i] = rng.uniform(*KNEE_PAST_EDGE["score"])
            continue
        if below[i] and n in _PLACEMENT_GROUP:
            place = OUTSIDE_PLACEMENT[_PLACEMENT_GROUP[n]]
            side = 1 if n.startswith("left") else -1
            uv[i, 0] = np.clip(mid + side * shoulder_w * rng.normal(*place["dx"]), 0, size[0] - 1)
            uv[i, 1] = size[1] * min(rng.normal(*place["y"]), 0.999)
            scores[i] = np.clip(rng.normal(*place["score"]), 0.0, 0.95)
            continue
        mean, spread = HIDDEN_SCORE if (occluded[i] or outside[i]) else KEYPOINT_SCORES[n]
        if back and not occluded[i] and not outside[i]:
            mean *= 0.85  # MoveNet is less sure of a person seen from behind
        scores[i] = np.clip(rng.normal(mean, spread), 0.01, 0.95)
        if n in ("left_wrist", "right_wrist") and not (occluded[i] or outside[i]) and rng.random() < BLURRED_HAND:
            scores[i] = rng.uniform(*BLURRED_SCORE)
        if n in behind and not (occluded[i] or outside[i]):
            scores[i] = rng.uniform(*BEHIND_LEG["score"])
        if covered[i]:
            uv[i, 1] = min(cover + rng.uniform(*HIDDEN_LEGS["below"]) * max(torso_px, 5.0), size[1] - 1)
            scores[i] = rng.uniform(*HIDDEN_LEGS["score"])

    one_hidden = one_leg is not None and not outside[[K[one_leg[1] + "_knee"], K[one_leg[1] + "_ankle"]]].any()
    if one_hidden:
        hidden, shown = one_leg
        hips = uv[K[hidden + "_hip"]] - uv[K[shown + "_hip"]]
        hip_px = max(float(np.hypot(*hips)), 2.0)
        side = 1.0 if hips[0] >= 0 else -1.0
        for part in ("knee", "ankle"):
            offset = (side * one_leg_rng.uniform(*ONE_LEG_HIDDEN["across"]), one_leg_rng.uniform(*ONE_LEG_HIDDEN["down"]))
            uv[K[f"{hidden}_{part}"]] = uv[K[f"{shown}_{part}"]] + hip_px * np.array(offset)
            scores[K[f"{hidden}_{part}"]] = one_leg_rng.uniform(*ONE_LEG_HIDDEN["score"])
            occluded[K[f"{hidden}_{part}"]] = True

    hands_out = bool(outside[K["left_wrist"]] and outside[K["right_wrist"]])
    # Crossed legs and weight on one leg show at the feet: with both out of the picture or hidden behind
    # something in front of the legs, or one leg hidden beside the body, nobody can tell.
    legs_unseen = one_hidden or bool((outside | covered)[K["left_ankle"]] and (outside | covered)[K["right_ankle"]])
    return uv, scores, size, hands_out, legs_unseen, ~(outside | occluded)


def measure(uv, scores, size, placed=True):
    """The keypoint map (after calculate_features) of keypoints in the frame's pixels; placed, the
    keypoints the pose file would not trust are first moved as it moves them, in its 480 x 480 input,
    into which every frame is squeezed."""
    if placed:
        to_input = np.array([480.0 / size[0], 480.0 / size[1]])
        uv = placement.place(uv * to_input, scores) / to_input
    return features.calculate_features(features.keypoint_map(0, 0.9, uv, scores))


def sample(rng, posture, lower, one_leg_rng=None):
    """One keypoint map (after calculate_features) of a person in the given posture as the pipeline
    sees it, whether both hands are outside the picture and whether the legs' posture cannot be seen."""
    uv, scores, size, hands_out, legs_unseen, _ = scene(rng, posture, lower, one_leg_rng=one_leg_rng)
    return measure(uv, scores, size), hands_out, legs_unseen


def _cover(rng, uv):
    """The top edge (y in the frame's pixels) of something in front of the legs (HIDDEN_LEGS)."""
    shoulders = (uv[K["left_shoulder"], 1] + uv[K["right_shoulder"], 1]) / 2
    hips = (uv[K["left_hip"], 1] + uv[K["right_hip"], 1]) / 2
    return shoulders + rng.uniform(*HIDDEN_LEGS["edge"]) * max(hips - shoulders, 5.0)


def _inside(p, quad):
    """Point inside a convex quadrilateral given in order (either winding)."""
    signs = []
    for a, b in zip(quad, np.roll(quad, -1, axis=0)):
        signs.append((b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]))
    return all(s > 0 for s in signs) or all(s < 0 for s in signs)


def _label(posture, index, lower, hands_out, legs_unseen):
    """What the audience can tell: no hands when both are out of the picture, whatever they do there
    (a turned back stays a turned back), and no leg posture when both feet are out of it."""
    if lower:
        return features.NEUTRAL if legs_unseen else index
    if hands_out and posture != "giving_the_back":
        return UPPER_POSTURES["hidden_hands"]
    return index


def dataset(seed, per_posture, lower):
    """Rows and class indices for the lower (or upper) classifier: per_posture rows of each posture; for
    the lower one per_posture rows labelled with each posture, and besides them the posture's rows
    whose legs the picture does not show (labelled as a neutral stance), so that legs hidden behind
    something do not crowd out the leg postures."""
    rng = np.random.default_rng(seed)
    one_leg_rng = np.random.default_rng([seed, 1])  # ONE_LEG_HIDDEN's draws
    postures = LOWER_POSTURES if lower else UPPER_POSTURES
    keys = features.LOWER_FEATURES if lower else features.UPPER_FEATURES
    x, y = [], []
    for posture, index in postures.items():
        made = 0
        while made < per_posture:
            m, hands_out, legs_unseen = sample(rng, posture, lower, one_leg_rng)
            if lower and features.lower_body_unreliable(m):
                continue  # the pipeline never asks the lower classifier about such a frame
            r = features.row(m, keys)
            if not np.all(np.isfinite(r)):
                continue
            label = _label(posture, index, lower, hands_out, legs_unseen)
            x.append(r)
            y.append(label)
            made += label == index if lower else 1
    return np.array(x, np.float32), np.array(y, np.int64)


def legs_in_view(seed, per_posture, postures=tuple(LOWER_POSTURES)):
    """(posture, keypoints, scores, frame size, seen_from) of generated people of the lower postures (or
    of "legs_together", a neutral stance with the legs pressed together) whose hips, knees and ankles
    are all in view (no webcam cut), per_posture of each; seen_from as scene() fills it."""
    rng = np.random.default_rng(seed)
    legs = [K[n] for n in ("left_hip", "right_hip", "left_knee", "right_knee", "left_ankle", "right_ankle")]
    out = []
    for posture in postures:
        made = 0
        while made < per_posture:
            seen_from = {}
            uv, scores, size, _, _, visible = scene(rng, posture, True, webcam=False, seen_from=seen_from)
            if visible[legs].all():
                out.append((posture, uv, scores, size, seen_from))
                made += 1
    return out
