import threading

import numpy as np
import pandas as pd
import pytest

import rulesetmodel
from conftest import (EXAMPLES, ROOT, assert_same_scores, host_outcomes, package_outcomes,
                      same_outcomes)


def expected_outcomes(example):
    return host_outcomes((ROOT / "examples" / example / "expected.csv").read_text())


@pytest.mark.parametrize("example", EXAMPLES)
@pytest.mark.parametrize("reading", ["inferred", "text"])
def test_examples_give_the_expected_files(example, reading):
    folder = ROOT / "examples" / example
    model = rulesetmodel.load(folder / "model.pmml")
    if reading == "inferred":
        # pandas' own dtypes: float64 with NaN, int64, object with NaN.
        cases = pd.read_csv(folder / "cases.csv")
    else:
        # Every cell as its text, empty cells as "": the numbers are parsed
        # by the package.
        cases = pd.read_csv(folder / "cases.csv", dtype=str, keep_default_na=False)
    result = model.score(cases)
    assert list(result.columns) == ["prediction", "confidence", "rule_ids"]
    assert result.index.equals(cases.index)
    assert same_outcomes(package_outcomes(result), expected_outcomes(example))


def test_dict_and_structured_array_inputs_score_like_a_frame():
    folder = ROOT / "examples" / "03-weighted-max"
    model = rulesetmodel.load(folder / "model.pmml")
    frame = pd.read_csv(folder / "cases.csv")
    expected = package_outcomes(model.score(frame))
    as_dict = {name: frame[name].to_numpy() for name in frame.columns}
    records = np.array(list(frame.itertuples(index=False)),
                       dtype=[("weight_g", "f8"), ("color", "O"), ("diameter_cm", "f8")])
    # Fixed-width texts, as bytes and as str, with "" for the missing ones.
    fixed = {"weight_g": frame["weight_g"].to_numpy(),
             "color": frame["color"].fillna("").to_numpy(dtype="S8"),
             "diameter_cm": np.array(["" if v != v else str(v) for v in frame["diameter_cm"]], dtype="U8")}
    for data in (as_dict, records, fixed):
        result = model.score(data)
        assert result.index.equals(pd.RangeIndex(len(frame)))
        assert same_outcomes(package_outcomes(result), expected)


def test_index_is_kept_and_missing_columns_are_missing_fields():
    model = rulesetmodel.load(ROOT / "examples" / "01-first-hit" / "model.pmml")
    frame = pd.DataFrame({"age": [40, 20], "unrelated": ["x", "y"]}, index=["a", "b"])
    result = model.score(frame)
    assert list(result.index) == ["a", "b"]
    # Without income and employment: R4 (income isMissing), R3 (age < 25).
    assert list(result["rule_ids"]) == [["R4"], ["R3"]]


MISSING_MODEL = """<PMML version="4.2" xmlns="http://www.dmg.org/PMML-4_2">
  <DataDictionary>
    <DataField name="x" optype="continuous" dataType="double"/>
    <DataField name="s" optype="categorical" dataType="string">
      <Value value="a"/><Value value="b"/>
    </DataField>
    <DataField name="t" optype="categorical" dataType="string">
      <Value value="yes"/><Value value="no"/>
    </DataField>
  </DataDictionary>
  <RuleSetModel functionName="classification">
    <MiningSchema>
      <MiningField name="x"/><MiningField name="s"/>
      <MiningField name="t" usageType="predicted"/>
    </MiningSchema>
    <RuleSet defaultScore="no" defaultConfidence="0.1">
      <RuleSelectionMethod criterion="weightedSum"/>
      <SimpleRule id="XM" score="yes" weight="1"><SimplePredicate field="x" operator="isMissing"/></SimpleRule>
      <SimpleRule id="XV" score="no" weight="1"><SimplePredicate field="x" operator="greaterOrEqual" value="0"/></SimpleRule>
      <SimpleRule id="SM" score="yes" weight="1"><SimplePredicate field="s" operator="isMissing"/></SimpleRule>
      <SimpleRule id="SA" score="no" weight="1"><SimplePredicate field="s" operator="equal" value="a"/></SimpleRule>
    </RuleSet>
  </RuleSetModel>
</PMML>
"""

# Columns holding, in row 0, a missing value of x (s is "a") and, in row 1,
# a missing value of s (x is 1.5).
MISSING_FORMS = {
    "NaN in float64": (pd.Series([np.nan, 1.5]), pd.Series(["a", None])),
    "None in object": (pd.Series([None, 1.5], dtype=object), pd.Series(["a", None], dtype=object)),
    "NaN in object": (pd.Series([np.nan, 1.5], dtype=object), pd.Series(["a", np.nan], dtype=object)),
    "pd.NA in object": (pd.Series([pd.NA, 1.5], dtype=object), pd.Series(["a", pd.NA], dtype=object)),
    "pd.NA in nullable dtypes": (pd.Series([pd.NA, 1.5], dtype="Float64"),
                                 pd.Series(["a", pd.NA], dtype="string")),
    "pd.NA in Int64": (pd.Series([pd.NA, 2], dtype="Int64"), pd.Series(["a", pd.NA], dtype="string")),
    "empty strings": (pd.Series(["", "1.5"], dtype=object), pd.Series(["a", ""], dtype=object)),
    "NaN in categorical": (pd.Series([np.nan, 1.5]), pd.Series(["a", np.nan], dtype="category")),
}


