"""Framing evaluation: does the pose model find the presenter in the framings people film, and nobody in
empty rooms; what do the classifiers answer there?

  /usr/bin/python3 framing.py RUNNER MODELS_DIR PHOTO_DIR [--save DIR] [--check]

The real photos of photos.py are turned into derived views, one set per framing class: webcam
head-and-shoulders crops (4:3 and 16:9), landscape 16:9 views, upright 9:16 phone views, half-body and
full-body views, full-body views with the legs in the shade, people at a third of the frame height
(shrunk into a photo of an empty scene), dark noisy frames, views with something in front of the legs
(a dark, light or slanted lectern in front, the side of a lectern or a flip chart beside, a table, a
dark, light or blurred lower part: OCCLUDERS; shapes the lower set was not made for: HELD_OUT) and views
of the photos without people. Each class is also seen mirrored. The native
runner makes every view with OpenCV and prepares it as a pose worker prepares a frame, then runs the
pose model; the most confident candidate above 0.7 goes through the pipeline's steps (keypoints scaled
to the view's pixels, calculate_features, both classifiers and the rules of classify_posture).

Printed per class: views where a person was found (or, for views without people, where one was found
wrongly), the upper and the lower label against the expected ones where the photo makes them clear, and
how often the lower body was judged unreliable (the lower classifier is then not asked). With --check
it also fails (exit status 1, the reasons on standard error) where a target below is missed. The
occluded views are also counted together: those of the occluders the lower set draws, those held out of
it, and all of them.
"""

import json
import os
import subprocess
import sys
from collections import Counter, defaultdict

import numpy as np

import features
import photos

THRESHOLD = np.float32(0.7)

# Where the main person of each photo of people is, in the photo's pixels: the whole person as far as
# the photo shows it, the head and shoulders, the height of the shoulder line, the body from the head
# to the hips (where the photo shows the hips), and the upper label a person would give each framing.
# "hidden_hands" is expected wherever the hands are outside the view. "legs" is the lower label of the
# views that are not cut at the legs' level (no leg posture where the photo shows no legs); where "feet"
# gives a box around both feet (x0, y0, x1, y1), only views that hold the box are judged. Head-and-
# shoulders, laptop and half-body views leave the legs out: they expect "no_detection".
# Both feet of the running footballer (messi5.jpg), in the photo's pixels.
FEET = (250, 255, 460, 338)
PEOPLE = {
    "grace_hopper.jpg": {"size": (512, 600), "person": (10, 20, 512, 600), "head_shoulders": (20, 20, 500, 520),
                         "shoulders": 442, "half_body": None, "hands_in": None, "legs": "no_detection"},
    "astronaut.png": {"size": (512, 512), "person": (20, 10, 370, 512), "head_shoulders": (25, 5, 380, 330),
                      "shoulders": 263, "half_body": (20, 10, 370, 512), "hands_in": (400, None),
                      "legs": "no_detection"},
    "camera.png": {"size": (512, 512), "person": (0, 60, 335, 512), "head_shoulders": (60, 55, 340, 300),
                   "shoulders": 185, "half_body": (0, 60, 335, 512),
                   "hands_in": (165, "hands_touching_face"), "legs": "no_detection"},
    "basketball1.png": {"size": (640, 480), "person": (30, 75, 170, 480), "head_shoulders": (25, 75, 175, 215),
                        "shoulders": 157, "half_body": (15, 70, 190, 310),
                        "hands_in": (140, "delivered_gestures"), "legs": "no_detection"},
    "basketball2.png": {"size": (640, 480), "person": (30, 75, 170, 480), "head_shoulders": (25, 75, 175, 215),
                        "shoulders": 157, "half_body": (15, 70, 190, 310),
                        "hands_in": (140, "delivered_gestures"), "legs": "no_detection"},
    "messi5.jpg": {"size": (548, 342), "person": (65, 55, 465, 338), "head_shoulders": None, "shoulders": None,
                   "half_body": None, "hands_in": (0, None), "legs": "bodyweight_one_leg",
                   "feet": FEET},
}
# Where the legs of the photos that show them lie, in the photo's pixels (from the keypoints the pose
# model sees on the whole photo): the height of the middle of the torso, the waist, the hips, the knees
# (the footballer's standing knee) and the feet, the width (x0, x1) of the body and its legs (the
# footballer's kicking foot included) and, for a person standing on both feet, the x between the legs
# ("gap"; for the footballer, between his standing leg and his kicking foot). The cameraman is seen to
# mid-thigh: his views are cut at the photo's bottom edge alone.
LEGS_AT = {
    "basketball1.png": {"torso": 215, "waist": 250, "hips": 273, "knees": 372, "feet": 478, "body": (45, 130),
                        "gap": 95},
    "basketball2.png": {"torso": 215, "waist": 250, "hips": 273, "knees": 372, "feet": 478, "body": (45, 130),
                        "gap": 95},
    "messi5.jpg": {"torso": 170, "waist": 200, "hips": 220, "knees": 280, "feet": 338, "body": (190, 440),
                   "gap": 310},
    "camera.png": {"torso": 277, "waist": 330, "hips": 368, "knees": None, "feet": None, "body": (0, 150)},
}
# Something in front of the legs, one class of views each. Across the whole body: a lectern (a box a
# fifth of the body's width wider than the body on each side) from mid-torso, from the hips and from
# mid-thigh, a cream lectern from mid-torso or the hips, a lectern seen at an angle whose top edge runs
# from mid-torso to the hips, a table edge across the picture from the waist, a dark band, a white band
# and a blur across the picture from the hips down, the lower third of the picture dark or over-exposed.
# Beside the body: the side of a lectern, dark, cream or oak, and a flip chart, each hiding one leg of the
# ball catcher or of the footballer (ONE_LEG; on the ball catcher MoveNet draws the hips close together).
# Each is seen at 16:9 and 4:3, cut at the feet, the knees and mid-thigh, at two zooms (the side lectern
# and the flip chart: from mid-torso and from the hips, on either side) and two shifts, and mirrored;
# nobody can tell a leg posture there.
# The lower set's hidden legs are drawn for these kinds (posture_data.HIDDEN_LEGS, ONE_LEG_HIDDEN).
# HELD_OUT are shapes the lower set draws nothing like, to show what the files do on occluders they
# were not made for: a board whose top edge slants across the legs, the dark heads and shoulders of an
# audience, a person in front (a real portrait, backlit) and a narrow post in front of one leg.
OCCLUDERS = ["lectern_torso", "lectern_hips", "lectern_thigh", "lectern_light", "lectern_slanted", "table",
             "dark_band", "white_band", "dark_third", "light_third", "blur", "lectern_side", "side_light",
             "flip_chart"]
