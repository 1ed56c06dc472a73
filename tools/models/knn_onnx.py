"""Writes a fitted k-nearest-neighbour classifier as an ONNX graph.

Input "float_input" [1, n]; outputs "label" (int64 [1], the class index) and "probabilities" (float
[1, 12], the share of the k neighbours in each class of the shared table). The graph computes squared
Euclidean distances to every training row, takes the k smallest (TopK), counts the neighbours' classes
(OneHot + sum) and picks the first class with the most votes, which is how scikit-learn's
KNeighborsClassifier with uniform weights decides as well.
"""

import numpy as np
from onnx import TensorProto, checker, helper, numpy_helper

import features


def export(knn, name):
    train = np.asarray(knn._fit_X, np.float32)
    # scikit-learn stores class positions; the graph votes over the whole 12-entry table.
    labels = np.asarray(knn.classes_[knn._y], np.int64)
    n, k, classes = train.shape[1], int(knn.n_neighbors), len(features.CLASS_LABELS)
    if knn.weights != "uniform" or knn.effective_metric_ != "euclidean":
        raise ValueError("only uniform weights and Euclidean distance are exported")

    init = [
        numpy_helper.from_array(train, "train_rows"),
        numpy_helper.from_array(labels, "train_labels"),
        numpy_helper.from_array(np.array([k], np.int64), "k"),
        numpy_helper.from_array(np.array([0], np.int64), "axis0"),
        numpy_helper.from_array(np.array(classes, np.int64), "depth"),
        numpy_helper.from_array(np.array([0.0, 1.0], np.float32), "onehot_values"),
        numpy_helper.from_array(np.float32(k), "k_float"),
        numpy_helper.from_array(np.array([1], np.int64), "axis1"),
    ]
    nodes = [
        helper.make_node("Sub", ["float_input", "train_rows"], ["diff"]),            # [M, n]
        helper.make_node("Mul", ["diff", "diff"], ["squared"]),
        helper.make_node("ReduceSum", ["squared", "axis1"], ["distance"], keepdims=0),  # [M]
        helper.make_node("TopK", ["distance", "k"], ["nearest_distance", "nearest"], axis=0, largest=0, sorted=1),
        helper.make_node("Gather", ["train_labels", "nearest"], ["votes"], axis=0),    # [k]
        helper.make_node("OneHot", ["votes", "depth", "onehot_values"], ["ballots"], axis=-1),  # [k, 12]
        helper.make_node("ReduceSum", ["ballots", "axis0"], ["counts"], keepdims=1),  # [1, 12]
        helper.make_node("Div", ["counts", "k_float"], ["probabilities"]),
        helper.make_node("ArgMax", ["probabilities"], ["label"], axis=1, keepdims=0),  # [1]
    ]
    graph = helper.make_graph(
        nodes, name,
        [helper.make_tensor_value_info("float_input", TensorProto.FLOAT, [1, n])],
        [helper.make_tensor_value_info("label", TensorProto.INT64, [1]),
         helper.make_tensor_value_info("probabilities", TensorProto.FLOAT, [1, classes])],
        init)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)], producer_name="ostrel-vantyk",
                              doc_string=f"{k}-nearest-neighbour posture classifier over {n} keypoint features")
    model.ir_version = 7
    checker.check_model(model)
    return model
