"""Reads a TensorFlow.js graph model (model.json + weight shards) and converts it into ONNX nodes.

Only the operations that the MoveNet graphs use are supported; anything else stops the conversion with
a clear error instead of producing a graph that computes something different. The graphs compute sizes
from the shapes of their tensors; the converter is run for one fixed input size, so that arithmetic is
folded into constants and every tensor gets a static shape.

Every converted tensor keeps TensorFlow's meaning and layout (NHWC). ONNX convolutions want NCHW, so
each convolution is wrapped in a pair of transposes; ONNX Runtime's transpose optimiser removes the
pairs that cancel when it loads the model. Keeping TensorFlow's layout everywhere else matters for the
decoding tail, whose constants are shaped for NHWC broadcasting.
"""

import base64
import json
import math
import os

import numpy as np
from onnx import TensorProto, numpy_helper

from graph_builder import GraphBuilder

_TF_DTYPES = {
    "DT_FLOAT": (np.float32, TensorProto.FLOAT),
    "DT_INT32": (np.int32, TensorProto.INT32),
    "DT_BOOL": (np.bool_, TensorProto.BOOL),
}
_NHWC_TO_NCHW = [0, 3, 1, 2]
_NCHW_TO_NHWC = [0, 2, 3, 1]


def load_graph_model(json_path):
    """Returns (nodes, constants): the graph's node list and a dict of constant name -> numpy array."""
    with open(json_path, encoding="utf-8") as f:
        model = json.load(f)
    if model.get("format") != "graph-model":
        raise ValueError(f"{json_path}: not a TensorFlow.js graph model")
    base = os.path.dirname(json_path)
    constants = {}
    for group in model["weightsManifest"]:
        blob = b"".join(open(os.path.join(base, p), "rb").read() for p in group["paths"])
        offset = 0
        for w in group["weights"]:
            shape = [int(d) for d in w["shape"]]
            count = int(np.prod(shape)) if shape else 1
            quant = w.get("quantization")
            if quant is None:
                dtype = np.dtype({"float32": np.float32, "int32": np.int32}[w["dtype"]])
                stored = dtype
            elif quant["dtype"] == "float16":
                dtype, stored = np.dtype(np.float32), np.dtype("<f2")
            else:
                raise ValueError(f"unsupported weight quantisation {quant}")
            raw = np.frombuffer(blob, dtype=stored.newbyteorder("<"), count=count, offset=offset)
            offset += count * stored.itemsize
            constants[w["name"]] = raw.astype(dtype).reshape(shape)
        if offset != len(blob):
            raise ValueError(f"{json_path}: weight manifest covers {offset} of {len(blob)} bytes")
    return model["modelTopology"]["node"], constants


def _attr_ints(node, key):
    return [int(i) for i in node["attr"][key]["list"].get("i", [])]


def _attr_str(node, key):
    return base64.b64decode(node["attr"][key]["s"]).decode()


def _attr_strs(node, key):
    return [base64.b64decode(s).decode() for s in node["attr"][key]["list"].get("s", [])]


def _tensor_name(ref):
    """TensorFlow input references are 'node' or 'node:k'; control inputs start with '^'."""
    return ref if ":" in ref else ref + ":0"


def _bit(mask, i):
    return bool(mask >> i & 1)


def _strided_slice_index(node, begin, end, strides):
    """The numpy index that TensorFlow's StridedSlice describes (no ellipsis)."""
    attr = node["attr"]
    mask = {k: int(attr.get(k, {}).get("i", 0)) for k in
            ("begin_mask", "end_mask", "ellipsis_mask", "new_axis_mask", "shrink_axis_mask")}
    if mask["ellipsis_mask"]:
        raise NotImplementedError("StridedSlice with an ellipsis is not supported")
    index = []
    for i in range(len(begin)):
        if _bit(mask["new_axis_mask"], i):
            index.append(None)
        elif _bit(mask["shrink_axis_mask"], i):
            index.append(int(begin[i]))
        else:
            index.append(slice(None if _bit(mask["begin_mask"], i) else int(begin[i]),
                               None if _bit(mask["end_mask"], i) else int(end[i]), int(strides[i])))
    return tuple(index)