HELD_OUT = ["slanted", "heads", "foreground", "post"]
ONE_LEG = ("lectern_side", "side_light", "flip_chart", "post")
# BGR: dark wood, a light table top, a cream and an oak lectern.
LECTERN, TABLE, WHITE = (70, 90, 120), (170, 180, 185), (245, 245, 245)
CREAM, OAK = (200, 225, 235), (90, 150, 200)
BOARD, DARK, HAIR = (120, 100, 90), (60, 60, 60), (35, 30, 30)
BACKGROUNDS = ["home.jpg", "building.jpg", "leuvenA.jpg", "aero3.jpg", "box_in_scene.png", "left01.jpg"]
# Legs in view that MoveNet scores low: a full-body view whose legs, from the knees down, lie in the
# shade (gain, noise sigma, seed of shade_rel), as in a vignette or a dim corner of a stage.
DIM_LEGS = (0.3, 2, 6000)
CLASSES = (["head_shoulders", "laptop", "16:9", "9:16", "half_body", "full_body", "dim_legs", "small", "dark"]
           + OCCLUDERS
           + HELD_OUT + ["no_person"])
# Classes whose views leave the legs out of the picture or hide them: their lower label is expected to be
# "no_detection".
LEGS_OUT = ("head_shoulders", "laptop", "half_body", *OCCLUDERS, *HELD_OUT)

# Targets (--check): the least share of each class's views where a person is found; per class of
# NO_LEG, the least share of its views without a leg posture (where someone is found) that get none;
# per class of LEG, the least share of its views with a leg posture (where someone is found) that get
# it; of the occluded views together (OCCLUDERS and HELD_OUT), the most that get a leg posture. (The
# footballer's full-body and small views mostly count as an unreliable lower body: he crouches on the
# standing leg and kicks with the other, both knees less than 0.65 torso heights below his hips.) Views
# come in mirrored pairs, and a photo read a little differently on another processor moves a pair:
# every floor lies at least a pair of views below what the files here give.
FOUND = {"head_shoulders": 0.95, "16:9": 0.95, "half_body": 0.95, "full_body": 0.95, "9:16": 0.85,
         "small": 0.83, "dark": 0.83}
