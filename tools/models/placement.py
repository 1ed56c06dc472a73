"""Where the pose file puts the keypoints its model does not see.

MoveNet reports all 17 keypoints of a person, also those it cannot see (below the picture's edge,
behind the body), and puts those anywhere on its grid: on a head-and-shoulders picture the hips may
land beside the shoulders and the ankles above the head. The pipeline measures everything in torso
heights, so a torso box squashed to a few pixels blows every coordinate up tenfold and legs that are
not in the picture get classified. The pose file therefore moves the keypoints whose score is at or
below their threshold (SEEN) and that the picture cannot show (below) to where a neutral standing
body fitted to the keypoints it does see would have them, and keeps the model's own scores:

- the body is TEMPLATE (a person of height 1 facing the camera, origin between the shoulders, y down,
  the proportions of posture_data.Body), stretched by a horizontal factor h and a vertical factor v
  and shifted, fitted by least squares per axis to the seen keypoints of the head, shoulders and hips
  (their positions hardly depend on the posture). The horizontal factor is negative for a person seen
  from behind and small for one seen side-on; the two axes are fitted apart because the pipeline
  squeezes every frame into a square, whatever its aspect;
- an unseen head, shoulder or hip goes where the fitted body has it;
- an unseen elbow or knee hangs from its shoulder or hip, an unseen wrist or ankle from its elbow or
  knee, by the template's offsets: unseen arms hang, unseen legs stand straight;
- unseen knees, elbows and wrists, and an unseen ankle below a placed knee, stay inside the picture
  (EDGE, CLAMPED): legs below its bottom edge collapse onto it.

Not every low score means an unseen point. An ankle hidden behind the other leg (the rear foot of
crossed legs) or a knee turned away scores low while MoveNet still puts it in the right place, and
redrawn on a straight standing leg it would erase the very posture the lower classifier looks for. A
knee or ankle scored low therefore keeps MoveNet's position where the picture can show it and a body
could have it (in_view): the point lies inside the picture, the standing leg would have it inside the
picture too (at most SHOWN of the limb past the bottom edge: MoveNet puts the knees and feet it cannot
see just inside that edge), it lies below its parent, well below it where MoveNet hardly sees it (a
knee scored at most DROP_SCORE at least DROP of the fitted body's thigh below its hip, an ankle at
least DROP of its shank below its knee), and within a limb's reach (REACH) of its parent. A leg
MoveNet hardly sees keeps its place or stands on the standing body as a whole: a knee scored low
keeps it only with the foot under it seen, kept or scored above FOOT_SCORE (foot_shown), an ankle
scored low only under a knee seen or kept. The foot is what shows a leg posture, and a knee MoveNet
barely makes out above a hidden foot (a raised knee just above a dark floor) would leave a placed
foot hanging from it like a lifted one. Only the others are placed. Legs hidden behind a lectern, a
table or a dark floor are guessed at the top edge of what hides them, bunched just under the hips:
they fail the drop, and the legs are placed on the standing body. A leg that passes all this keeps
its place whatever its scores: MoveNet scores legs it places right as low as 0.1 (knee) and 0.04 (foot),
the kicking footballer's among them, and a rule that placed such legs erased their postures.

Some legs MoveNet draws with scores like seen ones are still no legs the picture shows: where something
beside the presenter hides one leg, MoveNet draws that leg over the one in view (twin_leg). Of two such
legs, the one whose hip lies on the other side of the body from the feet is placed on the standing
body, as an unseen one.

A factor is used only where the seen keypoints spread enough along its axis (SPREAD_X, SPREAD_Y: a
pair of eyes across, a head point and a shoulder down); the other axis then takes its size, and with
neither the row is left as the model gave it (as are the zero rows of runs the model did not make).

place() is the reference; pose_model.py builds the same arithmetic into the graph, and posture_data.py
applies it to the generated people, so the classifiers learn from the keypoints the pose file reports.
"""

import numpy as np

F = np.float32

# A keypoint with a score at or below its threshold is placed, unless it is a knee or ankle in view
# (in_view). MoveNet's own demos draw keypoints above 0.3. Arms are placed only where MoveNet sees nothing at all: a moving hand blurs and scores 0.1-0.3
# while MoveNet still puts it in the right place (the ball catcher's hands on head-and-shoulders
# crops), and the upper classifier reads its position together with its score.
# Knees need more: MoveNet claims to see knees a little below the picture's bottom edge with scores up to
# about 0.55 (the cameraman filmed to mid-thigh, the ball catcher cut just above his knees), and a leg
# stood on such a knee gets classified; knees in view mostly score higher (calibrate.py keypoints).
SEEN_SCORE = F(0.3)
SEEN_ARM_SCORE = F(0.05)
SEEN_KNEE_SCORE = F(0.55)
SEEN = np.array([SEEN_SCORE] * 7 + [SEEN_ARM_SCORE] * 4 + [SEEN_SCORE] * 2 + [SEEN_KNEE_SCORE] * 2
                + [SEEN_SCORE] * 2, F)

