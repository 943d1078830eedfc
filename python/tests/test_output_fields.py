import json

import numpy as np
import pandas as pd
import pytest

import rulesetmodel


# Target t with categories a (display "Alpha" from Targets) and b; rules on
# x: R1 x > 0 -> a (weight 0.25, confidence 0.6), R2 x > 1 -> b (0.5, 0.7),
# R3 x > 2 -> a (0.375, 0.8); default b with confidence 0.1.
def document(criterion, fields):
    return """<?xml version="1.0"?>
<PMML version="4.4" xmlns="http://www.dmg.org/PMML-4_4"><Header/>
<DataDictionary>
<DataField name="x" optype="continuous" dataType="double"/>
<DataField name="t" optype="categorical" dataType="string"><Value value="a"/><Value value="b"/></DataField>
</DataDictionary>
<RuleSetModel functionName="classification">
<MiningSchema><MiningField name="x"/><MiningField name="t" usageType="predicted"/></MiningSchema>
<Output>%s</Output>
<Targets><Target field="t"><TargetValue value="a" displayValue="Alpha"/></Target></Targets>
<RuleSet defaultScore="b" defaultConfidence="0.1"><RuleSelectionMethod criterion="%s"/>
<SimpleRule id="R1" score="a" weight="0.25" confidence="0.6"><SimplePredicate field="x" operator="greaterThan" value="0"/></SimpleRule>
<SimpleRule id="R2" score="b" weight="0.5" confidence="0.7"><SimplePredicate field="x" operator="greaterThan" value="1"/></SimpleRule>
<SimpleRule id="R3" score="a" weight="0.375" confidence="0.8"><SimplePredicate field="x" operator="greaterThan" value="2"/></SimpleRule>
</RuleSet></RuleSetModel></PMML>
""" % (fields, criterion)


FIELDS = """<OutputField name="p" feature="predictedValue"/>
<OutputField name="shown" feature="predictedDisplayValue"/>
<OutputField name="rule" feature="entityId"/>
<OutputField name="conf" feature="confidence"/>
<OutputField name="why" feature="warning"/>"""
CATEGORY_FIELDS = '<OutputField name="conf_a" feature="confidence" value="a"/>'

CASES = pd.DataFrame({"x": [0.5, 1.5, 3.0, -1.0, np.nan]})


# The deciding rule of x = 0.5, 1.5, 3, -1, missing: the first fired, the
# heaviest fired, the heaviest fired of the category of the greatest sum.
@pytest.mark.parametrize("criterion, rules, conf_a", [
    ("firstHit", ["R1", "R1", "R1", None, None], None),
    ("weightedMax", ["R1", "R2", "R2", None, None], [0.6, 0.6, 0.8, 0.0, 0.0]),
    ("weightedSum", ["R1", "R2", "R3", None, None], [0.25, 0.125, 0.625 / 3, 0.0, 0.0]),
])
def test_output_fields_follow_each_selection_method_and_agree_with_the_host(
        criterion, rules, conf_a, run_host, tmp_path):
    fields = FIELDS + (CATEGORY_FIELDS if conf_a is not None else "")
    text = document(criterion, fields)
    model = rulesetmodel.loads(text)
    names = ["p", "shown", "rule", "conf", "why"] + (["conf_a"] if conf_a is not None else [])
    assert model.output_fields == names
    scores = model.score(CASES, output_fields=True)
    assert list(scores.columns) == ["prediction", "confidence", "rule_ids"] + names
    assert scores["rule"].tolist() == rules
    assert scores["p"].tolist() == scores["prediction"].tolist()
    assert scores["shown"].tolist() == ["Alpha" if p == "a" else p for p in scores["p"]]
    assert scores["conf"].tolist() == scores["confidence"].tolist()
    assert scores["why"].tolist() == [None] * 3 + ["no rule fired: the default score"] * 2
    if conf_a is not None:
        assert scores["conf_a"].tolist() == pytest.approx(conf_a)
    assert [str(scores[name].dtype) for name in names] == [
        "float64" if name.startswith("conf") else "object" for name in names]

    # ruleset-score gives the same values, key for key.
    path = tmp_path / "model.pmml"
    path.write_text(text)
    host = run_host(path, "x\n0.5\n1.5\n3\n-1\n\n", "--output-fields", "--format", "jsonl")
    assert host.returncode == 0, host.stderr
    lines = [json.loads(line) for line in host.stdout.splitlines()]
    for name in names:
        assert [line[name] for line in lines] == scores[name].tolist(), name

    # Without the option the result is the three columns alone.
    assert list(model.score(CASES).columns) == ["prediction", "confidence", "rule_ids"]


