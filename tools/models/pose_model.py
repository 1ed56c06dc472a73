"""Builds the pose model file from MoveNet SinglePose Lightning.

The pipeline expects a YOLO-pose style contract: input "images" float [1, 3, 480, 480] (RGB planes,
0..1) and output "output0" float [1, 56, N], one column per candidate holding a box (cx, cy, w, h), a
person confidence and 17 COCO keypoints as x, y (pixels of the 480 x 480 input) and score.

MoveNet takes an int32 RGB image of 192 x 192 (0..255) and returns [1, 1, 17, 3] as y, x, score in
0..1. The wrapper scales the input to 0..255, resizes it bilinearly with half-pixel centres, rounds and
clips it as an int32 image would be, runs the converted network and lays its answer out as one
candidate (MoveNet finds a single person, so N = 1).
"""

import numpy as np
from onnx import TensorProto, checker, helper, numpy_helper

import tfjs_graph

MODEL_SIZE = 192
INPUT_SIZE = 480
KEYPOINTS = 17

# Keypoints whose score reaches this value span the candidate's box.
BOX_KEYPOINT_SCORE = 0.3

# Person confidence (see README.md, "Person confidence"): a logistic function of the peak of MoveNet's
# person-centre heatmap and of the mean of its five best keypoint scores. MoveNet always places a
# skeleton, even on an empty wall, so neither signal alone is a calibrated "is there a person" score.
# The weights were fitted on photos with and without people (tools/models/calibrate_person.py); 0.7 is
# the pipeline's fixed acceptance threshold.
CONFIDENCE_TOP_K = 5
CONFIDENCE_WEIGHTS = {"centre": 31.346, "keypoints": 21.377, "bias": -26.409}

_TF_INPUT = "StatefulPartitionedCall/Cast"
_TF_OUTPUT = "Identity:0"
_TF_CENTRE = "StatefulPartitionedCall/Sigmoid_1:0"   # person-centre heatmap [1, 48, 48, 1]


def _c(conv, value, hint):
    return conv.const(np.asarray(value), hint)