# Neutral standing person of height 1, facing the camera: x to the picture's right (the person's
# left), y down, origin between the shoulders. COCO order.
TEMPLATE = np.array([
    [0.0, -0.102],                      # nose
    [0.018, -0.119], [-0.018, -0.119],  # eyes
    [0.040, -0.107], [-0.040, -0.107],  # ears
    [0.110, 0.0], [-0.110, 0.0],        # shoulders
    [0.125, 0.165], [-0.125, 0.165],    # elbows: arms hanging
    [0.140, 0.310], [-0.140, 0.310],    # wrists
    [0.058, 0.288], [-0.058, 0.288],    # hips
    [0.078, 0.535], [-0.078, 0.535],    # knees: legs straight, feet a little apart
    [0.098, 0.784], [-0.098, 0.784],    # ankles
], F)

# The keypoints the fit reads (head, shoulders, hips), and the limbs placed from their parent in two
# steps: elbows and knees, then wrists and ankles.
FIT = np.array([1] * 7 + [0] * 4 + [1] * 2 + [0] * 4, F)
LIMBS = [{7: 5, 8: 6, 13: 11, 14: 12}, {9: 7, 10: 8, 15: 13, 16: 14}]

# Least spread of the template over the seen fit keypoints (sum of squared deviations) for a factor to
# be trusted: two eyes across (2 x 0.018^2), a head point and a shoulder down (2 x 0.051^2).
SPREAD_X = F(6e-4)
SPREAD_Y = F(4e-3)
TINY = F(1e-12)
# Unseen knees, elbows and wrists stay inside the picture (the pose file's 480 x 480 input): legs below
# its bottom edge collapse onto it, next to or above the placed hips, where lower_body_unreliable sees
# that they are not there; unseen arms end at the edge, where MoveNet itself puts them. Unseen ankles
# hang from their knee wherever it is, so that a knee MoveNet sees just past the edge stands on a
# straight leg.
EDGE = F(480.0)
CLAMPED = np.array([0] * 7 + [1] * 4 + [0] * 2 + [1] * 2 + [0] * 2, bool)

# Knees and ankles scored low keep MoveNet's position where it is in view (in_view). REACH: how far from
# its parent, in limb lengths of the fitted standing body, along each axis, a knee or ankle may lie (a
# raised knee, a foot crossed over, a leg seen side-on all stay well within it; MoveNet's guesses for
# points it cannot see do not). SHOWN: how far below the bottom edge,
# in limb lengths, the standing leg may put the point for the picture still to show it (the feet of a
# full-body view often sit on the edge). DROP: how far below its parent, in the limb's height on the
# fitted standing body, a knee (0.6 of the thigh below its hip) or an ankle (0.4 of the shank below its
# knee) scored at or below DROP_SCORE must lie; one scored higher, which MoveNet nearly sees, need only
# lie below it. MoveNet's guesses for legs hidden behind something in front of them (a lectern, a
# table, a dark floor) lie at the top edge of what hides them, bunched just under the hips, scored
# 0.36 at most on the occluded views of framing.py: knees a median 0.28 thighs below their hip. Legs in
# the picture lie lower: of generated people with every leg point in view (evaluate.py --ankles;
# medians 0.93-0.96 for knees, 0.87-0.92 for ankles) no knee of crossed legs or a neutral stance and
# no ankle of crossed legs lies above these, 3 of 800 ankles of a neutral stance, and of weight on one
# leg 12 of 800 ankles and 62 of 800 knees (feet lifted, knees raised). The footballer's kicking knee,
# raised out to the side about 0.5 of his thigh below his hip, scores 0.47-0.59.
LEGS = np.array([0] * 13 + [1] * 4, bool)
REACH = F(1.5)
SHOWN = F(0.25)
DROP = np.array([0.0] * 13 + [0.6] * 2 + [0.4] * 2, F)
DROP_SCORE = F(0.4)
PARENT = np.arange(17)
for _step in LIMBS:
    for _k, _parent in _step.items():
        PARENT[_k] = _parent