# Where a person in front or beside hides one of the footballer's legs (a flip chart, a post, heads of an
# audience), MoveNet guesses both his legs standing, scored as low as the legs in view it scores low
# (knees 0.2-0.35, feet 0.05-0.2) and where a body could have them; the pose file keeps such legs, as it
# keeps legs in view, and the lower classifier reads a few of them as weight on one leg. Heads of an
# audience, with 160 views, would keep less than a pair of views below the files here at 97 %: its floor
# is its own.
NO_LEG = {"head_shoulders": 0.95, "laptop": 0.95, "half_body": 0.93, "9:16": 0.93, "16:9": 0.95,
          "full_body": 0.95, "dim_legs": 0.9, **{kind: 0.97 for kind in OCCLUDERS + HELD_OUT},
          "heads": 0.96}
LEG = {"16:9": 0.7}
OCCLUDED_WITH_LEG = 0.01


def _fit(photo, box, aspect, zoom, shift, top_anchor):
    """A crop of the given aspect around box (x0, y0, x1, y1), zoomed out by zoom and shifted sideways by
    shift box widths, kept inside the photo; returns the ops that make it (widening first if needed)."""
    pw, ph = PEOPLE[photo]["size"] if photo in PEOPLE else (None, None)
    x0, y0, x1, y1 = box
    bw, bh = (x1 - x0) * zoom, (y1 - y0) * zoom
    h = max(bh, bw / aspect)
    h = min(h, ph)
    w = h * aspect
    top = y0 - 0.06 * h if top_anchor else (y0 + y1) / 2 - h / 2
    top = min(max(top, 0), ph - h)
    return _crop(pw, (x0, x1), w, h, top, shift)


def _crop(pw, span, w, h, top, shift):
    """The ops that crop w x h from `top` down, centred on span (x0, x1 in a photo pw wide) shifted
    sideways by shift span widths and kept inside the photo, widening it first where the crop is wider;
    and the crop (left, top, width, height) in the photo's pixels."""
    x0, x1 = span
    ops, widened = [], 0.0
    if w > pw:  # wider than the photo: the scene continued by reflection on both sides
        ops.append(["widen", int(round(w))])
        widened = (w - pw) / 2
        x0, x1 = x0 + widened, x1 + widened
        pw = w
    cx = (x0 + x1) / 2 + shift * (x1 - x0)
    left = min(max(cx - w / 2, 0), pw - w)
    ops.append(["crop", int(round(left)), int(round(top)), int(round(w)), int(round(h))])
    return ops, (left - widened, top, w, h)


def _cut(photo, bottom, aspect, zoom, shift):
    """A crop of the given aspect whose bottom edge lies at `bottom` (in the photo's pixels) and whose
    top lies above the person's head (more room above with a larger zoom), shifted sideways by shift
    person widths; returns the ops that make it (widening first if needed) and the crop."""
    pw, ph = PEOPLE[photo]["size"]
    x0, y0, x1, _ = PEOPLE[photo]["person"]
    bottom = min(bottom, ph)
    h = min((bottom - y0) * zoom * 1.08, bottom)
    return _crop(pw, (x0, x1), h * aspect, h, bottom - h, shift)