def build(model_json, debug_outputs=False):
    nodes, constants = tfjs_graph.load_graph_model(model_json)
    conv = tfjs_graph.Converter(nodes, constants)
    emit = conv.emit

    # Input: 0..1 planes -> 0..255 -> 192 x 192 bilinear (half-pixel) -> rounded, clipped, NHWC.
    emit("Mul", ["images", _c(conv, np.float32(255.0), "to_bytes")], ["pre/scaled"])
    emit("Resize", ["pre/scaled", "", "", _c(conv, np.array([1, 3, MODEL_SIZE, MODEL_SIZE], np.int64), "size")],
         ["pre/resized"], mode="linear", coordinate_transformation_mode="half_pixel")
    emit("Round", ["pre/resized"], ["pre/rounded"])
    emit("Clip", ["pre/rounded", _c(conv, np.float32(0), "lo"), _c(conv, np.float32(255), "hi")], ["pre/clipped"])
    emit("Transpose", ["pre/clipped"], ["pre/nhwc"], perm=[0, 2, 3, 1])

    conv.convert({_TF_INPUT: ("pre/nhwc", [1, MODEL_SIZE, MODEL_SIZE, 3])})
    kp = conv.name(_TF_OUTPUT)
    centre = conv.name(_TF_CENTRE)

    # Keypoints: [1,1,17,3] (y, x, score) -> x, y in input pixels and score, each [17].
    emit("Reshape", [kp, _c(conv, np.array([KEYPOINTS, 3], np.int64), "shape")], ["post/kp"])
    emit("Split", ["post/kp", _c(conv, np.array([1, 1, 1], np.int64), "split")],
         ["post/y01", "post/x01", "post/score"], axis=1)
    scale = _c(conv, np.float32(INPUT_SIZE), "pixels")
    emit("Mul", ["post/x01", scale], ["post/x"])
    emit("Mul", ["post/y01", scale], ["post/y"])
    emit("Concat", ["post/x", "post/y", "post/score"], ["post/xys"], axis=1)
    emit("Reshape", ["post/xys", _c(conv, np.array([3 * KEYPOINTS], np.int64), "shape")], ["post/keypoints"])

    # Box over the keypoints scoring at least BOX_KEYPOINT_SCORE (all of them when none does).
    emit("GreaterOrEqual", ["post/score", _c(conv, np.float32(BOX_KEYPOINT_SCORE), "box_score")], ["box/conf_b"])
    emit("Cast", ["box/conf_b"], ["box/conf"], to=TensorProto.FLOAT)
    emit("ReduceMax", ["box/conf"], ["box/any"], keepdims=1)
    emit("Sub", [_c(conv, np.float32(1), "one"), "box/any"], ["box/none"])
    emit("Max", ["box/conf", "box/none"], ["box/use"])
    emit("Sub", [_c(conv, np.float32(1), "one"), "box/use"], ["box/skip"])
    emit("Mul", ["box/skip", _c(conv, np.float32(1e6), "far")], ["box/far"])
    emit("Concat", ["post/x", "post/y"], ["box/xy"], axis=1)                     # [17, 2]
    emit("Sub", ["box/xy", "box/far"], ["box/xy_for_max"])
    emit("Add", ["box/xy", "box/far"], ["box/xy_for_min"])
    emit("ReduceMax", ["box/xy_for_max"], ["box/max"], axes=[0], keepdims=0)      # [2]
    emit("ReduceMin", ["box/xy_for_min"], ["box/min"], axes=[0], keepdims=0)
    emit("Add", ["box/max", "box/min"], ["box/sum"])
    emit("Mul", ["box/sum", _c(conv, np.float32(0.5), "half")], ["box/centre"])
    emit("Sub", ["box/max", "box/min"], ["box/size"])
    emit("Concat", ["box/centre", "box/size"], ["box/cxcywh"], axis=0)            # [4]

    # Person confidence.
    emit("ReduceMax", [centre], ["conf/centre_peak"], keepdims=0)                 # scalar
    emit("Reshape", ["post/score", _c(conv, np.array([KEYPOINTS], np.int64), "shape")], ["conf/scores"])
    emit("TopK", ["conf/scores", _c(conv, np.array([CONFIDENCE_TOP_K], np.int64), "k")],
         ["conf/top", "conf/top_idx"], axis=0)
    emit("ReduceMean", ["conf/top"], ["conf/top_mean"], keepdims=0)
    w = CONFIDENCE_WEIGHTS
    emit("Mul", ["conf/centre_peak", _c(conv, np.float32(w["centre"]), "w")], ["conf/a"])
    emit("Mul", ["conf/top_mean", _c(conv, np.float32(w["keypoints"]), "w")], ["conf/b"])
    emit("Add", ["conf/a", "conf/b"], ["conf/ab"])
    emit("Add", ["conf/ab", _c(conv, np.float32(w["bias"]), "w")], ["conf/logit"])
    emit("Sigmoid", ["conf/logit"], ["conf/person"])
    emit("Reshape", ["conf/person", _c(conv, np.array([1], np.int64), "shape")], ["conf/person1"])

    emit("Concat", ["box/cxcywh", "conf/person1", "post/keypoints"], ["out/row"], axis=0)   # [56]
    emit("Reshape", ["out/row", _c(conv, np.array([1, 5 + 3 * KEYPOINTS, 1], np.int64), "shape")], ["output0"])

    outputs = [helper.make_tensor_value_info("output0", TensorProto.FLOAT, [1, 5 + 3 * KEYPOINTS, 1])]
    if debug_outputs:
        emit("Reshape", ["conf/centre_peak", _c(conv, np.array([1], np.int64), "shape")], ["centre_peak"])
        emit("Identity", ["conf/scores"], ["keypoint_scores"])
        emit("Concat", [conv.name("StatefulPartitionedCall/add_2:0"), conv.name("StatefulPartitionedCall/add_3:0")],
             ["regressed_yx"], axis=0)
        outputs += [helper.make_tensor_value_info("centre_peak", TensorProto.FLOAT, [1]),
                    helper.make_tensor_value_info("keypoint_scores", TensorProto.FLOAT, [KEYPOINTS]),
                    helper.make_tensor_value_info("regressed_yx", TensorProto.FLOAT, [2 * KEYPOINTS])]

    used = {i for n in conv.onnx_nodes for i in n.input}
    initializers = [t for name, t in sorted(conv.initializers.items()) if name in used]
    graph = helper.make_graph(
        conv.onnx_nodes, "movenet_lightning_pose",
        [helper.make_tensor_value_info("images", TensorProto.FLOAT, [1, 3, INPUT_SIZE, INPUT_SIZE])],
        outputs, initializers)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)], producer_name="ostrel-vantyk",
                              doc_string="MoveNet SinglePose Lightning (Apache-2.0, Google), wrapped for the "
                                         "480x480 single-candidate pose contract")
    model.ir_version = 7
    checker.check_model(model)
    return model
