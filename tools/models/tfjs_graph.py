"""Reads a TensorFlow.js graph model (model.json + weight shards) and converts it into ONNX nodes.

Only the operations that MoveNet Lightning uses are supported; anything else stops the conversion with
a clear error instead of producing a graph that computes something different.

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
from onnx import TensorProto, helper, numpy_helper

_TF_DTYPES = {
    "DT_FLOAT": (np.float32, TensorProto.FLOAT),
    "DT_INT32": (np.int32, TensorProto.INT32),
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


class Converter:
    """Turns graph nodes into ONNX nodes. Tensor names in the ONNX graph are 'prefix' + TF tensor name."""

    def __init__(self, nodes, constants, prefix="tf/"):
        self.nodes = nodes
        self.constants = constants
        self.prefix = prefix
        self.onnx_nodes = []
        self.initializers = {}
        self.values = {}   # TF tensor name -> numpy value when it is a constant
        self.shapes = {}   # TF tensor name -> static shape where known
        self._counter = 0

    # -- helpers -------------------------------------------------------------------------------
    def name(self, tf_tensor):
        return self.prefix + tf_tensor

    def _fresh(self, hint):
        self._counter += 1
        return f"{self.prefix}{hint}/_{self._counter}"

    def const(self, array, hint="const"):
        name = self._fresh(hint)
        self.initializers[name] = numpy_helper.from_array(np.asarray(array), name)
        return name

    def emit(self, op, inputs, outputs, **attrs):
        self.onnx_nodes.append(helper.make_node(op, inputs, outputs, name=self._fresh(op), **attrs))

    def value(self, ref):
        return self.values[_tensor_name(ref)]

    def shape(self, ref):
        return self.shapes.get(_tensor_name(ref))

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
            op = node["op"]
            handler = getattr(self, "_op_" + op.lstrip("_"), None)
            if handler is None:
                raise NotImplementedError(f"TensorFlow op {op} ({node['name']}) is not supported")
            handler(node, [i for i in node.get("input", []) if not i.startswith("^")])

    def _op_Const(self, node, _):
        value = self.constants[node["name"]]
        out = node["name"] + ":0"
        self.values[out] = value
        self.shapes[out] = list(value.shape)
        self.initializers[self.name(out)] = numpy_helper.from_array(value, self.name(out))

    def _op_Placeholder(self, node, _):
        # An input that is not fed is fine when a later tensor is fed in its place; if anything still
        # reads it, the ONNX checker reports the dangling name.
        pass

    def _unary(self, onnx_op):
        def handler(node, ins):
            self.emit(onnx_op, [self.name(_tensor_name(ins[0]))], [self.name(node["name"] + ":0")])
            self.shapes[node["name"] + ":0"] = self.shape(ins[0])
        return handler

    def _binary(self, onnx_op):
        def handler(node, ins):
            a, b = (_tensor_name(i) for i in ins)
            self.emit(onnx_op, [self.name(a), self.name(b)], [self.name(node["name"] + ":0")])
            sa, sb = self.shapes.get(a), self.shapes.get(b)
            if sa is not None and sb is not None:
                self.shapes[node["name"] + ":0"] = list(np.broadcast_shapes(tuple(sa), tuple(sb)))
        return handler

    def __getattr__(self, key):
        simple = {"_op_Identity": ("Identity", 1), "_op_Sigmoid": ("Sigmoid", 1), "_op_Sqrt": ("Sqrt", 1),
                  "_op_AddV2": ("Add", 2), "_op_Sub": ("Sub", 2), "_op_Mul": ("Mul", 2),
                  "_op_RealDiv": ("Div", 2)}
        if key in simple:
            op, arity = simple[key]
            return self._unary(op) if arity == 1 else self._binary(op)
        raise AttributeError(key)

    def _op_FloorDiv(self, node, ins):
        # Integer Div in ONNX truncates towards zero; the operands here are arg-max indices and a
        # positive width, never negative, so truncation and floor agree.
        if node["attr"]["T"]["type"] != "DT_INT32":
            raise NotImplementedError("FloorDiv is only supported on non-negative int32 values")
        self._binary("Div")(node, ins)

    def _op_SquaredDifference(self, node, ins):
        a, b = (_tensor_name(i) for i in ins)
        diff = self._fresh("diff")
        self.emit("Sub", [self.name(a), self.name(b)], [diff])
        self.emit("Mul", [diff, diff], [self.name(node["name"] + ":0")])

    def _op_Cast(self, node, ins):
        np_type, onnx_type = _TF_DTYPES[node["attr"]["DstT"]["type"]]
        self.emit("Cast", [self.name(_tensor_name(ins[0]))], [self.name(node["name"] + ":0")], to=onnx_type)
        self.shapes[node["name"] + ":0"] = self.shape(ins[0])

    def _op_ExpandDims(self, node, ins):
        axis = int(self.value(ins[1]))
        shape = self.shape(ins[0])
        self.emit("Unsqueeze", [self.name(_tensor_name(ins[0])), self.const(np.array([axis], np.int64))],
                  [self.name(node["name"] + ":0")])
        if shape is not None:
            shape = list(shape)
            shape.insert(axis if axis >= 0 else len(shape) + 1 + axis, 1)
            self.shapes[node["name"] + ":0"] = shape

    def _op_Squeeze(self, node, ins):
        axes = _attr_ints(node, "squeeze_dims")
        shape = self.shape(ins[0])
        self.emit("Squeeze", [self.name(_tensor_name(ins[0])), self.const(np.array(axes, np.int64))],
                  [self.name(node["name"] + ":0")])
        if shape is not None:
            axes = [a % len(shape) for a in axes]
            self.shapes[node["name"] + ":0"] = [d for i, d in enumerate(shape) if i not in axes]

    def _op_Unpack(self, node, ins):
        axis, num = int(node["attr"]["axis"]["i"]), int(node["attr"]["num"]["i"])
        src = self.name(_tensor_name(ins[0]))
        shape = self.shape(ins[0])
        parts = [self._fresh("part") for _ in range(num)] if num > 1 else [src]
        if num > 1:
            self.emit("Split", [src, self.const(np.ones(num, np.int64))], parts, axis=axis)
        for k, part in enumerate(parts):
            out = f"{node['name']}:{k}"
            self.emit("Squeeze", [part, self.const(np.array([axis], np.int64))], [self.name(out)])
            if shape is not None:
                self.shapes[out] = [d for i, d in enumerate(shape) if i != axis % len(shape)]

    def _op_Pack(self, node, ins):
        axis = int(node["attr"]["axis"]["i"])
        parts = []
        for i in ins:
            part = self._fresh("packed")
            self.emit("Unsqueeze", [self.name(_tensor_name(i)), self.const(np.array([axis], np.int64))], [part])
            parts.append(part)
        self.emit("Concat", parts, [self.name(node["name"] + ":0")], axis=axis)

    def _op_ConcatV2(self, node, ins):
        axis = int(self.value(ins[-1]))
        self.emit("Concat", [self.name(_tensor_name(i)) for i in ins[:-1]], [self.name(node["name"] + ":0")],
                  axis=axis)

    def _op_Reshape(self, node, ins):
        target = self.value(ins[1]).astype(np.int64)
        self.emit("Reshape", [self.name(_tensor_name(ins[0])), self.const(target)], [self.name(node["name"] + ":0")])
        if -1 not in target:
            self.shapes[node["name"] + ":0"] = [int(d) for d in target]

    def _op_ArgMax(self, node, ins):
        axis = int(self.value(ins[1]))
        idx = self._fresh("argmax")
        # ONNX ArgMax returns the first maximal index, as TensorFlow does.
        self.emit("ArgMax", [self.name(_tensor_name(ins[0]))], [idx], axis=axis, keepdims=0)
        np_type, onnx_type = _TF_DTYPES[node["attr"]["output_type"]["type"]]
        self.emit("Cast", [idx], [self.name(node["name"] + ":0")], to=onnx_type)

    def _op_GatherNd(self, node, ins):
        idx = self._fresh("indices")
        self.emit("Cast", [self.name(_tensor_name(ins[1]))], [idx], to=TensorProto.INT64)
        self.emit("GatherND", [self.name(_tensor_name(ins[0])), idx], [self.name(node["name"] + ":0")])

    def _op_ResizeBilinear(self, node, ins):
        if not node["attr"].get("half_pixel_centers", {}).get("b") or node["attr"].get("align_corners", {}).get("b"):
            raise NotImplementedError("only half-pixel-centre bilinear resizing is supported")
        n, h, w, c = self.shape(ins[0])
        oh, ow = (int(v) for v in self.value(ins[1]))
        nchw = self._fresh("nchw")
        resized = self._fresh("resized")
        self.emit("Transpose", [self.name(_tensor_name(ins[0]))], [nchw], perm=_NHWC_TO_NCHW)
        self.emit("Resize", [nchw, "", "", self.const(np.array([n, c, oh, ow], np.int64))], [resized],
                  mode="linear", coordinate_transformation_mode="half_pixel")
        self.emit("Transpose", [resized], [self.name(node["name"] + ":0")], perm=_NCHW_TO_NHWC)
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
            weights = kernel.reshape(kh, kw, c * mult).transpose(2, 0, 1)[:, None, :, :]
            group, cout = c, c * mult
        else:
            weights = kernel.transpose(3, 2, 0, 1)
            group, cout = 1, kernel.shape[3]
        pads = [0, 0, 0, 0]
        oh, ow = (h - kh) // sh + 1, (w - kw) // sw + 1
        if _attr_str(node, "padding") == "SAME":
            # TensorFlow puts the odd pixel of SAME padding at the end (bottom/right), which ONNX's
            # SAME_UPPER also does, but explicit pads make the intent and the shapes unambiguous.
            oh, ow = math.ceil(h / sh), math.ceil(w / sw)
            ph = max((oh - 1) * sh + kh - h, 0)
            pw = max((ow - 1) * sw + kw - w, 0)
            pads = [ph // 2, pw // 2, ph - ph // 2, pw - pw // 2]
        elif _attr_str(node, "padding") != "VALID":
            raise NotImplementedError("unsupported padding " + _attr_str(node, "padding"))
        fused = _attr_strs(node, "fused_ops") if "fused_ops" in node["attr"] else []
        conv_in = [self._fresh("nchw"), self.const(np.ascontiguousarray(weights, np.float32), "weights")]
        if fused[:1] == ["BiasAdd"]:
            conv_in.append(self.const(self.value(ins[2]).astype(np.float32), "bias"))
            fused = fused[1:]
        elif fused:
            raise NotImplementedError(f"unsupported fused ops {fused}")
        self.emit("Transpose", [self.name(_tensor_name(ins[0]))], [conv_in[0]], perm=_NHWC_TO_NCHW)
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
        self.emit("Transpose", [result], [self.name(node["name"] + ":0")], perm=_NCHW_TO_NHWC)
        self.shapes[node["name"] + ":0"] = [n, oh, ow, cout]

    def _op_FusedConv2D(self, node, ins):
        self._conv(node, ins, depthwise=False)

    def _op_FusedDepthwiseConv2dNative(self, node, ins):
        self._conv(node, ins, depthwise=True)

    def _op_DepthwiseConv2dNative(self, node, ins):
        self._conv(node, ins, depthwise=True)