def _occluders(kind, legs, crop, photo_dir, variant=None):
    """The ops that put something in front of the legs (kind of OCCLUDERS or HELD_OUT) into the view of a
    crop (left, top, width, height in the photo's pixels); variant chooses the side and the height of a
    side lectern (side, top) or the leg behind a post (side)."""
    left, top, w, h = crop
    x0, x1 = legs["body"]
    margin = 0.2 * (x1 - x0)
    x = lambda v: (v - left) / w  # noqa: E731
    y = lambda v: (v - top) / h  # noqa: E731
    thigh = (legs["hips"] + legs["knees"]) / 2 if legs["knees"] else (legs["hips"] + top + h) / 2
    if kind in ("lectern_torso", "lectern_hips", "lectern_thigh"):
        edge = {"lectern_torso": legs["torso"], "lectern_hips": legs["hips"], "lectern_thigh": thigh}[kind]
        return [["fill_rel", x(x0 - margin), y(edge), x(x1 + margin), 1.0, *LECTERN]]
    if kind == "lectern_light":
        # A cream lectern from mid-torso or from the hips (by the zoom's variant).
        return [["fill_rel", x(x0 - margin), y(legs[variant]), x(x1 + margin), 1.0, *CREAM]]
    if kind == "lectern_slanted":
        # A lectern seen at an angle: its top edge runs across the body from mid-torso down to the hips.
        a, b = x(x0 - margin), x(x1 + margin)
        return [["poly_rel", *LECTERN, a, y(legs["torso"]), b, y(legs["hips"]), b, 1.0, a, 1.0]]
    if kind == "table":
        return [["fill_rel", 0.0, y(legs["waist"]), 1.0, 1.0, *TABLE]]
    if kind in ("dark_band", "white_band"):
        if kind == "white_band":
            return [["fill_rel", 0.0, y(legs["hips"]), 1.0, 1.0, *WHITE]]
        return [["shade_rel", 0.0, y(legs["hips"]), 1.0, 1.0, 0.03, 3, 4000]]
    if kind == "dark_third":
        return [["shade_rel", 0.0, 2 / 3, 1.0, 1.0, 0.03, 3, 5000]]
    if kind == "light_third":
        return [["light_rel", 0.0, 2 / 3, 1.0, 1.0, 0.9]]
    if kind == "blur":
        return [["blur_rel", 0.0, y(legs["hips"]), 1.0, 1.0, 0.08]]
    width, gap = x1 - x0, legs.get("gap")
    if kind in ("lectern_side", "side_light"):
        # The lectern's inner edge at the gap between the legs or a little over the leg in view; a light
        # side is cream or oak.
        side, edge = variant[:2]
        inner = gap + (0.1 if edge == "torso" else -0.05) * width * (1 if side == "left" else -1)
        outer = x0 - width if side == "left" else x1 + width
        a, b = sorted((x(outer), x(inner)))
        colour = LECTERN if kind == "lectern_side" else {"cream": CREAM, "oak": OAK}[variant[2]]
        return [["fill_rel", a, y(legs[edge]), b, 1.0, *colour]]
    if kind == "flip_chart":
        # A flip chart beside the presenter, from the chest down: a white sheet in a grey frame, its inner
        # edge at the gap between the legs.
        side, _ = variant
        sign = 1 if side == "left" else -1
        a, b = sorted((x(gap + 0.05 * width * sign), x(gap - 0.9 * width * sign)))
        top = y(legs["torso"] - 0.1 * (legs["hips"] - legs["torso"]))
        inset = 0.01
        return [["fill_rel", a, top, b, 1.0, *BOARD], ["fill_rel", a + inset, top + inset, b - inset, 1.0, *WHITE]]
    if kind == "post":
        centre = gap + (-0.25 if variant == "left" else 0.25) * width
        return [["fill_rel", x(centre - 0.18 * width), y(legs["hips"]), x(centre + 0.18 * width), 1.0, *DARK]]
    if kind == "slanted":
        return [["poly_rel", *BOARD, 0.0, y(legs["torso"]), 1.0, y(thigh), 1.0, 1.0, 0.0, 1.0]]
    mid = (x0 + x1) / 2
    if kind == "heads":
        # Two heads of an audience, with their shoulders, their tops at the presenter's hips, side by side
        # in front of the legs.
        rx, ry = 0.35 * width, 0.45 * width
        ops = []
        for cx in (mid - 0.3 * width, mid + 0.32 * width):
            cy = legs["hips"] + ry
            ops.append(["ellipse_rel", *HAIR, x(cx), y(cy), rx / w, ry / h])
            ops.append(["ellipse_rel", *HAIR, x(cx), y(cy + 1.7 * ry), 2.2 * rx / w, 1.1 * ry / h])
        return ops
    # A person in front: Grace Hopper's portrait, backlit, the top of her head at the presenter's hips.
    ph = 3.5 * width
    pw = ph * 512 / 600
    return [["paste_rel", os.path.join(photo_dir, "grace_hopper.jpg"), 0.0, 0.0, 1.0, 1.0,
             x(mid - pw / 2), y(legs["hips"]), x(mid + pw / 2), y(legs["hips"] + ph), 0.35]]


def _dimmed(photo, crop):
    """The op that dims a full-body view's legs from the knees down (DIM_LEGS) in the view of a crop
    (left, top, width, height in the photo's pixels)."""
    _, top, _, h = crop
    return [["shade_rel", 0.0, (LEGS_AT[photo]["knees"] - top) / h, 1.0, 1.0, *DIM_LEGS]]


def _legs(photo, crop):
    """The lower label a view of the photo expects (crop in the photo's pixels, None: the whole photo),
    or None where the view may cut a foot off."""
    p = PEOPLE[photo]
    feet = p.get("feet")
    if feet is None or crop is None:
        return p["legs"]
    left, top, w, h = crop
    holds = left <= feet[0] and top <= feet[1] and left + w >= feet[2] and top + h >= feet[3]
    return p["legs"] if holds else None


def _hands_out(photo, crop):
    """Whether the crop leaves the person's hands out of view (below its bottom edge)."""
    hands = PEOPLE[photo]["hands_in"]
    return hands is None or (crop is not None and crop[1] + crop[3] < hands[0] - 5)


def _expected(photo, crop):
    if _hands_out(photo, crop):
        return "hidden_hands"
    return PEOPLE[photo]["hands_in"][1]