@pytest.mark.parametrize("field, message", [
    ('<OutputField name="pr" feature="probability" value="a"/>',
     'output field "pr": feature "probability" is not defined for a rule-set model'),
    ('<OutputField name="tv" feature="transformedValue"><Apply function="nope"/></OutputField>',
     'output field "tv": error 100022: function "nope" is not known'),
])
def test_a_field_that_cannot_be_given_is_refused_by_name_only_when_asked(field, message):
    model = rulesetmodel.loads(document("weightedSum", FIELDS + field))
    with pytest.raises(rulesetmodel.ModelError) as raised:
        model.score(CASES, output_fields=True)
    assert message in str(raised.value)
    assert model.score(CASES)["prediction"].tolist() == ["a", "b", "a", "b", "b"]


def test_dask_passes_the_output_fields_through():
    dd = pytest.importorskip("dask.dataframe")
    import rulesetmodel.dask

    model = rulesetmodel.loads(document("weightedSum", FIELDS + CATEGORY_FIELDS))
    expected = model.score(CASES, output_fields=True)
    scored = rulesetmodel.dask.score(dd.from_pandas(CASES, npartitions=2), model,
                                     output_fields=True)
    assert list(scored.columns) == list(expected.columns)
    got = scored.compute(scheduler="sync")
    for name in model.output_fields:
        assert got[name].tolist() == expected[name].tolist(), name
    refused = rulesetmodel.loads(document("weightedSum", '<OutputField name="r" feature="residual"/>'))
    with pytest.raises(rulesetmodel.ModelError, match='"r": feature "residual"'):
        rulesetmodel.dask.score(dd.from_pandas(CASES, npartitions=1), refused, output_fields=True)


def test_expressions_agree_with_the_host_over_treated_and_derived_values(run_host, tmp_path):
    # x's missing value is replaced by 7 before the rules and before the
    # expressions; x2 is derived from it.
    text = document("weightedMax", """
<OutputField name="c" feature="confidence"/>
<OutputField name="sum" feature="transformedValue" dataType="double">
<Apply function="+"><FieldRef field="x2"/><FieldRef field="c"/></Apply></OutputField>
<OutputField name="act" feature="decision" dataType="string">
<Apply function="if"><Apply function="greaterThan"><FieldRef field="c"/><Constant>0.65</Constant></Apply>
<Constant>go</Constant><Constant>stop</Constant></Apply></OutputField>""")
    text = text.replace('<MiningField name="x"/>',
                        '<MiningField name="x" missingValueReplacement="7"/>')
    text = text.replace("<RuleSetModel", """<TransformationDictionary>
<DerivedField name="x2" optype="continuous" dataType="double">
<Apply function="*"><FieldRef field="x"/><Constant>2</Constant></Apply></DerivedField>
</TransformationDictionary><RuleSetModel""")
    scores = rulesetmodel.loads(text).score(CASES, output_fields=True)
    assert scores["sum"].tolist() == pytest.approx([1.6, 3.7, 6.7, -1.9, 14.7])
    assert scores["act"].tolist() == ["stop", "go", "go", "stop", "go"]
    path = tmp_path / "model.pmml"
    path.write_text(text)
    host = run_host(path, "x\n0.5\n1.5\n3\n-1\n\n", "--output-fields", "--format", "jsonl")
    assert host.returncode == 0, host.stderr
    lines = [json.loads(line) for line in host.stdout.splitlines()]
    for name in ("c", "sum", "act"):
        assert [line[name] for line in lines] == scores[name].tolist(), name


def test_an_invalid_result_has_no_output_field_values_and_invalid_comes_last(run_host, tmp_path):
    # Under the standard's reading "abc" in x makes the row's result invalid.
    text = document("weightedSum", FIELDS + CATEGORY_FIELDS)
    model = rulesetmodel.loads(text, pmml_standard=True)
    cases = pd.DataFrame({"x": ["0.5", "abc", "3"]})
    with pytest.warns(UserWarning, match="invalid value"):
        scores = model.score(cases, output_fields=True)
    assert list(scores.columns) == ["prediction", "confidence", "rule_ids",
                                    "p", "shown", "rule", "conf", "why", "conf_a", "invalid"]
    assert scores["invalid"].tolist() == [None, "x", None]
    assert scores.loc[1, ["p", "shown", "rule", "why"]].tolist() == [None] * 4
    assert np.isnan(scores.loc[1, "conf"]) and np.isnan(scores.loc[1, "conf_a"])
    assert scores["rule"].tolist() == ["R1", None, "R3"]
    path = tmp_path / "model.pmml"
    path.write_text(text)
    host = run_host(path, "x\n0.5\nabc\n3\n", "--pmml-standard", "--output-fields",
                    "--format", "jsonl")
    assert host.returncode == 0, host.stderr
    lines = [json.loads(line) for line in host.stdout.splitlines()]
    assert [list(line) for line in lines] == [list(scores.columns)] * 3
    for name in ("p", "rule", "why", "invalid"):
        assert [line[name] for line in lines] == scores[name].tolist(), name