# FOOT: the ankle under each knee (every other keypoint names itself); KNEES and ANKLES mark them.
FOOT = np.arange(17)
FOOT[13], FOOT[14] = 15, 16
KNEES = FOOT != np.arange(17)
ANKLES = np.isin(np.arange(17), FOOT[KNEES])
# A knee scored low stands on a foot scored above FOOT_SCORE wherever that foot is placed (the
# footballer's kicking foot, raised beside his knee, where the drop places it). The threshold is a
# compromise, not a gap between the two: on the views of framing.py cut
# at the feet behind a lectern, a table, a band or a dark lower third, MoveNet scores 59 of 660 hidden
# feet above it (median 0.04, at most 0.29), and the footballer's raised foot 0.17-0.69 on the 22 views
# that hold both his feet.
FOOT_SCORE = F(0.15)
# Two legs that are one (twin_leg): where something beside the presenter hides one leg, MoveNet draws
# the hidden leg over the one in view, scored like seen points (0.3-0.7), its knee up to a hip width
# from the seen one (behind a flip chart), its ankle near the seen one and on either side of it, both
# feet under the hip of the leg in view, to one side of the body. MoveNet may draw the hips of such a
# body 11-28 px apart in its input, so every distance is measured against the fitted body's hip width
# (fitted to the head, shoulders and hips together) and every side against the fitted body's midline.
# Legs whose knees lie within TWIN[knees] and ankles within TWIN[ankles] of those hip widths of each
# other, not swapped by more than SWAPPED of it (crossed legs swap their ankles), their feet's midpoint
# at least ASIDE of it to one side of the midline (legs pressed together and crossed legs stand under
# the middle of the body), under hips at least APART of the standing body's hip width apart (a body seen
# side-on has its hips, and its legs, on top of each other), are taken for one: the leg whose own hip
# lies on the other side of the midline from the feet is the hidden one, whatever the scores, and is
# placed on the standing body.
TWIN = np.array([0.0] * 13 + [1.0] * 2 + [0.6] * 2, F)
SWAPPED = F(0.3)
ASIDE = F(0.25)
APART = F(0.1)
HIP_WIDTH = F(TEMPLATE[11, 0] - TEMPLATE[12, 0])
LEFT_LEG = np.isin(np.arange(17), [13, 15])
RIGHT_LEG = np.isin(np.arange(17), [14, 16])
# Each limb's length in the template (a person of height 1): from its parent to the keypoint; 0 for the
# keypoints of the fit, which have no parent.
LIMB = np.hypot(*(TEMPLATE - TEMPLATE[PARENT]).T).astype(F)


def _axis(p, t, w, total):
    """Weighted least-squares factor and means of one axis: p ~ mean_p + factor * (t - mean_t)."""
    mean_t = (w * t).sum(-1, keepdims=True) / total
    mean_p = (w * p).sum(-1, keepdims=True) / total
    dt = t - mean_t
    spread = (w * dt * dt).sum(-1, keepdims=True)
    factor = (w * dt * (p - mean_p)).sum(-1, keepdims=True) / np.maximum(spread, TINY)
    return factor, mean_t, mean_p, spread


def in_view(point, score, hung, parent, h, v):
    """Whether a knee or ankle MoveNet put at `point` ([..., 17] x and y in pixels, as the other
    arguments; `score` its scores) can be where it is: inside the picture, where the standing body
    (`hung`, hanging from its resolved parent) is inside it too or at most SHOWN limbs past the bottom
    edge, below its parent and, scored at or below DROP_SCORE, at least DROP limb heights below it, and
    within REACH limb lengths of its parent along each axis (across, the larger of the fitted body's two
    factors: a body seen side-on is narrow, its legs are not). Every keypoint is answered; only the
    legs' answers are used."""
    (px, py), (ex, ey), (qx, qy) = point, hung, parent
    limb_y = v * LIMB
    limb_x = np.maximum(np.abs(h), v) * LIMB
    inside = (px >= 0) & (px <= EDGE) & (py >= 0) & (py <= EDGE)
    shown = (ex >= 0) & (ex <= EDGE) & (ey <= EDGE + SHOWN * limb_y)
    drop = np.where(score > DROP_SCORE, F(0), DROP)
    below = (py > qy) & (py - qy >= drop * limb_y)
    reach = (np.abs(px - qx) <= REACH * limb_x) & (np.abs(py - qy) <= REACH * limb_y)
    return inside & shown & below & reach