def _laptop(photo, aspect, shift, below):
    """A tight webcam crop as a laptop films someone sitting close: from just above the head down to
    the shoulder line (below: how far past it, as a share of the crop's height), at the given aspect,
    shifted sideways by shift head widths; returns the ops that make it and the crop."""
    p = PEOPLE[photo]
    pw, ph = p["size"]
    x0, y0, x1, _ = p["head_shoulders"]
    h = (p["shoulders"] - y0) / (1.0 - 0.06 - below)
    w = h * aspect
    ops = []
    if w > pw:
        ops.append(["widen", int(round(w))])
        x0, x1 = x0 + (w - pw) / 2, x1 + (w - pw) / 2
        pw = w
    cx = (x0 + x1) / 2 + shift * (x1 - x0)
    left = min(max(cx - w / 2, 0), pw - w)
    top = max(y0 - 0.06 * h, 0)
    h = min(h, ph - top)
    ops.append(["crop", int(round(left)), int(round(top)), int(round(w)), int(round(h))])
    return ops, (left, top, w, h)


def _variants(kind, legs, zoom):
    """The occluders of a kind made for one crop: one for most kinds (the cream lectern from mid-torso at
    the first zoom, from the hips at the second); for a kind that hides one leg, none where the photo
    gives no gap between the legs, else one for each side (the side lectern and the flip chart at the
    first zoom from mid-torso, at the second from the hips; a light side cream on one side and oak on
    the other)."""
    if kind == "lectern_light":
        return ["torso" if zoom == 1.0 else "hips"]
    if kind not in ONE_LEG:
        return [None]
    if "gap" not in legs:
        return []
    if kind == "post":
        return ["left", "right"]
    edge = "torso" if zoom == 1.0 else "hips"
    if kind == "side_light":
        return [("left", edge, "cream"), ("right", edge, "oak")] if zoom == 1.0 else \
            [("left", edge, "oak"), ("right", edge, "cream")]
    return [("left", edge), ("right", edge)]


