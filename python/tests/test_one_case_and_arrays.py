"""Model.score_one and Model.score_arrays against Model.score, and the
frame score() returns against the one pandas' public constructor makes."""

import math
import pickle
import warnings

import numpy as np
import pandas as pd
import pytest

import rulesetmodel
from conftest import EXAMPLES, ROOT, assert_same_scores, package_outcomes, same_outcomes

FIRST_HIT = ROOT / "examples" / "01-first-hit" / "model.pmml"


def generated_cases(rows, seed=5):
    rng = np.random.default_rng(seed)
    return pd.DataFrame({
        "income": np.where(rng.random(rows) < 0.1, np.nan, rng.uniform(0, 100000, rows)),
        "age": rng.integers(16, 80, rows),
        "employment": rng.choice(np.array(["employed", "self-employed", "unemployed", None],
                                          dtype=object), rows),
    })


@pytest.mark.parametrize("example", EXAMPLES)
@pytest.mark.parametrize("reading", ["inferred", "text"])
def test_score_one_gives_each_row_of_score(example, reading):
    folder = ROOT / "examples" / example
    model = rulesetmodel.load(folder / "model.pmml")
    if reading == "inferred":
        cases = pd.read_csv(folder / "cases.csv")
    else:
        cases = pd.read_csv(folder / "cases.csv", dtype=str, keep_default_na=False)
    expected = package_outcomes(model.score(cases))
    # Python scalars (float with NaN, int, str) and NumPy ones, as a row gives them.
    one = [model.score_one(row) for row in cases.to_dict("records")]
    numpy_scalars = [model.score_one(dict(row)) for _, row in cases.iterrows()]
    assert same_outcomes(one, expected)
    assert same_outcomes(numpy_scalars, expected)


def test_score_one_reads_values_and_keys_as_score_does():
    model = rulesetmodel.load(FIRST_HIT)
    # (case, rule_ids): absent, None, NaN, pd.NA and "" are missing; numbers
    # may come as text; a one-level tuple key names its element.
    for case, fired in [
        ({"income": 62000.0, "age": 40, "employment": "employed"}, ["R2"]),
        ({"income": "62000", "age": "40", "employment": "employed"}, ["R2"]),
        ({"age": 20}, ["R3"]),
        ({"income": None, "age": 40}, ["R4"]),
        ({"income": float("nan"), "age": pd.NA}, ["R4"]),
        ({"income": "", "age": 20}, ["R3"]),
        ({("income",): 30000, ("age",): 20, ("employment",): "unemployed"}, ["R1"]),
    ]:
        frame = model.score({key: [value] for key, value in case.items()})
        prediction, confidence, rule_ids = model.score_one(case)
        assert rule_ids == fired == frame["rule_ids"][0], case
        assert prediction == frame["prediction"][0]
        assert confidence == frame["confidence"][0] or (math.isnan(confidence) and
                                                        math.isnan(frame["confidence"][0]))

    with pytest.raises(ValueError, match=r'^column "age": "abc" in numeric field "age" is not a '
                                         r'number \(invalid_as_missing=True'):
        model.score_one({"age": "abc", "income": 1.0})
    assert (model.score_one({"age": "abc", "income": 1.0}, invalid_as_missing=True)
            == model.score_one({"income": 1.0}))
    with pytest.raises(ValueError, match="^column \"age\": \"inf\""):
        model.score_one({"age": float("inf")})
    with pytest.raises(ValueError, match="both named \"age\""):
        model.score_one({"age": 1, ("age",): 2})
    with pytest.raises(TypeError):
        model.score_one([("age", 20)])
    with pytest.warns(UserWarning, match="no column of the header names a field"):
        model.score_one({" age": 20})
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        model.score_one({"age": 20, "other": 1})


@pytest.mark.parametrize("threads", [1, 3])
def test_score_arrays_hold_what_score_gives(threads):
    model = rulesetmodel.load(FIRST_HIT)
    # Three tasks of rows: the offsets run on across them.
    cases = generated_cases(20000)
    expected = model.score(cases)
    arrays = model.score_arrays(cases, threads=threads)
    assert arrays.prediction.dtype == np.int32 and arrays.rules.dtype == np.int32
    assert arrays.rule_offsets.dtype == np.int64 and len(arrays.rule_offsets) == len(cases) + 1
    categories = model.categories + [None]  # position -1: no prediction
    rule_ids = model.rule_ids
    offsets = arrays.rule_offsets
    got = [(categories[p], c, [rule_ids[r] for r in arrays.rules[offsets[i]:offsets[i + 1]]])
           for i, (p, c) in enumerate(zip(arrays.prediction, arrays.confidence))]
    assert same_outcomes(got, package_outcomes(expected))
    assert offsets[-1] == len(arrays.rules) == sum(len(ids) for ids in expected["rule_ids"])

    empty = model.score_arrays(cases.head(0))
    assert len(empty.prediction) == 0 and list(empty.rule_offsets) == [0]
    with pytest.raises(ValueError, match="^row 7, column \"age\""):
        model.score_arrays({"age": np.array([1] * 7 + ["x"], dtype=object)})