def foot_shown(xy, scores, unseen, scale, h, v):
    """For each knee, whether the foot under it shows the leg: seen, scored above FOOT_SCORE or keeping
    its place hanging from the knee where MoveNet put it (in_view); True for every other keypoint."""
    knee = xy[..., PARENT, :]
    hung = knee + scale * (TEMPLATE - TEMPLATE[PARENT])
    kept = in_view((xy[..., 0], xy[..., 1]), scores, (hung[..., 0], hung[..., 1]),
                   (knee[..., 0], knee[..., 1]), h, v)
    shown = ~unseen | (scores > FOOT_SCORE) | kept
    return ~KNEES | shown[..., FOOT]


def twin_leg(xy, hips, h, v, midline):
    """The knee and ankle of the leg MoveNet drew over the other one (TWIN), as a [..., 17] mask: xy as
    MoveNet gave it, hips [..., 2, 2] the left and right hip where they stand (seen or placed), h and v
    the fitted body's factors, midline the x of its middle."""
    def apart(a, b):
        d = xy[..., a, :] - xy[..., b, :]
        return np.hypot(d[..., 0], d[..., 1])

    width = HIP_WIDTH * np.abs(h[..., 0])
    facing = np.sign(h[..., 0])  # the body's left (keypoints 13, 15) lies to the picture's right when facing
    across = hips[..., 0, :] - hips[..., 1, :]
    hips_apart = np.hypot(across[..., 0], across[..., 1])
    in_order = (((xy[..., 13, 0] - xy[..., 14, 0]) * facing >= -SWAPPED * width)
                & ((xy[..., 15, 0] - xy[..., 16, 0]) * facing >= -SWAPPED * width))
    side = ((xy[..., 15, 0] + xy[..., 16, 0]) / 2 - midline[..., 0]) * facing  # > 0: under the left hip
    twins = ((hips_apart >= APART * HIP_WIDTH * v[..., 0]) & (apart(13, 14) <= TWIN[13] * width)
             & (apart(15, 16) <= TWIN[15] * width) & in_order & (np.abs(side) >= ASIDE * width))
    leg = np.where((side > 0)[..., None], RIGHT_LEG, LEFT_LEG)
    return leg & twins[..., None]


def fit(xy, scores):
    """The standing body fitted to the seen keypoints of the head, shoulders and hips: which keypoints
    are seen ([..., 17], 1 or 0), its factors h and v [..., 1], where its origin lies [..., 1, 2] and
    whether a factor could be fitted [..., 1]."""
    seen = (scores > SEEN).astype(F)
    w = seen * FIT
    total = np.maximum(w.sum(-1, keepdims=True), F(1))
    a, mtx, mpx, sx = _axis(xy[..., 0], TEMPLATE[:, 0], w, total)
    b, mty, mpy, sy = _axis(xy[..., 1], TEMPLATE[:, 1], w, total)
    x_ok = sx >= SPREAD_X
    y_ok = (sy >= SPREAD_Y) & (b > 0)
    v = np.where(y_ok, b, np.abs(a)).astype(F)
    h = np.where(x_ok, a, v).astype(F)
    centre = np.stack([mpx - h * mtx, mpy - v * mty], -1)
    return seen, h, v, centre, x_ok | y_ok


def place(xy, scores):
    """xy [..., 17, 2] keypoints in pixels, scores [..., 17]: the keypoints with the unseen ones placed."""
    xy = np.asarray(xy, F)
    scores = np.asarray(scores, F)
    seen, h, v, centre, fitted = fit(xy, scores)
    scale = np.stack([h, v], -1)                              # [..., 1, 2]
    body = centre + scale * TEMPLATE
    placed = (seen == 0) & (FIT > 0)
    out = np.where(placed[..., None], body, xy)
    twin = twin_leg(xy, out[..., 11:13, :], h, v, centre[..., 0])
    unseen = (seen == 0) | twin
    foot = foot_shown(xy, scores, unseen, scale, h, v)
    for step in LIMBS:
        in_step = np.zeros(17, bool)
        in_step[list(step)] = True
        parent = out[..., PARENT, :]
        hung = parent + scale * (TEMPLATE - TEMPLATE[PARENT])
        kept = LEGS & in_view((xy[..., 0], xy[..., 1]), scores, (hung[..., 0], hung[..., 1]),
                              (parent[..., 0], parent[..., 1]), h, v)
        kept &= foot & ~(ANKLES & placed[..., PARENT]) & ~twin  # legs hardly seen are kept or placed whole
        put = unseen & in_step & ~kept
        # Kept inside the picture: knees, elbows and wrists always, an ankle below a placed knee.
        clamp = CLAMPED | placed[..., PARENT]
        inside = np.where(clamp[..., None], np.clip(hung, F(0), EDGE), hung)
        out = np.where(put[..., None], inside, out)
        placed = placed | put
    return np.where(fitted[..., None], out, xy).astype(F)
