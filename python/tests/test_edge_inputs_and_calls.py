"""Inputs and calls at the package's edges: document text already decoded,
columns that name no field, dates in numeric fields, text that is not
UTF-8, argument errors, Ctrl-C during a long score and translation beside
other threads."""

import os
import pickle
import signal
import threading
import time
import warnings

import numpy as np
import pandas as pd
import pytest

import rulesetmodel
from conftest import ROOT

FIRST_HIT = ROOT / "examples" / "01-first-hit" / "model.pmml"


def test_argument_errors_are_the_packages_own():
    model = rulesetmodel.load(FIRST_HIT)
    cases = {"age": [30.0]}
    for threads, error in [(10**10, ValueError), (129, ValueError), (0, ValueError),
                           (-1, ValueError), ("2", TypeError), (2.0, TypeError),
                           (True, TypeError)]:
        with pytest.raises(error, match="threads") as caught:
            model.score(cases, threads=threads)
        assert "incompatible" not in str(caught.value)
    # The cap itself is allowed; no more workers start than there are tasks.
    assert list(model.score(cases, threads=128)["rule_ids"]) == [["R4"]]
    assert list(model.score(cases, threads=np.int64(3))["rule_ids"]) == [["R4"]]
    for text in (None, 42, ["<PMML/>"]):
        with pytest.raises(TypeError, match=r"^loads\(\) takes a str or a bytes-like object"):
            rulesetmodel.loads(text)
    data = FIRST_HIT.read_bytes()
    for text in (memoryview(data), bytearray(data)):
        assert rulesetmodel.loads(text).rule_ids == model.rule_ids