def test_result_frame_is_the_public_constructors_and_behaves_as_one():
    model = rulesetmodel.load(FIRST_HIT)
    cases = generated_cases(300).set_index(pd.Index(np.arange(300) * 3 + 1, name="case"))
    result = model.score(cases)
    outcomes = package_outcomes(result)
    rule_ids = np.empty(len(outcomes), dtype=object)
    rule_ids[:] = [list(ids) for _, _, ids in outcomes]
    public = pd.DataFrame({
        "prediction": pd.Series([p for p, _, _ in outcomes], dtype=object, index=cases.index),
        "confidence": np.array([c for _, c, _ in outcomes]),
        "rule_ids": rule_ids}, index=cases.index)
    pd.testing.assert_frame_equal(result, public)
    pd.testing.assert_frame_equal(cases.join(result), cases.join(public))
    pd.testing.assert_frame_equal(pd.concat([result, result.iloc[::7]]),
                                  pd.concat([public, public.iloc[::7]]))
    changed = result.copy()
    changed["confidence"] = changed["confidence"] * 2
    changed["extra"] = 1
    assert changed["confidence"].sum() == pytest.approx(2 * public["confidence"].sum())
    assert result["confidence"].sum() == pytest.approx(public["confidence"].sum())


def test_unpickled_columns_are_read_as_the_originals():
    # An unpickled array has a dtype object of its own, equal to float64's
    # but not the same object.
    model = rulesetmodel.load(FIRST_HIT)
    cases = generated_cases(1000)
    expected = model.score(cases)
    again = pickle.loads(pickle.dumps(cases))
    assert_same_scores(model.score(again), expected)
    columns = pickle.loads(pickle.dumps({name: cases[name].to_numpy() for name in cases}))
    assert_same_scores(model.score(columns), expected)


def test_pmml_standard_invalid_results_in_score_one_and_score_arrays():
    model = rulesetmodel.load(FIRST_HIT, pmml_standard=True)
    cases = pd.DataFrame({"income": [62000.0, 1.0, np.nan], "age": ["40", "abc", "20"],
                          "employment": ["employed", "unemployed", None]})
    with pytest.warns(UserWarning, match="1 case has an invalid value"):
        expected = model.score(cases)
    assert list(expected["invalid"]) == [None, "age", None]
    one = [model.score_one(row) for row in cases.to_dict("records")]
    assert [invalid for _, _, _, invalid in one] == [None, "age", None]
    assert same_outcomes([o[:3] for o in one], package_outcomes(expected))

    arrays = model.score_arrays(cases)
    names = [field.name for field in model.fields]
    assert [names[i] if i >= 0 else None for i in arrays.invalid] == [None, "age", None]
    assert rulesetmodel.load(FIRST_HIT).score_arrays(cases.head(1)).invalid is None


NO_DEFAULT_SCORE = """<PMML version="4.4" xmlns="http://www.dmg.org/PMML-4_4"><Header/>
<DataDictionary><DataField name="x" optype="continuous" dataType="double"/>
<DataField name="t" optype="categorical" dataType="string"><Value value="a"/><Value value="b"/></DataField>
</DataDictionary>
<RuleSetModel functionName="classification">
<MiningSchema><MiningField name="x"/><MiningField name="t" usageType="predicted"/></MiningSchema>
<RuleSet defaultConfidence="0.5"><RuleSelectionMethod criterion="firstHit"/>
<SimpleRule id="R" score="b" confidence="0.9"><SimplePredicate field="x" operator="greaterThan" value="1"/></SimpleRule>
</RuleSet></RuleSetModel></PMML>"""


def test_pmml_standard_predicts_nothing_when_no_rule_fires_and_no_default_score():
    # x = 0 fires no rule: the plug-in predicts its first category with the
    # default confidence; the standard has no default score to give.
    cases = pd.DataFrame({"x": [2.0, 0.0]})
    plain = rulesetmodel.loads(NO_DEFAULT_SCORE).score(cases)
    assert list(plain["prediction"]) == ["b", "a"]
    assert list(plain["confidence"]) == [0.9, 0.5]
    model = rulesetmodel.loads(NO_DEFAULT_SCORE, pmml_standard=True)
    result = model.score(cases)
    assert list(result["prediction"]) == ["b", None]
    assert result["confidence"][0] == 0.9 and math.isnan(result["confidence"][1])
    one = model.score_one({"x": 0.0})
    assert one[0] is None and math.isnan(one[1]) and list(one[2]) == []
    arrays = model.score_arrays(cases)
    assert list(arrays.prediction) == [1, -1]