def _keep_dims(node):
    return bool(node["attr"].get("keep_dims", {}).get("b", False))


def _top_k(x, k):
    order = np.argsort(-x, axis=-1, kind="stable")[..., :k]
    return [np.take_along_axis(x, order, -1), order.astype(np.int32)]


# TensorFlow's meaning of each operation in numpy. It folds operations whose inputs are all constant
# (the graph computes sizes from the shapes of its tensors, which are fixed once the input size is),
# and run on zeros of the right shapes it gives the static shape of every other result.
_NUMPY = {
    "Identity": lambda n, x: [x[0]],
    "Abs": lambda n, x: [np.abs(x[0])],
    "Exp": lambda n, x: [np.exp(x[0])],
    "Sqrt": lambda n, x: [np.sqrt(x[0])],
    "Sigmoid": lambda n, x: [1 / (1 + np.exp(-x[0]))],
    "Reciprocal": lambda n, x: [1 / x[0]],
    "AddV2": lambda n, x: [x[0] + x[1]],
    "Sub": lambda n, x: [x[0] - x[1]],
    "Mul": lambda n, x: [x[0] * x[1]],
    "RealDiv": lambda n, x: [x[0] / x[1]],
    "FloorDiv": lambda n, x: [np.floor_divide(x[0], x[1])],
    "SquaredDifference": lambda n, x: [(x[0] - x[1]) ** 2],
    "Maximum": lambda n, x: [np.maximum(x[0], x[1])],
    "Minimum": lambda n, x: [np.minimum(x[0], x[1])],
    "Equal": lambda n, x: [x[0] == x[1]],
    "Greater": lambda n, x: [x[0] > x[1]],
    "GreaterEqual": lambda n, x: [x[0] >= x[1]],
    "Less": lambda n, x: [x[0] < x[1]],
    "LogicalAnd": lambda n, x: [np.logical_and(x[0], x[1])],
    "AddN": lambda n, x: [sum(x[1:], x[0])],
    "Cast": lambda n, x: [np.asarray(x[0]).astype(_TF_DTYPES[n["attr"]["DstT"]["type"]][0])],
    "Shape": lambda n, x: [np.array(np.shape(x[0]), np.int32)],
    "Size": lambda n, x: [np.int32(np.size(x[0]))],
    "Fill": lambda n, x: [np.full([int(d) for d in x[0]], x[1])],
    "Range": lambda n, x: [np.arange(x[0], x[1], x[2]).astype(np.asarray(x[0]).dtype)],
    "Pack": lambda n, x: [np.stack(x, int(n["attr"]["axis"].get("i", 0)))],
    "Unpack": lambda n, x: [np.take(x[0], k, int(n["attr"]["axis"].get("i", 0)))
                            for k in range(int(n["attr"]["num"]["i"]))],
    "ConcatV2": lambda n, x: [np.concatenate(x[:-1], int(x[-1]))],
    "Reshape": lambda n, x: [np.reshape(x[0], [int(d) for d in x[1]])],
    "ExpandDims": lambda n, x: [np.expand_dims(x[0], int(x[1]))],
    "Squeeze": lambda n, x: [np.squeeze(x[0], tuple(_attr_ints(n, "squeeze_dims")))],
    "StridedSlice": lambda n, x: [np.asarray(x[0])[_strided_slice_index(n, x[1], x[2], x[3])]],
    "Tile": lambda n, x: [np.tile(x[0], [int(d) for d in x[1]])],
    "Select": lambda n, x: [np.where(x[0], x[1], x[2])],
    "Max": lambda n, x: [np.max(x[0], tuple(np.atleast_1d(x[1]).tolist()), keepdims=_keep_dims(n))],
    "Sum": lambda n, x: [np.sum(x[0], tuple(np.atleast_1d(x[1]).tolist()), keepdims=_keep_dims(n))],
    "Split": lambda n, x: np.split(x[1], int(n["attr"]["num_split"]["i"]), int(x[0])),
    "TopKV2": lambda n, x: _top_k(x[0], int(x[1])),
    "ArgMax": lambda n, x: [np.argmax(x[0], int(x[1])).astype(np.int32)],
    "GatherNd": lambda n, x: [x[0][tuple(np.moveaxis(np.asarray(x[1]).astype(np.int64), -1, 0))]],
}
# Operations that depend only on the shape of their input: folded whenever that shape is known.
_SHAPE_ONLY = {"Shape", "Size"}
# Shapes of these come from their handlers.
_OWN_SHAPE = {"FusedConv2D", "FusedDepthwiseConv2dNative", "DepthwiseConv2dNative", "MaxPool", "ResizeBilinear"}

