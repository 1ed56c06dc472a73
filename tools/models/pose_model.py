"""Builds the pose model file from MoveNet MultiPose Lightning.

The pipeline expects a YOLO-pose style contract: input "images" float [1, 3, 480, 480] (RGB planes,
0..1) and output "output0" float [1, 56, N], one column per candidate holding a box (cx, cy, w, h), a
person confidence and 17 COCO keypoints as x, y (pixels of the 480 x 480 input) and score.

The pipeline squeezes every frame into 480 x 480 whatever its aspect, so a person filmed in 16:9 arrives
1.78 times too narrow and one filmed upright on a phone too wide. The frame's aspect is not known
inside the model, so the model tries several: the same MoveNet weights run on the input resized to
each size of HYPOTHESES (height x width; a wide size undoes a landscape squeeze, the larger square finds
people a third of the frame tall). The runs are made in turn and the model stops at the first that
finds a person (an instance above the pipeline's threshold): most frames of a presenter cost one run,
an empty room costs all of them. Each run made reports MoveNet's six person instances and all of them
become candidates (N = 6 per size, zero rows for the runs left out); the pipeline keeps the most
confident. Keypoints are normalised to the resized input, which covers the whole 480 x 480 input, so
they map back to it by a plain scaling whatever the size.

Last, the keypoints MoveNet does not see are placed on a standing body fitted to those it sees
(placement.py; its scores are kept), on every row of every run.

Per run: images x 255 (smoothed by a 3 x 3 box for some runs) -> bilinear resize (half-pixel centres) -> rounded and clipped to 0..255 as the
int32 input would hold them -> MoveNet -> [6, 56] (17 keypoints as y, x, score; box ymin, xmin, ymax,
xmax; instance score).
"""

import numpy as np
from onnx import TensorProto, checker, helper

import placement
import tfjs_graph
from graph_builder import GraphBuilder

INPUT_SIZE = 480
KEYPOINTS = 17
INSTANCES = 6
# (height, width, smoothed) of each run, in the order they are tried. Chosen with framing.py from
# runs at 14 sizes, smoothed or not, as the cheapest set that meets the framing targets: the small
# square finds webcam and upright framings, the wide one squeezed 16:9 frames, the larger square
# people a third of the frame tall. Smoothing the input with a 3 x 3 box before shrinking it to 192 or
# 256 rows keeps sensor noise of dim rooms from aliasing into the small input (dark views found:
# 71 % -> 80 % at 192 x 192); it costs small people at 192 x 192, so the wide run stays sharp. The
# cheapest run goes first: stopping at the first run that finds someone finds the same views as
# making every run, and the framing evaluation's expected labels come out as often or more often.
HYPOTHESES = [(192, 192, True), (192, 352, False), (256, 256, True)]
SMOOTHING = 3

# MoveNet MultiPose's own instance threshold maps onto the pipeline's fixed 0.7: the candidate's
# confidence is the instance score moved by a monotonic piecewise-linear map with 0.3 -> 0.7,
# 0 -> 0 and 1 -> 1, so that exactly the instances MoveNet itself accepts pass.
MODEL_THRESHOLD = 0.3
CONTRACT_THRESHOLD = 0.7

_TF_INPUT = "StatefulPartitionedCall/Cast"
_TF_OUTPUT = "Identity:0"
ROW = 5 + 3 * KEYPOINTS


def _c(builder, value, hint):
    return builder.const(np.asarray(value), hint)