def views(photo_dir):
    """(class, name, photo path, ops, expected upper label or None, hands out of view, expected lower
    label or None) for every view."""
    out = []

    def add(cls, name, photo, ops, expected=None, hands_out=False, crop=None):
        legs = ("no_detection" if cls in LEGS_OUT else None if cls in ("dark", "no_person") else _legs(photo, crop))
        for mirrored in (False, True):
            out.append((cls, name + ("_m" if mirrored else ""), os.path.join(photo_dir, photo),
                        ops + ([["flip"]] if mirrored else []), expected, hands_out, legs))

    for photo, p in PEOPLE.items():
        stem = photo.split(".")[0]
        pw, ph = p["size"]
        if p["head_shoulders"]:
            for aspect, an in ((4 / 3, "4x3"), (16 / 9, "16x9")):
                for zoom in (1.0, 1.25):
                    for shift in (-0.1, 0.0, 0.1):
                        ops, crop = _fit(photo, p["head_shoulders"], aspect, zoom, shift, True)
                        add("head_shoulders", f"hs_{stem}_{an}_z{zoom}_s{shift}", photo, ops,
                            _expected(photo, crop), _hands_out(photo, crop))
                # Sitting close to a laptop: the shoulders at the bottom edge or just inside it.
                for below in (0.0, 0.05):
                    for shift in (-0.1, 0.0, 0.1):
                        ops, crop = _laptop(photo, aspect, shift, below)
                        add("laptop", f"laptop_{stem}_{an}_b{below}_s{shift}", photo, ops,
                            _expected(photo, crop), _hands_out(photo, crop))
        # Landscape: the photo continued to 16:9, and 16:9 crops around the person.
        add("16:9", f"wide_{stem}", photo, [["widen", int(round(ph * 16 / 9))]] if pw < ph * 16 / 9 else [])
        for zoom in (1.0, 1.3):
            for shift in (-0.15, 0.15):
                ops, crop = _fit(photo, p["person"], 16 / 9, zoom, shift, True)
                add("16:9", f"wide_{stem}_z{zoom}_s{shift}", photo, ops, crop=crop)
        # Upright phone: 9:16 crops around the person.
        for zoom in (1.0, 1.2):
            for shift in (-0.1, 0.0, 0.1):
                ops, crop = _fit(photo, p["person"], 9 / 16, zoom, shift, True)
                add("9:16", f"tall_{stem}_z{zoom}_s{shift}", photo, ops, crop=crop)
        if p["half_body"]:
            for aspect, an in ((4 / 3, "4x3"), (1.0, "1x1"), (16 / 9, "16x9")):
                for zoom in (1.05, 1.3):
                    ops, crop = _fit(photo, p["half_body"], aspect, zoom, 0.0, True)
                    add("half_body", f"half_{stem}_{an}_z{zoom}", photo, ops, _expected(photo, crop))
        if photo.startswith(("basketball", "messi")):
            add("full_body", f"full_{stem}", photo, [], _expected(photo, None))
            add("dim_legs", f"dim_{stem}", photo, _dimmed(photo, (0, 0, pw, ph)))
            for aspect, an in ((4 / 3, "4x3"), (1.0, "1x1"), (3 / 4, "3x4")):
                for zoom in (1.15, 1.4):
                    ops, crop = _fit(photo, p["person"], aspect, zoom, 0.0, False)
                    add("full_body", f"full_{stem}_{an}_z{zoom}", photo, ops, _expected(photo, None), crop=crop)
                    add("dim_legs", f"dim_{stem}_{an}_z{zoom}", photo, ops + _dimmed(photo, crop), crop=crop)
        legs = LEGS_AT.get(photo)
        if legs:
            cuts = {"feet": legs["feet"], "knees": legs["knees"]}
            cuts["thigh"] = (legs["hips"] + legs["knees"]) / 2 if legs["knees"] else ph
            for cut, bottom in cuts.items():
                if bottom is None:
                    continue
                for aspect, an in ((16 / 9, "16x9"), (4 / 3, "4x3")):
                    for zoom in (1.0, 1.2):
                        for shift in (-0.1, 0.1):
                            ops, crop = _cut(photo, bottom, aspect, zoom, shift)
                            for kind in OCCLUDERS + HELD_OUT:
                                for variant in _variants(kind, legs, zoom):
                                    tag = "_".join(variant) if isinstance(variant, tuple) else variant or f"z{zoom}"
                                    add(kind, f"{kind}_{stem}_{cut}_{an}_{tag}_s{shift}", photo,
                                        ops + _occluders(kind, legs, crop, photo_dir, variant))
        # A third of the frame height: the person, cut out with a margin, in a photo of an empty scene.
        x0, y0, x1, y1 = p["person"]
        m = 0.05 * (y1 - y0)
        cut = [int(max(x0 - m, 0)), int(max(y0 - m, 0)), int(min(x1 + m, pw) - max(x0 - m, 0)),
               int(min(y1 + m, ph) - max(y0 - m, 0))]
        for k, (share, (fw, fh)) in enumerate([(0.30, (1280, 720)), (0.35, (640, 480)), (0.40, (1280, 720)),
                                               (0.33, (720, 1280)), (0.38, (960, 720))]):
            h = int(share * fh)
            w = int(cut[2] * h / cut[3])
            x = int((0.15 + 0.17 * k) * (fw - w))
            y = int((0.55 if k % 2 else 0.35) * (fh - h))
            add("small", f"small_{stem}_{k}", photo,
                [["crop"] + cut, ["resize", w, h], ["place", os.path.join(photo_dir, BACKGROUNDS[k]), fw, fh, x, y]])
        # Dim rooms: darkened to 15-30 % with sensor noise, whole photo and head-and-shoulders.
        for k, (gain, sigma) in enumerate([(0.3, 5), (0.2, 7), (0.15, 9)]):
            add("dark", f"dark_{stem}_{k}", photo, [["dark", gain, sigma, 1000 + k]])
            if p["head_shoulders"]:
                ops, crop = _fit(photo, p["head_shoulders"], 4 / 3, 1.1, 0.0, True)
                add("dark", f"dark_hs_{stem}_{k}", photo, ops + [["dark", gain, sigma, 2000 + k]])

    for photo in photos.NO_PEOPLE:
        stem = photo.split(".")[0]
        add("no_person", f"none_{stem}", photo, [])
        add("no_person", f"none_{stem}_dark", photo, [["dark", 0.25, 7, 3000]])
        out_ops = [("tl", [0.0, 0.0, 0.5, 0.5]), ("br", [0.5, 0.5, 0.5, 0.5]), ("wide", [0.0, 0.2, 1.0, 0.5625]),
                   ("tall", [0.3, 0.0, 0.4, 1.0])]
        for tag, rel in out_ops:
            out.append(("no_person", f"none_{stem}_{tag}", os.path.join(photo_dir, photo), [["crop_rel"] + rel],
                        None, False, None))
    return out