_SIMPLE = {
    "Identity": "Identity", "Sigmoid": "Sigmoid", "Sqrt": "Sqrt", "Abs": "Abs", "Exp": "Exp",
    "Reciprocal": "Reciprocal", "AddV2": "Add", "Sub": "Sub", "Mul": "Mul", "RealDiv": "Div",
    "Maximum": "Max", "Minimum": "Min", "Equal": "Equal", "Greater": "Greater", "GreaterEqual": "GreaterOrEqual",
    "Less": "Less", "LogicalAnd": "And", "Select": "Where",
}
_INT_MAX = np.iinfo(np.int64).max


class Converter(GraphBuilder):
    """Turns graph nodes into ONNX nodes for one fixed input size (a GraphBuilder that also converts).

    Tensor names in the ONNX graph are 'prefix' + TF tensor name. Constants of the original graph keep
    one name (the weights prefix, 'weights/' by default, + TF name) whatever the tensor prefix, so
    several converters of the same graph (one per input size) can share one initializer dict and one
    copy of the weights. A converter whose nodes go into a subgraph gets a dict and a weights prefix of
    its own: ONNX Runtime lays out convolution weights for its fast kernels only where they are
    initializers of the convolution's own graph.
    """

    def __init__(self, nodes, constants, prefix="tf/", initializers=None, weights="weights/"):
        super().__init__(prefix, initializers)
        self.nodes = nodes
        self.constants = constants
        self.weights_prefix = weights
        self.values = {}   # TF tensor name -> numpy value when it is a constant
        self.shapes = {}   # TF tensor name -> static shape
        self.weights = set()  # TF tensor names of the graph's own constants

    # -- helpers -------------------------------------------------------------------------------
    def name(self, tf_tensor):
        return self.prefix + tf_tensor

    def shared_const(self, key, make):
        """An initializer shared by every converter of the graph (weights in the layout ONNX wants).
        Weights that float16 holds exactly (MoveNet's are float16) are stored so and widened by a Cast,
        which ONNX Runtime folds when it loads the model; small constants stay as they are."""
        name = self.weights_prefix + key
        if name in self.initializers or name + "/f16" in self.initializers:
            return name
        value = np.ascontiguousarray(make())
        half = value.astype(np.float16) if value.dtype == np.float32 and value.size >= 64 else None
        if half is not None and np.array_equal(half.astype(np.float32), value):
            self.initializers[name + "/f16"] = numpy_helper.from_array(half, name + "/f16")
            self.emit("Cast", [name + "/f16"], [name], to=TensorProto.FLOAT)
        else:
            self.initializers[name] = numpy_helper.from_array(value, name)
        return name

    def ref(self, tf_tensor):
        """ONNX name of a TF tensor; a constant becomes an initializer when something reads it."""
        t = _tensor_name(tf_tensor)
        if t in self.values:
            if t in self.weights:
                return self.shared_const(t, lambda: self.values[t])
            name = self.name(t)
            if name not in self.initializers:
                self.initializers[name] = numpy_helper.from_array(np.asarray(self.values[t]), name)
            return name
        return self.name(t)

    def out(self, node, k=0):
        return self.name(f"{node['name']}:{k}")

    def value(self, ref):
        t = _tensor_name(ref)
        if t not in self.values:
            raise NotImplementedError(f"{t} must be constant for a fixed input size")
        return self.values[t]

    def shape(self, ref):
        return self.shapes.get(_tensor_name(ref))

    def _dummy(self, t):
        if t in self.values:
            return self.values[t]
        if t not in self.shapes:
            raise NotImplementedError(f"the shape of {t} is unknown")
        return np.zeros(self.shapes[t], np.float32)

    # -- conversion ----------------------------------------------------------------------------
    def convert(self, inputs):
        """inputs: TF tensor name -> (ONNX tensor name, static shape). They replace the named tensors."""
        fed = {_tensor_name(k): v for k, v in inputs.items()}
        for node in self.nodes:
            out = node["name"] + ":0"
            if out in fed:
                onnx_name, shape = fed[out]
                self.emit("Identity", [onnx_name], [self.name(out)])
                self.shapes[out] = list(shape)
                continue
            op = node["op"].lstrip("_")
            ins = [_tensor_name(i) for i in node.get("input", []) if not i.startswith("^")]
            if op == "Const":
                self._op_Const(node, ins)
                continue
            if op == "Placeholder":
                # An input that is not fed is fine when a later tensor is fed in its place; if anything
                # still reads it, the ONNX checker reports the dangling name.
                continue
            impl = _NUMPY.get(op)
            if impl is not None and (all(t in self.values for t in ins)
                                     or (op in _SHAPE_ONLY and self.shape(ins[0]) is not None)):
                with np.errstate(all="ignore"):
                    results = impl(node, [self._dummy(t) for t in ins])
                for k, v in enumerate(results):
                    self.values[f"{node['name']}:{k}"] = np.asarray(v)
                    self.shapes[f"{node['name']}:{k}"] = list(np.shape(v))
                continue
            handler = getattr(self, "_op_" + op, None)
            if handler is None and op in _SIMPLE:
                handler = self._simple
            if handler is None:
                raise NotImplementedError(f"TensorFlow op {node['op']} ({node['name']}) is not supported")
            handler(node, ins)
            if op not in _OWN_SHAPE:
                if impl is None:
                    raise NotImplementedError(f"no shape rule for {op}")
                with np.errstate(all="ignore"):
                    results = impl(node, [self._dummy(t) for t in ins])
                for k, v in enumerate(results):
                    self.shapes[f"{node['name']}:{k}"] = list(np.shape(v))

    def _op_Const(self, node, _):
        value = self.constants[node["name"]]
        out = node["name"] + ":0"
        self.values[out] = value
        self.shapes[out] = list(value.shape)
        self.weights.add(out)

    def _simple(self, node, ins):
        self.emit(_SIMPLE[node["op"]], [self.ref(i) for i in ins], [self.out(node)])

    def _op_AddN(self, node, ins):
        total = self.ref(ins[0])
        for k, i in enumerate(ins[1:]):
            nxt = self.out(node) if k == len(ins) - 2 else self._fresh("addn")
            self.emit("Add", [total, self.ref(i)], [nxt])
            total = nxt

    def _op_FloorDiv(self, node, ins):
        # Integer Div in ONNX truncates towards zero; the operands here are arg-max indices and a
        # positive width, never negative, so truncation and floor agree.
        if node["attr"]["T"]["type"] != "DT_INT32":
            raise NotImplementedError("FloorDiv is only supported on non-negative int32 values")
        self.emit("Div", [self.ref(i) for i in ins], [self.out(node)])

    def _op_SquaredDifference(self, node, ins):
        diff = self._fresh("diff")
        self.emit("Sub", [self.ref(ins[0]), self.ref(ins[1])], [diff])
        self.emit("Mul", [diff, diff], [self.out(node)])

    def _op_Cast(self, node, ins):
        _, onnx_type = _TF_DTYPES[node["attr"]["DstT"]["type"]]
        self.emit("Cast", [self.ref(ins[0])], [self.out(node)], to=onnx_type)

    def _op_ExpandDims(self, node, ins):
        self.emit("Unsqueeze", [self.ref(ins[0]), self.const(np.array([int(self.value(ins[1]))], np.int64))],
                  [self.out(node)])

    def _op_Squeeze(self, node, ins):
        self.emit("Squeeze", [self.ref(ins[0]), self.const(np.array(_attr_ints(node, "squeeze_dims"), np.int64))],
                  [self.out(node)])

    def _op_Unpack(self, node, ins):
        axis, num = int(node["attr"]["axis"].get("i", 0)), int(node["attr"]["num"]["i"])
        src = self.ref(ins[0])
        parts = [self._fresh("part") for _ in range(num)] if num > 1 else [src]
        if num > 1:
            self.emit("Split", [src, self.const(np.ones(num, np.int64))], parts, axis=axis)
        for k, part in enumerate(parts):
            self.emit("Squeeze", [part, self.const(np.array([axis], np.int64))], [self.out(node, k)])

    def _op_Pack(self, node, ins):
        axis = int(node["attr"]["axis"].get("i", 0))
        parts = []
        for i in ins:
            part = self._fresh("packed")
            self.emit("Unsqueeze", [self.ref(i), self.const(np.array([axis], np.int64))], [part])
            parts.append(part)
        self.emit("Concat", parts, [self.out(node)], axis=axis)

    def _op_ConcatV2(self, node, ins):
        self.emit("Concat", [self.ref(i) for i in ins[:-1]], [self.out(node)], axis=int(self.value(ins[-1])))

    def _op_Reshape(self, node, ins):
        # -1 is resolved here: every size is fixed once the input size is.
        target = np.reshape(self._dummy(ins[0]), [int(d) for d in self.value(ins[1])]).shape
        self.emit("Reshape", [self.ref(ins[0]), self.const(np.array(target, np.int64))], [self.out(node)])

    def _op_Tile(self, node, ins):
        self.emit("Tile", [self.ref(ins[0]), self.const(self.value(ins[1]).astype(np.int64))], [self.out(node)])

    def _op_Max(self, node, ins):
        axes = [int(a) for a in np.atleast_1d(self.value(ins[1]))]
        self.emit("ReduceMax", [self.ref(ins[0])], [self.out(node)], axes=axes, keepdims=int(_keep_dims(node)))

    def _op_Sum(self, node, ins):
        axes = np.atleast_1d(self.value(ins[1])).astype(np.int64)
        self.emit("ReduceSum", [self.ref(ins[0]), self.const(axes)], [self.out(node)], keepdims=int(_keep_dims(node)))

    def _op_Split(self, node, ins):
        axis, num = int(self.value(ins[0])), int(node["attr"]["num_split"]["i"])
        size = self.shape(ins[1])[axis]
        self.emit("Split", [self.ref(ins[1]), self.const(np.full(num, size // num, np.int64))],
                  [self.out(node, k) for k in range(num)], axis=axis)

    def _op_TopKV2(self, node, ins):
        if not node["attr"].get("sorted", {}).get("b", True):
            raise NotImplementedError("only sorted TopKV2 is supported")
        idx = self._fresh("topk_idx")
        # Ties: both TensorFlow and ONNX Runtime put the lower index first.
        self.emit("TopK", [self.ref(ins[0]), self.const(np.array([int(self.value(ins[1]))], np.int64))],
                  [self.out(node, 0), idx], axis=-1, largest=1, sorted=1)
        self.emit("Cast", [idx], [self.out(node, 1)], to=TensorProto.INT32)

    def _op_StridedSlice(self, node, ins):
        index = _strided_slice_index(node, self.value(ins[1]), self.value(ins[2]), self.value(ins[3]))
        starts, ends, axes, steps = [], [], [], []
        axis = 0
        for item in index:
            if item is None:
                continue
            if isinstance(item, int):
                starts.append(item)
                ends.append(item + 1 if item != -1 else _INT_MAX)
                axes.append(axis)
                steps.append(1)
            elif item != slice(None, None, 1) and item != slice(None, None, None):
                step = item.step or 1
                starts.append(item.start if item.start is not None else (0 if step > 0 else -1))
                ends.append(item.stop if item.stop is not None else (_INT_MAX if step > 0 else -_INT_MAX))
                axes.append(axis)
                steps.append(step)
            axis += 1
        src = self.ref(ins[0])
        if axes:
            sliced = self._fresh("slice")
            self.emit("Slice", [src, self.const(np.array(starts, np.int64)), self.const(np.array(ends, np.int64)),
                                self.const(np.array(axes, np.int64)), self.const(np.array(steps, np.int64))], [sliced])
            src = sliced
        shape = np.asarray(self._dummy(ins[0]))[index].shape
        self.emit("Reshape", [src, self.const(np.array(shape, np.int64))], [self.out(node)])

    def _op_ArgMax(self, node, ins):
        idx = self._fresh("argmax")
        # ONNX ArgMax returns the first maximal index, as TensorFlow does.
        self.emit("ArgMax", [self.ref(ins[0])], [idx], axis=int(self.value(ins[1])), keepdims=0)
        _, onnx_type = _TF_DTYPES[node["attr"]["output_type"]["type"]]
        self.emit("Cast", [idx], [self.out(node)], to=onnx_type)

    def _op_GatherNd(self, node, ins):
        idx = self._fresh("indices")
        self.emit("Cast", [self.ref(ins[1])], [idx], to=TensorProto.INT64)
        self.emit("GatherND", [self.ref(ins[0]), idx], [self.out(node)])

    def _op_ResizeBilinear(self, node, ins):
        if not node["attr"].get("half_pixel_centers", {}).get("b") or node["attr"].get("align_corners", {}).get("b"):
            raise NotImplementedError("only half-pixel-centre bilinear resizing is supported")
        n, h, w, c = self.shape(ins[0])
        oh, ow = (int(v) for v in self.value(ins[1]))
        nchw = self._fresh("nchw")
        resized = self._fresh("resized")
        self.emit("Transpose", [self.ref(ins[0])], [nchw], perm=_NHWC_TO_NCHW)
        self.emit("Resize", [nchw, "", "", self.const(np.array([n, c, oh, ow], np.int64))], [resized],
                  mode="linear", coordinate_transformation_mode="half_pixel")
        self.emit("Transpose", [resized], [self.out(node)], perm=_NCHW_TO_NHWC)
        self.shapes[node["name"] + ":0"] = [n, oh, ow, c]

    @staticmethod
    def _same_pads(h, w, kh, kw, sh, sw):
        # TensorFlow puts the odd pixel of SAME padding at the end (bottom/right).
        oh, ow = math.ceil(h / sh), math.ceil(w / sw)
        ph = max((oh - 1) * sh + kh - h, 0)
        pw = max((ow - 1) * sw + kw - w, 0)
        return [ph // 2, pw // 2, ph - ph // 2, pw - pw // 2], oh, ow

    def _op_MaxPool(self, node, ins):
        if _attr_str(node, "data_format") != "NHWC":
            raise NotImplementedError("only NHWC max pooling is supported")
        n, h, w, c = self.shape(ins[0])
        _, kh, kw, _ = _attr_ints(node, "ksize")
        _, sh, sw, _ = _attr_ints(node, "strides")
        if _attr_str(node, "padding") == "SAME":
            pads, oh, ow = self._same_pads(h, w, kh, kw, sh, sw)
        elif _attr_str(node, "padding") == "VALID":
            pads, oh, ow = [0, 0, 0, 0], (h - kh) // sh + 1, (w - kw) // sw + 1
        else:
            raise NotImplementedError("unsupported padding " + _attr_str(node, "padding"))
        nchw, pooled = self._fresh("nchw"), self._fresh("pooled")
        self.emit("Transpose", [self.ref(ins[0])], [nchw], perm=_NHWC_TO_NCHW)
        # ONNX MaxPool never picks a padding value, as TensorFlow's SAME pooling does not.
        self.emit("MaxPool", [nchw], [pooled], kernel_shape=[kh, kw], strides=[sh, sw], pads=pads)
        self.emit("Transpose", [pooled], [self.out(node)], perm=_NCHW_TO_NHWC)
        self.shapes[node["name"] + ":0"] = [n, oh, ow, c]

    def _conv(self, node, ins, depthwise):
        if _attr_str(node, "data_format") != "NHWC" or any(d != 1 for d in _attr_ints(node, "dilations")):
            raise NotImplementedError("only NHWC convolutions without dilation are supported")
        n, h, w, c = self.shape(ins[0])
        kernel = self.value(ins[1])
        kh, kw = kernel.shape[:2]
        _, sh, sw, _ = _attr_ints(node, "strides")
        if depthwise:
            mult = kernel.shape[3]
            group, cout = c, c * mult
            weights = lambda: kernel.reshape(kh, kw, c * mult).transpose(2, 0, 1)[:, None, :, :].astype(np.float32)  # noqa: E731
        else:
            group, cout = 1, kernel.shape[3]
            weights = lambda: kernel.transpose(3, 2, 0, 1).astype(np.float32)  # noqa: E731
        pads = [0, 0, 0, 0]
        oh, ow = (h - kh) // sh + 1, (w - kw) // sw + 1
        if _attr_str(node, "padding") == "SAME":
            # Explicit pads make the intent and the shapes unambiguous.
            pads, oh, ow = self._same_pads(h, w, kh, kw, sh, sw)
        elif _attr_str(node, "padding") != "VALID":
            raise NotImplementedError("unsupported padding " + _attr_str(node, "padding"))
        fused = _attr_strs(node, "fused_ops") if "fused_ops" in node["attr"] else []
        conv_in = [self._fresh("nchw"), self.shared_const(_tensor_name(ins[1]) + "/oihw", weights)]
        if fused[:1] == ["BiasAdd"]:
            conv_in.append(self.shared_const(_tensor_name(ins[2]) + "/bias",
                                             lambda: self.value(ins[2]).astype(np.float32)))
            fused = fused[1:]
        elif fused:
            raise NotImplementedError(f"unsupported fused ops {fused}")
        self.emit("Transpose", [self.ref(ins[0])], [conv_in[0]], perm=_NHWC_TO_NCHW)
        result = self._fresh("conv")
        self.emit("Conv", conv_in, [result], group=group, kernel_shape=[kh, kw], pads=pads, strides=[sh, sw])
        if fused == ["Relu6"]:
            clipped = self._fresh("relu6")
            self.emit("Clip", [result, self.const(np.float32(0)), self.const(np.float32(6))], [clipped])
            result = clipped
        elif fused == ["Relu"]:
            rect = self._fresh("relu")
            self.emit("Relu", [result], [rect])
            result = rect
        elif fused:
            raise NotImplementedError(f"unsupported activation {fused}")
        self.emit("Transpose", [result], [self.out(node)], perm=_NCHW_TO_NHWC)
        self.shapes[node["name"] + ":0"] = [n, oh, ow, cout]

    def _op_FusedConv2D(self, node, ins):
        self._conv(node, ins, depthwise=False)

    def _op_FusedDepthwiseConv2dNative(self, node, ins):
        self._conv(node, ins, depthwise=True)

    def _op_DepthwiseConv2dNative(self, node, ins):
        self._conv(node, ins, depthwise=True)
