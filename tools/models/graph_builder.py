"""Writes ONNX nodes and constants into a graph under construction.

A builder names what it adds after its prefix: each node and each constant gets prefix + hint + a
running number, so two builders with different prefixes never clash, and the same calls in the same
order always give the same names (the model files are rebuilt byte for byte). Builders that write
into one graph share its initializer dict.
"""

import numpy as np
from onnx import helper, numpy_helper


class GraphBuilder:
    """Nodes (onnx_nodes) and constants (into `initializers`) of one part of a graph."""

    def __init__(self, prefix, initializers=None):
        self.prefix = prefix
        self.onnx_nodes = []
        self.initializers = {} if initializers is None else initializers
        self._counter = 0

    def _fresh(self, hint):
        self._counter += 1
        return f"{self.prefix}{hint}/_{self._counter}"

    def const(self, array, hint="const"):
        """A new constant holding `array`; returns its name."""
        name = self._fresh(hint)
        self.initializers[name] = numpy_helper.from_array(np.asarray(array), name)
        return name

    def emit(self, op, inputs, outputs, **attrs):
        """Appends one node of operation `op`."""
        self.onnx_nodes.append(helper.make_node(op, inputs, outputs, name=self._fresh(op), **attrs))
