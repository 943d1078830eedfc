"""Shared helpers: the repository's examples and the command-line host
ruleset-score of the same build, whose output is the reference."""

import csv
import io
import os
import pathlib
import subprocess

import pytest

import rulesetmodel

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = sorted(p.name for p in (ROOT / "examples").iterdir() if (p / "model.pmml").exists())


def build_dir():
    if "RULESET_BUILD_DIR" in os.environ:
        return pathlib.Path(os.environ["RULESET_BUILD_DIR"])
    # build/python/rulesetmodel/__init__.py
    return pathlib.Path(rulesetmodel.__file__).resolve().parents[2]


def host_outcomes(text):
    """(prediction, confidence, rule_ids) per row of ruleset-score's CSV
    output, in the package's terms: None for no prediction, NaN for a
    confidence of -1, a list of rule identifiers."""
    rows = list(csv.reader(io.StringIO(text)))
    header = rows[0]
    p, c, r = (header.index(name) for name in ("prediction", "confidence", "rule_ids"))
    outcomes = []
    for row in rows[1:]:
        confidence = float(row[c])
        outcomes.append((row[p] or None, float("nan") if confidence == -1 else confidence,
                         row[r].split(";") if row[r] else []))
    return outcomes


def package_outcomes(frame):
    return list(zip(frame["prediction"], frame["confidence"], frame["rule_ids"]))


def same_outcomes(a, b):
    """Exact equality, NaN equal to NaN."""
    def key(outcome):
        prediction, confidence, rules = outcome
        return (prediction, "nan" if confidence != confidence else confidence, list(rules))
    return [key(o) for o in a] == [key(o) for o in b]


@pytest.fixture
def run_host(tmp_path):
    """Runs ruleset-score on a model file and CSV text; returns the
    completed process."""
    program = build_dir() / "ruleset-score"
    if not program.exists():
        pytest.skip("ruleset-score is not built beside the package")

    def run(model_path, csv_text=None, *args):
        command = [str(program), *args, str(model_path)]
        if csv_text is not None:
            cases = tmp_path / "cases.csv"
            cases.write_text(csv_text)
            command.append(str(cases))
        return subprocess.run(command, capture_output=True, text=True)

    return run


def assert_same_scores(result, expected):
    """Model.score results equal in index, columns, dtypes and every value
    (NaN equal to NaN). pandas' assert_frame_equal compares the rule lists
    one Python call at a time, seconds for a million rows."""
    assert result.index.equals(expected.index)
    assert list(result.columns) == list(expected.columns)
    assert result.dtypes.equals(expected.dtypes)
    assert result["prediction"].equals(expected["prediction"])
    assert result["confidence"].equals(expected["confidence"])
    assert result["rule_ids"].tolist() == expected["rule_ids"].tolist()