def run_views(runner, model, specs, save=None):
    args = [runner, model, "--views"] + (["--save", save] if save else [])
    out = subprocess.run(args, input=json.dumps(specs), capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError(out.stderr)
    return [json.loads(line) for line in out.stdout.splitlines()]


def best_candidate(line):
    o = line["outputs"]["output0"]
    n = o["shape"][2]
    data = o["data"]
    best, best_conf = None, None
    for i in range(n):
        c = np.float32(data[4 * n + i])
        if c > THRESHOLD and (best_conf is None or c > best_conf):
            best, best_conf = i, c
    if best is None:
        return None
    return [np.float32(data[j * n + best]) for j in range(56)]


def keypoint_map(row, width, height):
    w, h = np.float32(width), np.float32(height)
    xy = [(row[5 + 3 * k] / np.float32(480) * w, row[6 + 3 * k] / np.float32(480) * h) for k in range(17)]
    return features.keypoint_map(0, row[4], xy, [row[7 + 3 * k] for k in range(17)])


def classify_rows(runner, model, rows):
    if not rows:
        return []
    out = subprocess.run([runner, model, "--rows"], input=json.dumps([r.tolist() for r in rows]),
                         capture_output=True, text=True, check=True)
    return [json.loads(line)["outputs"] for line in out.stdout.splitlines()]


def upper_labels(runner, models, maps):
    """The upper label of classify_posture for each normalised map."""
    rows = [features.row(m, features.UPPER_FEATURES) for m in maps]
    labels = []
    for m, o in zip(maps, classify_rows(runner, os.path.join(models, "knn_upper.onnx"), rows)):
        label = features.CLASS_LABELS[int(o["label"]["data"][0])]
        if np.float32(max(o["probabilities"]["data"])) < np.float32(0.5):
            label = "no_detection"
        elif label == "closed_position":
            mean_wrist = np.float32(0.5) * (m["y_right_wrist"] + m["y_left_wrist"])
            mean_elbow = np.float32(0.5) * (m["y_right_elbow"] + m["y_left_elbow"])
            if not (mean_wrist - mean_elbow < np.float32(0.1) and m["x_left_wrist"] - m["x_right_wrist"] < np.float32(0.2)):
                label = "no_detection"
        labels.append(label)
    return labels


def lower_labels(runner, models, maps):
    """The lower label of classify_posture for each normalised map, and whether the lower body was
    judged unreliable (then the classifier is not asked)."""
    unreliable = [features.lower_body_unreliable(m) for m in maps]
    asked = [m for m, u in zip(maps, unreliable) if not u]
    rows = [features.row(m, features.LOWER_FEATURES) for m in asked]
    answers = iter(classify_rows(runner, os.path.join(models, "knn_lower.onnx"), rows))
    labels = []
    for u in unreliable:
        if u:
            labels.append("no_detection")
            continue
        o = next(answers)
        label = features.CLASS_LABELS[int(o["label"]["data"][0])]
        labels.append("no_detection" if np.float32(max(o["probabilities"]["data"])) < np.float32(0.5) else label)
    return labels, unreliable


def evaluate(runner, models, photo_dir, save=None):
    view_list = views(photo_dir)
    specs = [{"name": name, "photo": path, "ops": ops} for _, name, path, ops, _, _, _ in view_list]
    lines = run_views(runner, os.path.join(models, "yolov8n-pose.onnx"), specs, save)
    found, maps, where = [], [], []
    for k, line in enumerate(lines):
        row = best_candidate(line)
        found.append(row is not None)
        if row is not None:
            maps.append(features.calculate_features(keypoint_map(row, line["width"], line["height"])))
            where.append(k)
    labels, lower, unreliable = [None] * len(lines), [None] * len(lines), [False] * len(lines)
    for k, label in zip(where, upper_labels(runner, models, maps)):
        labels[k] = label
    for k, label, u in zip(where, *lower_labels(runner, models, maps)):
        lower[k], unreliable[k] = label, u

    per_class = defaultdict(lambda: {"views": 0, "found": 0, "expected": 0, "as_expected": 0,
                                     "hands_out": 0, "hands_out_gesturing": 0, "labels": Counter(), "missed": [],
                                     "lower_expected": 0, "lower_as_expected": 0, "unreliable": 0,
                                     "lower_labels": Counter(), "no_leg_views": 0, "no_leg_kept": 0,
                                     "leg_views": 0, "leg_found": 0})
    for (cls, name, _, _, expected, hands_out, legs), ok, label, low, u in zip(view_list, found, labels, lower,
                                                                             unreliable):
        c = per_class[cls]
        c["views"] += 1
        c["found"] += ok
        if not ok and cls != "no_person":
            c["missed"].append(name)
        if ok and cls == "no_person":
            c["missed"].append(name)
        if cls == "no_person":
            continue
        if label is not None:
            c["labels"][label] += 1
        if expected is not None:
            c["expected"] += 1
            c["as_expected"] += label == expected
        if hands_out:
            c["hands_out"] += 1
            c["hands_out_gesturing"] += label == "delivered_gestures"
        if low is not None:
            c["lower_labels"][low] += 1
            c["unreliable"] += u
        if legs is not None:
            c["lower_expected"] += 1
            c["lower_as_expected"] += low == legs
            if low is not None:  # a person was found
                kind = "no_leg" if legs == "no_detection" else "leg"
                c[kind + "_views"] += 1
                c[kind + "_found" if kind == "leg" else "no_leg_kept"] += low == legs
    return per_class


def print_table(per_class):
    print("| class | views | person found | upper label as expected | hands out of view: gesturing | upper labels |")
    print("|---|---|---|---|---|---|")
    for cls in CLASSES:
        c = per_class[cls]
        if cls == "no_person":
            print(f"| no person | {c['views']} | false positives: {c['found']} | | | |")
            continue
        share = 100.0 * c["found"] / c["views"]
        expected = f"{c['as_expected']} of {c['expected']}" if c["expected"] else ""
        hands = f"{c['hands_out_gesturing']} of {c['hands_out']}" if c["hands_out"] else ""
        labels = ", ".join(f"{k} {v}" for k, v in c["labels"].most_common())
        print(f"| {cls.replace('_', '-')} | {c['views']} | {c['found']} ({share:.0f} %) | {expected} | {hands} | {labels} |")
    print()
    print("| class | views | person found | lower label as expected | lower body unreliable | lower labels |")
    print("|---|---|---|---|---|---|")
    for cls in CLASSES[:-1]:
        c = per_class[cls]
        expected = f"{c['lower_as_expected']} of {c['lower_expected']}" if c["lower_expected"] else ""
        labels = ", ".join(f"{k} {v}" for k, v in c["lower_labels"].most_common())
        print(f"| {cls.replace('_', '-')} | {c['views']} | {c['found']} | {expected} | {c['unreliable']} | {labels} |")
    print()
    for name, kinds in (("occluders the lower set draws", OCCLUDERS), ("occluders held out of it", HELD_OUT),
                        ("all occluders", OCCLUDERS + HELD_OUT)):
        views, leg = _with_leg(per_class, kinds)
        print(f"{name}: a leg posture on {leg} of {views} views with a person found ({100.0 * leg / max(views, 1):.1f} %)")
    for cls in CLASSES:
        if per_class[cls]["missed"]:
            what = "found" if cls == "no_person" else "missed"
            print(f"{cls} {what}: {' '.join(per_class[cls]['missed'])}", file=sys.stderr)


def _with_leg(per_class, kinds):
    """Of the views of these classes without a leg posture where someone was found: how many, and how
    many got one."""
    views = sum(per_class[k]["no_leg_views"] for k in kinds)
    return views, views - sum(per_class[k]["no_leg_kept"] for k in kinds)


def check(per_class):
    """What the framings must give, as failures (empty when every target holds): a person found in at
    least the share FOUND of each class's views and in none of the views without people; where the
    view found someone, "no_detection" for the legs in at least NO_LEG's share of the views that show
    no leg posture, and the leg posture in at least LEG's share of the views that show one."""
    failures = []
    for cls, share in FOUND.items():
        c = per_class[cls]
        if c["found"] < share * c["views"]:
            failures.append(f"{cls}: a person found in {c['found']} of {c['views']} views")
    if per_class["no_person"]["found"]:
        failures.append(f"no_person: a person found in {per_class['no_person']['found']} views")
    for cls, share in NO_LEG.items():
        c = per_class[cls]
        if c["no_leg_kept"] < share * c["no_leg_views"]:
            failures.append(f"{cls}: no leg posture on {c['no_leg_kept']} of {c['no_leg_views']} views without one")
    for cls, share in LEG.items():
        c = per_class[cls]
        if not c["leg_views"] or c["leg_found"] < share * c["leg_views"]:
            failures.append(f"{cls}: the leg posture found on {c['leg_found']} of {c['leg_views']} views that show it")
    views, leg = _with_leg(per_class, OCCLUDERS + HELD_OUT)
    if leg > OCCLUDED_WITH_LEG * views:
        failures.append(f"occluders: a leg posture on {leg} of {views} views")
    return failures


def main():
    runner, models, photo_dir = sys.argv[1:4]
    save = sys.argv[sys.argv.index("--save") + 1] if "--save" in sys.argv else None
    per_class = evaluate(runner, models, photo_dir, save)
    print_table(per_class)
    if "--check" in sys.argv:
        failures = check(per_class)
        for f in failures:
            print("FAILED: " + f, file=sys.stderr)
        sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