@pytest.mark.parametrize("form", MISSING_FORMS)
def test_every_missing_form_scores_as_the_hosts_empty_cell(form, run_host, tmp_path):
    model_path = tmp_path / "missing.pmml"
    model_path.write_text(MISSING_MODEL)
    host = run_host(model_path, "x,s\n,a\n1.5,\n")
    assert host.returncode == 0, host.stderr
    expected = host_outcomes(host.stdout)
    assert [rules for _, _, rules in expected] == [["XM", "SA"], ["XV", "SM"]]

    x, s = MISSING_FORMS[form]
    result = rulesetmodel.load(model_path).score(pd.DataFrame({"x": x, "s": s}))
    assert same_outcomes(package_outcomes(result), expected)


def test_not_a_number_raises_naming_row_and_column_unless_scored_as_missing():
    model = rulesetmodel.loads(MISSING_MODEL)
    for bad in ["abc", "1,5", " 1", "nan", "inf", "true", b"1x", float("inf")]:
        frame = pd.DataFrame({"x": pd.Series([1.0, bad], dtype=object, index=[10, 11]),
                              "s": ["a", "b"]}, index=[10, 11])
        with pytest.raises(ValueError, match=r'row 11, column "x".*is not a number'):
            model.score(frame)
        lenient = model.score(frame, invalid_as_missing=True)
        assert list(lenient["rule_ids"]) == [["XV", "SA"], ["XM"]]
        # The coverage report reads the cases as score does and says so alike.
        with pytest.raises(ValueError) as scored:
            model.score(frame)
        with pytest.raises(ValueError) as covered:
            model.coverage(frame)
        assert str(covered.value) == str(scored.value)
    # An infinity in a float64 column is no number either.
    with pytest.raises(ValueError, match=r'row 1, column "x"'):
        model.score(pd.DataFrame({"x": [0.0, np.inf], "s": ["a", "a"]}))


UNDECLARED_MODEL = """<PMML version="4.2" xmlns="http://www.dmg.org/PMML-4_2">
  <DataDictionary>
    <DataField name="x" optype="continuous" dataType="double"/>
    <DataField name="b" optype="categorical" dataType="boolean"/>
    <DataField name="t" optype="categorical" dataType="string"/>
  </DataDictionary>
  <RuleSetModel functionName="classification">
    <MiningSchema>
      <MiningField name="x"/><MiningField name="b"/><MiningField name="t" usageType="predicted"/>
    </MiningSchema>
    <RuleSet defaultScore="none" defaultConfidence="0.2">
      <RuleSelectionMethod criterion="firstHit"/>
      <SimpleRule id="B" score="flag" confidence="0.7"><SimplePredicate field="b" operator="equal" value="true"/></SimpleRule>
      <SimpleRule id="X" score="big" confidence="0.9"><SimplePredicate field="x" operator="greaterThan" value="10"/></SimpleRule>
    </RuleSet>
  </RuleSetModel>
</PMML>
"""


@pytest.mark.parametrize("document", [
    UNDECLARED_MODEL,  # target categories taken from the scores; a boolean field
    UNDECLARED_MODEL.replace('<MiningField name="t" usageType="predicted"/>', ""),  # no target
])
def test_documents_without_declared_categories_score_as_the_host(document, run_host, tmp_path):
    path = tmp_path / "model.pmml"
    path.write_text(document)
    cells = "x,b\n20,false\n1,TRUE\n1,0\n,1\n"
    host = run_host(path, cells)
    assert host.returncode == 0, host.stderr
    expected = host_outcomes(host.stdout)
    assert [p for p, _, _ in expected] == ["big", "flag", "none", "flag"]
    model = rulesetmodel.load(path)
    assert model.target == ("t" if 'usageType="predicted"' in document else None)
    (tmp_path / "cases.csv").write_text(cells)
    for cases in (pd.read_csv(tmp_path / "cases.csv", dtype=str, keep_default_na=False),
                  pd.DataFrame({"x": [20, 1, 1, None], "b": [False, True, 0, 1]})):
        assert same_outcomes(package_outcomes(model.score(cases)), expected)


def test_fields_target_rule_ids_and_display(run_host):
    path = ROOT / "examples" / "03-weighted-max" / "model.pmml"
    model = rulesetmodel.load(path)
    assert model.target == "fruit"
    assert model.rule_ids == ["M1", "M2", "M3", "M4", "M5"]
    by_name = {field.name: field for field in model.fields}
    assert by_name["color"] == ("color", "categorical", "string", ("red", "yellow", "green"))
    assert by_name["weight_g"].optype == "continuous" and by_name["weight_g"].values == ()
    assert [f.name for f in model.fields][-1] == "fruit"
    host = run_host(path, None, "--display")
    assert host.returncode == 0
    assert model.display() == host.stdout


def test_threads_and_concurrent_callers_agree_with_one_thread():
    model = rulesetmodel.load(ROOT / "examples" / "01-first-hit" / "model.pmml")
    rng = np.random.default_rng(3)
    rows = 20000
    frame = pd.DataFrame({
        "income": np.where(rng.random(rows) < 0.1, np.nan, rng.uniform(0, 100000, rows)),
        "age": rng.integers(18, 70, rows),
        "employment": rng.choice(np.array(["employed", "self-employed", "unemployed", None],
                                          dtype=object), rows),
    })
    expected = model.score(frame)
    translations = rulesetmodel.translation_count()
    for threads in (2, 7):
        assert_same_scores(model.score(frame, threads=threads), expected)
    results = [None] * 4

    def work(i):
        results[i] = model.score(frame, threads=2)

    workers = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    for result in results:
        assert_same_scores(result, expected)
    # Every thread scored with the one translated model.
    assert rulesetmodel.translation_count() == translations
    with pytest.raises(ValueError):
        model.score(frame, threads=0)


def test_empty_frame():
    model = rulesetmodel.loads(MISSING_MODEL)
    result = model.score(pd.DataFrame({"x": pd.Series([], dtype=float)}))
    assert len(result) == 0 and list(result.columns) == ["prediction", "confidence", "rule_ids"]