def _to_bytes(builder, smoothed, output):
    """The input "images" (0..1) scaled to 0..255, as MoveNet's int32 input holds its pixels; smoothed,
    a 3 x 3 box whose weights carry the factor. Returns `output`, the name of the result."""
    if smoothed:
        box = np.full((3, 1, SMOOTHING, SMOOTHING), 255.0 / (SMOOTHING * SMOOTHING), np.float32)
        builder.emit("Conv", ["images", _c(builder, box, "box")], [output], group=3,
                     kernel_shape=[SMOOTHING, SMOOTHING], pads=[SMOOTHING // 2] * 4)
    else:
        builder.emit("Mul", ["images", _c(builder, np.float32(255.0), "to_bytes")], [output])
    return output


def _run_hypothesis(conv, height, width, source, tag):
    """Adds one MoveNet run on `source` (the input as 0..255, [1, 3, 480, 480]) resized to height x
    width; returns the names of the run's [6, 56] rows and of MoveNet's own answer ([1, 6, 56])."""
    emit = conv.emit
    p = f"{tag}/"
    emit("Resize", [source, "", "", _c(conv, np.array([1, 3, height, width], np.int64), "size")],
         [p + "resized"], mode="linear", coordinate_transformation_mode="half_pixel")
    emit("Round", [p + "resized"], [p + "rounded"])
    emit("Clip", [p + "rounded", _c(conv, np.float32(0), "lo"), _c(conv, np.float32(255), "hi")], [p + "clipped"])
    emit("Transpose", [p + "clipped"], [p + "nhwc"], perm=[0, 2, 3, 1])
    conv.convert({_TF_INPUT: (p + "nhwc", [1, height, width, 3])})
    raw = conv.ref(_TF_OUTPUT)                                                    # [1, 6, 56]
    emit("Reshape", [raw, _c(conv, np.array([INSTANCES, ROW], np.int64), "shape")], [p + "raw"])
    emit("Split", [p + "raw", _c(conv, np.array([3 * KEYPOINTS, 4, 1], np.int64), "split")],
         [p + "kp", p + "box", p + "score"], axis=1)

    # Keypoints: (y, x, score) in 0..1 of the resized input -> (x, y) in input pixels, score.
    emit("Reshape", [p + "kp", _c(conv, np.array([INSTANCES, KEYPOINTS, 3], np.int64), "shape")], [p + "kp3"])
    emit("Split", [p + "kp3", _c(conv, np.array([1, 1, 1], np.int64), "split")],
         [p + "y01", p + "x01", p + "kscore"], axis=2)
    scale = _c(conv, np.float32(INPUT_SIZE), "pixels")
    emit("Mul", [p + "x01", scale], [p + "x"])
    emit("Mul", [p + "y01", scale], [p + "y"])
    emit("Concat", [p + "x", p + "y", p + "kscore"], [p + "xys"], axis=2)
    emit("Reshape", [p + "xys", _c(conv, np.array([INSTANCES, 3 * KEYPOINTS], np.int64), "shape")],
         [p + "keypoints"])

    # Box: (ymin, xmin, ymax, xmax) in 0..1 -> (cx, cy, w, h) in input pixels.
    half, full = INPUT_SIZE / 2, INPUT_SIZE
    to_cxcywh = np.array([[0, half, 0, -full], [half, 0, -full, 0], [0, half, 0, full], [half, 0, full, 0]],
                         np.float32)
    emit("MatMul", [p + "box", _c(conv, to_cxcywh, "box")], [p + "cxcywh"])

    # Confidence: piecewise linear with MODEL_THRESHOLD -> CONTRACT_THRESHOLD.
    emit("Sub", [p + "score", _c(conv, np.float32(MODEL_THRESHOLD), "thr")], [p + "d"])
    emit("Min", [p + "d", _c(conv, np.float32(0), "zero")], [p + "below"])
    emit("Max", [p + "d", _c(conv, np.float32(0), "zero")], [p + "above"])
    emit("Mul", [p + "below", _c(conv, np.float32(CONTRACT_THRESHOLD / MODEL_THRESHOLD), "w")], [p + "lo"])
    emit("Mul", [p + "above", _c(conv, np.float32((1 - CONTRACT_THRESHOLD) / (1 - MODEL_THRESHOLD)), "w")],
         [p + "hi"])
    emit("Add", [p + "lo", p + "hi"], [p + "moved"])
    emit("Add", [p + "moved", _c(conv, np.float32(CONTRACT_THRESHOLD), "thr")], [p + "conf"])

    emit("Concat", [p + "cxcywh", p + "conf", p + "keypoints"], [p + "rows"], axis=1)   # [6, 56]
    return p + "rows", raw


def _found(builder, rows, tag):
    """A boolean scalar: does any of the run's rows pass the pipeline's person threshold?"""
    builder.emit("Gather", [rows, _c(builder, np.int64(4), "confidence_column")], [tag + "/confidences"], axis=1)
    builder.emit("ReduceMax", [tag + "/confidences"], [tag + "/best"], keepdims=0)
    builder.emit("Greater", [tag + "/best", _c(builder, np.float32(CONTRACT_THRESHOLD), "thr")], [tag + "/found"])
    return tag + "/found"


def _no_rows(builder):
    return _c(builder, np.zeros((INSTANCES, ROW), np.float32), "no_rows")


def _runs(nodes, constants, initializers, weights, ks, smoothed_input, debug=None):
    """The nodes of the runs numbered ks (their weights in `initializers`, named under `weights`), and
    the names of their [6, 56] rows and of their found flags. A smoothed run reads `smoothed_input`;
    every other run scales the input to bytes itself."""
    all_nodes, rows, flags = [], [], []
    for k in ks:
        height, width, smoothed = HYPOTHESES[k]
        tag = f"{height}x{width}"
        conv = tfjs_graph.Converter(nodes, constants, prefix=f"{tag}/tf/", initializers=initializers,
                                    weights=weights)
        source = smoothed_input if smoothed else _to_bytes(conv, False, f"{tag}/bytes")
        r, raw = _run_hypothesis(conv, height, width, source, tag)
        if debug is not None:
            conv.emit("Identity", [f"{tag}/nhwc"], [f"resized_{tag}"])
            conv.emit("Identity", [raw], [f"raw_{tag}"])
            debug += [helper.make_tensor_value_info(f"resized_{tag}", TensorProto.FLOAT, [1, height, width, 3]),
                      helper.make_tensor_value_info(f"raw_{tag}", TensorProto.FLOAT, [1, INSTANCES, ROW])]
        flags.append(_found(conv, r, tag))
        all_nodes += conv.onnx_nodes
        rows.append(r)
    return all_nodes, rows, flags


def _pick(builder, rows, flags, tag):
    """[N, 56]: the rows of every run up to the first that found someone, zero rows after it."""
    kept, stopped, none = [rows[0]], flags[0], _no_rows(builder)
    for k in range(1, len(rows)):
        builder.emit("Where", [stopped, none, rows[k]], [f"{tag}/rows{k}"])
        kept.append(f"{tag}/rows{k}")
        if k + 1 < len(rows):
            builder.emit("Or", [stopped, flags[k]], [f"{tag}/stopped{k}"])
            stopped = f"{tag}/stopped{k}"
    builder.emit("Concat", kept, [f"{tag}/rows"], axis=0)
    return f"{tag}/rows"


def _branch(name, nodes, initializers, output):
    rows = helper.make_tensor_value_info(output, TensorProto.FLOAT, [INSTANCES * len(HYPOTHESES), ROW])
    return helper.make_graph(nodes, name, [], [rows], _read_by(nodes, initializers))


def _first_run_then_the_rest(nodes, constants, initializers, smoothed_input):
    """The first run, and the later runs only where it found nobody. The later runs live in the else
    branch of an If with a copy of the weights of their own: ONNX Runtime lays out convolution weights
    for its fast kernels only where they are initializers of the convolution's own graph (with the
    main graph's weights the branch ran at half the speed). The later runs are all made there and
    picked as the debug form picks them; they are rarely needed, and one branch keeps it to two copies."""
    first_nodes, (rows,), (found,) = _runs(nodes, constants, initializers, "weights/", [0], smoothed_input)
    found_inits, later_inits = {}, {}
    first = GraphBuilder("first_found/", found_inits)
    first.emit("Concat", [rows] + [_no_rows(first)] * (len(HYPOTHESES) - 1), ["first_found/rows"], axis=0)
    later_nodes, later_rows, later_flags = _runs(nodes, constants, later_inits, "later/weights/",
                                                 range(1, len(HYPOTHESES)), smoothed_input)
    pick = GraphBuilder("later/", later_inits)
    picked = _pick(pick, [rows] + later_rows, [found] + later_flags, "later")
    gate = GraphBuilder("runs/", initializers)
    gate.emit("If", [found], ["runs/rows"],
              then_branch=_branch("first_found", first.onnx_nodes, found_inits, "first_found/rows"),
              else_branch=_branch("later_runs", later_nodes + pick.onnx_nodes, later_inits, picked))
    return first_nodes + gate.onnx_nodes, "runs/rows"


def _every_run(nodes, constants, initializers, smoothed_input, debug):
    """The debug form: every run is made in the main graph (its resized input and MoveNet's answer come
    out too) and the rows are picked as the model file picks them."""
    run_nodes, rows, flags = _runs(nodes, constants, initializers, "weights/", range(len(HYPOTHESES)),
                                   smoothed_input, debug)
    pick = GraphBuilder("pick/", initializers)
    picked = _pick(pick, rows, flags, "pick")
    return run_nodes + pick.onnx_nodes, picked


def _twin_leg(builder, p):
    """p + "twin/leg": placement.twin_leg as a [N, 17] mask, from MoveNet's knees and ankles (p + "x",
    p + "y"), the hips where they stand after the fit (p + "x/step0", p + "y/step0"), the fitted
    factors (p + "h", p + "v") and the body's midline (p + "x/centre")."""
    emit, q = builder.emit, p + "twin/"
    c = lambda value, hint: _c(builder, value, hint)  # noqa: E731
    f = np.float32

    def pick(source, k, name):
        emit("Gather", [source, c(np.array([k], np.int64), f"index{k}")], [q + name], axis=1)
        return q + name

    def distance(source, a, b, name):
        """Distance between keypoints a and b of source (the names of x and y); also the x difference
        a - b."""
        xs, ys = source
        dx = q + name + "_dx"
        emit("Sub", [pick(xs, a, name + "_xa"), pick(xs, b, name + "_xb")], [dx])
        emit("Sub", [pick(ys, a, name + "_ya"), pick(ys, b, name + "_yb")], [q + name + "_dy"])
        emit("Mul", [dx, dx], [q + name + "_dx2"])
        emit("Mul", [q + name + "_dy", q + name + "_dy"], [q + name + "_dy2"])
        emit("Add", [q + name + "_dx2", q + name + "_dy2"], [q + name + "_d2"])
        emit("Sqrt", [q + name + "_d2"], [q + name])
        return q + name, dx

    placed_xy, movenet_xy = (p + "x/step0", p + "y/step0"), (p + "x", p + "y")
    hip, _ = distance(placed_xy, 11, 12, "hip")
    knee, knee_dx = distance(movenet_xy, 13, 14, "knee")
    ankle, ankle_dx = distance(movenet_xy, 15, 16, "ankle")
    # Distances against the fitted body's hip width, sides as the body faces.
    emit("Abs", [p + "h"], [q + "abs_h"])
    emit("Mul", [c(placement.HIP_WIDTH, "hip_width"), q + "abs_h"], [q + "width"])
    emit("Sign", [p + "h"], [q + "facing"])
    emit("Mul", [c(-placement.SWAPPED, "swapped"), q + "width"], [q + "swap_limit"])
    emit("Mul", [c(placement.TWIN[13], "twin_knee"), q + "width"], [q + "knee_limit"])
    emit("Mul", [c(placement.TWIN[15], "twin_ankle"), q + "width"], [q + "ankle_limit"])
    emit("Mul", [c(placement.ASIDE, "aside"), q + "width"], [q + "aside_limit"])
    emit("Mul", [c(f(placement.APART * placement.HIP_WIDTH), "apart"), p + "v"], [q + "apart_limit"])
    conditions = [("GreaterOrEqual", hip, q + "apart_limit"), ("LessOrEqual", knee, q + "knee_limit"),
                  ("LessOrEqual", ankle, q + "ankle_limit")]
    for name, dx in (("knee", knee_dx), ("ankle", ankle_dx)):
        emit("Mul", [dx, q + "facing"], [q + name + "_ordered"])
        conditions.append(("GreaterOrEqual", q + name + "_ordered", q + "swap_limit"))
    # The feet's side of the midline, as the body faces: (x15 + x16) / 2 - midline, > 0 under the left hip.
    emit("Add", [q + "ankle_xa", q + "ankle_xb"], [q + "ankles_x"])
    emit("Mul", [c(f(0.5), "half"), q + "ankles_x"], [q + "feet_x"])
    emit("Sub", [q + "feet_x", p + "x/centre"], [q + "feet_dx"])
    emit("Mul", [q + "feet_dx", q + "facing"], [q + "side"])
    emit("Abs", [q + "side"], [q + "aside"])
    conditions.append(("GreaterOrEqual", q + "aside", q + "aside_limit"))
    holds = None
    for k, (op, a, b) in enumerate(conditions):
        emit(op, [a, b], [q + f"holds{k}"])
        if holds is not None:
            emit("And", [holds, q + f"holds{k}"], [q + f"all{k}"])
        holds = q + f"all{k}" if holds is not None else q + f"holds{k}"
    # The hidden leg is the one whose hip lies on the other side from the feet.
    emit("Greater", [q + "side", c(f(0), "zero")], [q + "under_left"])
    # (Where takes no bool values in ONNX Runtime: the masks are chosen with And and Or.)
    emit("Not", [q + "under_left"], [q + "under_right"])
    emit("And", [q + "under_left", c(placement.RIGHT_LEG, "right_leg")], [q + "right"])
    emit("And", [q + "under_right", c(placement.LEFT_LEG, "left_leg")], [q + "left"])
    emit("Or", [q + "left", q + "right"], [q + "hidden"])
    emit("And", [q + "hidden", holds], [q + "leg"])
    return q + "leg"


def _place_unseen(builder, rows, tag):
    """[N, 56] rows with the keypoints MoveNet does not see placed as placement.place() places them
    (see there); box, confidence and every score stay as they are."""
    emit, p = builder.emit, tag + "/"
    n = INSTANCES * len(HYPOTHESES)
    c = lambda value, hint: _c(builder, value, hint)  # noqa: E731
    f = np.float32
    emit("Slice", [rows, c(np.array([0], np.int64), "start"), c(np.array([5], np.int64), "end"),
                   c(np.array([1], np.int64), "axis")], [p + "head"])
    emit("Slice", [rows, c(np.array([5], np.int64), "start"), c(np.array([ROW], np.int64), "end"),
                   c(np.array([1], np.int64), "axis")], [p + "kp"])
    emit("Reshape", [p + "kp", c(np.array([n, KEYPOINTS, 3], np.int64), "shape")], [p + "kp3"])
    emit("Split", [p + "kp3", c(np.array([1, 1, 1], np.int64), "split")], [p + "x3", p + "y3", p + "s3"], axis=2)
    flat = c(np.array([n, KEYPOINTS], np.int64), "flat")
    for v in ("x", "y", "s"):
        emit("Reshape", [p + v + "3", flat], [p + v])

    parents = c(placement.PARENT.astype(np.int64), "parents")
    emit("Greater", [p + "s", c(placement.SEEN, "seen_score")], [p + "seen_b"])
    emit("Not", [p + "seen_b"], [p + "unseen"])
    emit("Cast", [p + "seen_b"], [p + "seen"], to=TensorProto.FLOAT)
    emit("Mul", [p + "seen", c(placement.FIT, "fit")], [p + "w"])
    emit("ReduceSum", [p + "w", c(np.array([1], np.int64), "axes")], [p + "wsum"], keepdims=1)
    emit("Max", [p + "wsum", c(f(1), "one")], [p + "total"])

    def axis(v, t):  # weighted least squares along one axis, as placement._axis
        q = p + v + "/"
        tc = c(t.astype(f), "template_" + v)
        emit("Mul", [p + "w", tc], [q + "wt"])
        emit("ReduceSum", [q + "wt", c(np.array([1], np.int64), "axes")], [q + "wt_sum"], keepdims=1)
        emit("Div", [q + "wt_sum", p + "total"], [q + "mean_t"])
        emit("Mul", [p + "w", p + v], [q + "wp"])
        emit("ReduceSum", [q + "wp", c(np.array([1], np.int64), "axes")], [q + "wp_sum"], keepdims=1)
        emit("Div", [q + "wp_sum", p + "total"], [q + "mean_p"])
        emit("Sub", [tc, q + "mean_t"], [q + "dt"])
        emit("Mul", [p + "w", q + "dt"], [q + "wdt"])
        emit("Mul", [q + "wdt", q + "dt"], [q + "wdt2"])
        emit("ReduceSum", [q + "wdt2", c(np.array([1], np.int64), "axes")], [q + "spread"], keepdims=1)
        emit("Sub", [p + v, q + "mean_p"], [q + "dp"])
        emit("Mul", [q + "wdt", q + "dp"], [q + "wdtdp"])
        emit("ReduceSum", [q + "wdtdp", c(np.array([1], np.int64), "axes")], [q + "cov"], keepdims=1)
        emit("Max", [q + "spread", c(placement.TINY, "tiny")], [q + "spread_safe"])
        emit("Div", [q + "cov", q + "spread_safe"], [q + "factor"])
        return q + "factor", q + "mean_t", q + "mean_p", q + "spread"

    a, mtx, mpx, sx = axis("x", placement.TEMPLATE[:, 0])
    b, mty, mpy, sy = axis("y", placement.TEMPLATE[:, 1])
    emit("GreaterOrEqual", [sx, c(placement.SPREAD_X, "spread_x")], [p + "x_ok"])
    emit("GreaterOrEqual", [sy, c(placement.SPREAD_Y, "spread_y")], [p + "y_spread"])
    emit("Greater", [b, c(f(0), "zero")], [p + "upright"])
    emit("And", [p + "y_spread", p + "upright"], [p + "y_ok"])
    emit("Abs", [a], [p + "abs_a"])
    emit("Where", [p + "y_ok", b, p + "abs_a"], [p + "v"])
    emit("Where", [p + "x_ok", a, p + "v"], [p + "h"])
    emit("Or", [p + "x_ok", p + "y_ok"], [p + "fitted"])
    # Head, shoulders and hips where the fitted body has them.
    scale = {"x": p + "h", "y": p + "v"}
    emit("And", [p + "unseen", c(placement.FIT > 0, "fit_mask")], [p + "place0"])
    for v, col, mt, mp in (("x", 0, mtx, mpx), ("y", 1, mty, mpy)):
        q = p + v + "/"
        emit("Mul", [scale[v], mt], [q + "shift"])
        emit("Sub", [mp, q + "shift"], [q + "centre"])
        emit("Mul", [scale[v], c(placement.TEMPLATE[:, col], "template")], [q + "scaled"])
        emit("Add", [q + "centre", q + "scaled"], [q + "body"])
        emit("Where", [p + "place0", q + "body", p + v], [q + "step0"])

    twin = _twin_leg(builder, p)
    emit("Or", [p + "unseen", twin], [p + "unseen_legs"])

    # Limbs in two steps, each hung from its parent's position after the step before; a knee or ankle
    # MoveNet scores low keeps its position where it is in view (placement.in_view).
    emit("Mul", [p + "v", c(placement.LIMB, "limb")], [p + "limb_y"])
    emit("Abs", [p + "h"], [p + "abs_h"])
    emit("Max", [p + "abs_h", p + "v"], [p + "across"])
    emit("Mul", [p + "across", c(placement.LIMB, "limb")], [p + "limb_x"])
    emit("Mul", [c(placement.REACH, "reach"), p + "limb_x"], [p + "reach_x"])
    emit("Mul", [c(placement.REACH, "reach"), p + "limb_y"], [p + "reach_y"])
    emit("Mul", [c(placement.SHOWN, "shown"), p + "limb_y"], [p + "shown_y"])
    emit("Greater", [p + "s", c(placement.DROP_SCORE, "drop_score")], [p + "nearly_seen"])
    emit("Where", [p + "nearly_seen", c(f(0), "zero"), c(placement.DROP, "drop")], [p + "drop"])
    emit("Mul", [p + "drop", p + "limb_y"], [p + "drop_y"])
    emit("Add", [c(placement.EDGE, "edge"), p + "shown_y"], [p + "lowest"])
    zero, edge = c(f(0), "zero"), c(placement.EDGE, "edge")
    for v in ("x", "y"):
        emit("GreaterOrEqual", [p + v, zero], [p + v + "/from_edge"])
        emit("LessOrEqual", [p + v, edge], [p + v + "/to_edge"])
        emit("And", [p + v + "/from_edge", p + v + "/to_edge"], [p + v + "/inside"])
    emit("And", [p + "x/inside", p + "y/inside"], [p + "inside"])

    def in_view(s, source):
        """e + "in_view": placement.in_view for every keypoint hung from its parent at `source` (the
        names of x and y per axis), with the parent's position, the hung one and the reach as q + *{s}."""
        for v, col in (("x", 0), ("y", 1)):
            q = p + v + "/"
            t = placement.TEMPLATE[:, col]
            emit("Gather", [source[v], parents], [q + f"parent{s}"], axis=1)
            emit("Mul", [scale[v], c((t - t[placement.PARENT]).astype(f), "offset")], [q + f"offset{s}"])
            emit("Add", [q + f"parent{s}", q + f"offset{s}"], [q + f"hung{s}"])
            emit("Sub", [p + v, q + f"parent{s}"], [q + f"from_parent{s}"])
            emit("Abs", [q + f"from_parent{s}"], [q + f"distance{s}"])
            emit("LessOrEqual", [q + f"distance{s}", p + "reach_" + v], [q + f"reach{s}"])
        e = p + f"step{s}/"
        emit("GreaterOrEqual", [p + f"x/hung{s}", zero], [e + "shown_left"])
        emit("LessOrEqual", [p + f"x/hung{s}", edge], [e + "shown_right"])
        emit("LessOrEqual", [p + f"y/hung{s}", p + "lowest"], [e + "shown_below"])
        emit("Greater", [p + f"y/from_parent{s}", zero], [e + "below_parent"])
        emit("GreaterOrEqual", [p + f"y/from_parent{s}", p + "drop_y"], [e + "dropped"])
        emit("And", [e + "below_parent", e + "dropped"], [e + "below"])
        emit("And", [p + "inside", e + "shown_left"], [e + "in1"])
        emit("And", [e + "in1", e + "shown_right"], [e + "in2"])
        emit("And", [e + "in2", e + "shown_below"], [e + "in3"])
        emit("And", [e + "in3", e + "below"], [e + "in4"])
        emit("And", [e + "in4", p + f"x/reach{s}"], [e + "in5"])
        emit("And", [e + "in5", p + f"y/reach{s}"], [e + "in_view"])
        return e

    # A knee scored low keeps its place only with the foot under it seen, scored above FOOT_SCORE or in
    # view hanging from the knee where MoveNet put it (placement.foot_shown), an ankle scored low only
    # under a knee not placed.
    e = in_view("_foot", {"x": p + "x", "y": p + "y"})
    emit("Not", [p + "unseen_legs"], [e + "seen"])
    emit("Greater", [p + "s", c(placement.FOOT_SCORE, "foot_score")], [e + "scored"])
    emit("Or", [e + "seen", e + "scored"], [e + "seen_or_scored"])
    emit("Or", [e + "seen_or_scored", e + "in_view"], [e + "shown"])
    emit("Gather", [e + "shown", c(placement.FOOT.astype(np.int64), "foot")], [e + "under"], axis=1)
    emit("Or", [e + "under", c(~placement.KNEES, "not_knees")], [p + "foot"])

    placed = p + "place0"
    for k_step, step in enumerate(placement.LIMBS):
        s = k_step + 1
        in_step = np.zeros(KEYPOINTS, bool)
        in_step[list(step)] = True
        e = in_view(s, {v: p + f"{v}/step{k_step}" for v in ("x", "y")})
        emit("Gather", [placed, parents], [e + "parent_placed"], axis=1)
        emit("And", [e + "parent_placed", c(placement.ANKLES, "ankles")], [e + "under_placed"])
        emit("Not", [e + "under_placed"], [e + "under_kept"])
        emit("And", [e + "in_view", p + "foot"], [e + "with_foot"])
        emit("And", [e + "with_foot", e + "under_kept"], [e + "whole"])
        emit("And", [e + "whole", c(placement.LEGS, "legs")], [e + "in_legs"])
        emit("Not", [twin], [e + "no_twin"])
        emit("And", [e + "in_legs", e + "no_twin"], [e + "stays"])
        emit("Not", [e + "stays"], [e + "moves"])
        emit("And", [p + "unseen_legs", c(in_step, "step_mask")], [e + "unseen"])
        emit("And", [e + "unseen", e + "moves"], [e + "put"])
        # Kept inside the picture: knees, elbows and wrists always, an ankle below a placed knee.
        emit("Or", [c(placement.CLAMPED, "clamped"), e + "parent_placed"], [e + "clamp"])
        for v in ("x", "y"):
            q = p + v + "/"
            emit("Clip", [q + f"hung{s}", zero, edge], [q + f"inside{s}"])
            emit("Where", [e + "clamp", q + f"inside{s}", q + f"hung{s}"], [q + f"kept{s}"])
            emit("Where", [e + "put", q + f"kept{s}", q + f"step{k_step}"], [q + f"step{s}"])
        emit("Or", [placed, e + "put"], [e + "placed"])
        placed = e + "placed"

    last = len(placement.LIMBS)
    for v in ("x", "y"):
        emit("Where", [p + "fitted", p + f"{v}/step{last}", p + v], [p + v + "_out"])
    emit("Reshape", [p + "x_out", c(np.array([n, KEYPOINTS, 1], np.int64), "shape")], [p + "x_out3"])
    emit("Reshape", [p + "y_out", c(np.array([n, KEYPOINTS, 1], np.int64), "shape")], [p + "y_out3"])
    emit("Concat", [p + "x_out3", p + "y_out3", p + "s3"], [p + "kp3_out"], axis=2)
    emit("Reshape", [p + "kp3_out", c(np.array([n, 3 * KEYPOINTS], np.int64), "shape")], [p + "kp_out"])
    emit("Concat", [p + "head", p + "kp_out"], [p + "rows"], axis=1)
    return p + "rows"


def build(model_json, debug_outputs=False):
    """The pose model; with debug_outputs every run is made, and each run's resized input
    ("resized_HxW", NHWC 0..255) and MoveNet's own answer ("raw_HxW", [1, 6, 56]) come out too, for the
    comparison with TensorFlow.js."""
    nodes, constants = tfjs_graph.load_graph_model(model_json)
    initializers = {}
    pre = GraphBuilder("pre/", initializers)
    smoothed_input = _to_bytes(pre, True, "pre/smoothed")   # one for every smoothed run
    debug = [] if debug_outputs else None
    if debug_outputs:
        run_nodes, rows = _every_run(nodes, constants, initializers, smoothed_input, debug)
    else:
        run_nodes, rows = _first_run_then_the_rest(nodes, constants, initializers, smoothed_input)
    count = INSTANCES * len(HYPOTHESES)
    tail = GraphBuilder("out/", initializers)
    rows = _place_unseen(tail, rows, "placed")
    tail.emit("Transpose", [rows], ["out/columns"], perm=[1, 0])
    tail.emit("Reshape", ["out/columns", _c(tail, np.array([1, ROW, count], np.int64), "shape")], ["output0"])
    onnx_nodes = pre.onnx_nodes + run_nodes + tail.onnx_nodes

    outputs = [helper.make_tensor_value_info("output0", TensorProto.FLOAT, [1, ROW, count])] + (debug or [])
    graph = helper.make_graph(
        onnx_nodes, "movenet_multipose_lightning",
        [helper.make_tensor_value_info("images", TensorProto.FLOAT, [1, 3, INPUT_SIZE, INPUT_SIZE])],
        outputs, _read_by(onnx_nodes, initializers))
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)], producer_name="ostrel-vantyk",
                              doc_string="MoveNet MultiPose Lightning (Apache-2.0, Google) on several aspect "
                                         "hypotheses, wrapped for the 480x480 pose contract")
    model.ir_version = 7
    checker.check_model(model)
    return model


def _inputs_used(onnx_nodes):
    """Every tensor name read by the nodes, those of If branches included."""
    used = set()
    for n in onnx_nodes:
        used.update(n.input)
        for a in n.attribute:
            if a.type == a.GRAPH:
                used |= _inputs_used(a.g.node)
    return used


def _read_by(onnx_nodes, initializers):
    """The initializers that the nodes (or their branches) read, in name order."""
    used = _inputs_used(onnx_nodes)
    return [t for name, t in sorted(initializers.items()) if name in used]
