import pickle

import numpy as np
import pandas as pd
import pytest

import rulesetmodel
from rulesetmodel import _native
from conftest import ROOT, host_outcomes, package_outcomes, same_outcomes

FIRST_HIT = ROOT / "examples" / "01-first-hit" / "model.pmml"

REJECTED = {
    # document edit, code
    "unrecognised criterion": (lambda t: t.replace('criterion="firstHit"', 'criterion="firsthit"'),
                               260153),
    "negative defaultConfidence": (lambda t: t.replace('defaultConfidence="0.4"',
                                                       'defaultConfidence="-0.4"'), 260183),
    "not well-formed": (lambda t: t.replace("</PMML>", ""), 100007),
}


@pytest.mark.parametrize("case", REJECTED)
def test_rejected_document_raises_model_error_with_the_hosts_message(case, run_host, tmp_path):
    edit, code = REJECTED[case]
    path = tmp_path / "model.pmml"
    path.write_text(edit(FIRST_HIT.read_text()))
    host = run_host(path, "income\n1\n")
    assert host.returncode == 1
    with pytest.raises(rulesetmodel.ModelError) as caught:
        rulesetmodel.load(path)
    assert caught.value.code == code
    assert str(caught.value) + "\n" == host.stderr
    assert str(caught.value).startswith("error %d: " % code)


def test_document_without_a_model_unreadable_file_and_bad_data():
    with pytest.raises(rulesetmodel.ModelError, match="holds no rule-set model") as caught:
        rulesetmodel.loads('<PMML version="4.2"><DataDictionary>'
                           '<DataField name="a" optype="continuous" dataType="double"/>'
                           "</DataDictionary></PMML>")
    assert caught.value.code is None
    with pytest.raises(FileNotFoundError):
        rulesetmodel.load(ROOT / "no-such-model.pmml")
    with pytest.raises(IsADirectoryError):
        rulesetmodel.load(ROOT)
    model = rulesetmodel.load(FIRST_HIT)
    with pytest.raises(TypeError):
        model.score([[1, 2, 3]])
    with pytest.raises(ValueError, match='columns 1 and 2 are both named "age"'):
        model.score(pd.DataFrame([[1, 2]], columns=["age", "age"]))
    # Two columns of a name that is no field are ignored, with a warning
    # that no column names a field.
    with pytest.warns(UserWarning, match="no column of the header names a field"):
        assert len(model.score(pd.DataFrame([[1, 2]], columns=["x", "x"]))) == 1
    with pytest.raises(ValueError, match="one length"):
        model.score({"age": [1, 2], "income": [1.0]})


def test_pickled_model_scores_alike_and_is_translated_once_per_process():
    model = rulesetmodel.load(FIRST_HIT)
    cases = pd.read_csv(FIRST_HIT.parent / "cases.csv")
    blob = pickle.dumps(model)
    assert FIRST_HIT.read_bytes() in blob  # the document travels, not the engine
    # Earlier tests (Dask's, which pickle in this process) may have
    # unpickled the same document already.
    rulesetmodel._cache.clear()
    before = _native.translation_count()
    copy = pickle.loads(blob)
    again = pickle.loads(blob)
    assert _native.translation_count() == before + 1
    assert again is copy
    assert copy is not model
    assert copy.fields == model.fields and copy.rule_ids == model.rule_ids
    assert copy.display() == model.display()
    assert same_outcomes(package_outcomes(copy.score(cases)), package_outcomes(model.score(cases)))


WRAPPED_MODEL = """<PMML version="4.2" xmlns="http://www.dmg.org/PMML-4_2">
  <DataDictionary>
    <DataField name="x" optype="continuous" dataType="double"/>
    <DataField name="t" optype="categorical" dataType="string"><Value value="y"/><Value value="n"/></DataField>
  </DataDictionary>
  <RuleSetModel functionName="classification">
    <MiningSchema><MiningField name="x"/><MiningField name="t" usageType="predicted"/></MiningSchema>
    <RuleSet defaultScore="n" defaultConfidence="0.5">
      <RuleSelectionMethod criterion="firstHit"/>
      <SimpleRule id="BIG" score="y" confidence="0.9">
        <CompoundPredicate booleanOperator="and">
          <SimplePredicate field="x" operator="greaterThan" value="10"/><True/>
        </CompoundPredicate>
      </SimpleRule>
      <SimpleRule id="ONE" score="n" confidence="0.8">
        <CompoundPredicate booleanOperator="or"><SimplePredicate field="x" operator="lessThan" value="0"/></CompoundPredicate>
      </SimpleRule>
    </RuleSet>
  </RuleSetModel>
</PMML>
"""


def test_unwrap_compounds_scores_as_the_host_with_the_option_and_pickles_it(run_host, tmp_path):
    path = tmp_path / "wrapped.pmml"
    path.write_text(WRAPPED_MODEL)
    with pytest.raises(rulesetmodel.ModelError) as caught:
        rulesetmodel.load(path)
    assert caught.value.code == 260176
    cells = "x\n20\n-1\n5\n\n"
    host = run_host(path, cells, "--unwrap-compounds")
    assert host.returncode == 0, host.stderr
    expected = host_outcomes(host.stdout)
    assert [rules for _, _, rules in expected] == [["BIG"], ["ONE"], [], []]
    cases = {"x": [20.0, -1.0, 5.0, None]}
    for model in (rulesetmodel.load(path, unwrap_compounds=True),
                  rulesetmodel.loads(WRAPPED_MODEL, unwrap_compounds=True)):
        assert same_outcomes(package_outcomes(model.score(cases)), expected)
        # The option travels with the document.
        copy = pickle.loads(pickle.dumps(model))
        assert same_outcomes(package_outcomes(copy.score(cases)), expected)


UNWEIGHTED_MODEL = """<PMML version="4.2" xmlns="http://www.dmg.org/PMML-4_2">
  <DataDictionary>
    <DataField name="x" optype="continuous" dataType="double"/>
    <DataField name="t" optype="categorical" dataType="string"><Value value="a"/><Value value="b"/></DataField>
  </DataDictionary>
  <RuleSetModel functionName="classification">
    <MiningSchema><MiningField name="x"/><MiningField name="t" usageType="predicted"/></MiningSchema>
    <RuleSet defaultScore="a" defaultConfidence="0.5">
      <RuleSelectionMethod criterion="weightedSum"/>
      <SimpleRule score="a"><SimplePredicate field="x" operator="greaterThan" value="1"/></SimpleRule>
      <SimpleRule score="b"><SimplePredicate field="x" operator="greaterThan" value="2"/></SimpleRule>
      <SimpleRule score="b"><CompoundPredicate booleanOperator="and"><True/>
        <SimplePredicate field="x" operator="greaterThan" value="3"/></CompoundPredicate></SimpleRule>
    </RuleSet>
  </RuleSetModel>
</PMML>
"""


def test_pmml_standard_scores_as_the_host_with_the_option_and_pickles_it(run_host, tmp_path):
    path = tmp_path / "unweighted.pmml"
    path.write_text(UNWEIGHTED_MODEL)
    cells = "x\n5\n1.5\n\n"
    host = run_host(path, cells, "--pmml-standard")
    assert host.returncode == 0, host.stderr
    expected = host_outcomes(host.stdout)
    assert [rules for _, _, rules in expected] == [["1", "2", "3"], ["1"], []]
    cases = {"x": [5.0, 1.5, None]}
    unwrapped = package_outcomes(
        rulesetmodel.loads(UNWEIGHTED_MODEL, unwrap_compounds=True).score(cases))
    assert not same_outcomes(unwrapped, expected)
    for model in (rulesetmodel.load(path, pmml_standard=True),
                  rulesetmodel.loads(UNWEIGHTED_MODEL, pmml_standard=True,
                                     unwrap_compounds=True)):
        assert model.rule_ids == ["1", "2", "3"]
        assert same_outcomes(package_outcomes(model.score(cases)), expected)
        copy = pickle.loads(pickle.dumps(model))
        assert same_outcomes(package_outcomes(copy.score(cases)), expected)


ORDINAL_MODEL = """<PMML version="4.2" xmlns="http://www.dmg.org/PMML-4_2">
  <DataDictionary>
    <DataField name="RatePlan" optype="ordinal" dataType="integer"/>
    <DataField name="t" optype="categorical" dataType="string"><Value value="a"/><Value value="b"/></DataField>
  </DataDictionary>
  <RuleSetModel functionName="classification">
    <MiningSchema><MiningField name="RatePlan"/><MiningField name="t" usageType="predicted"/></MiningSchema>
    <RuleSet defaultScore="a" defaultConfidence="0.5">
      <RuleSelectionMethod criterion="firstHit"/>
      <SimpleRule id="ONE" score="b" confidence="0.9"><SimplePredicate field="RatePlan" operator="equal" value="1"/></SimpleRule>
      <SimpleRule id="HIGH" score="b" confidence="0.8"><SimplePredicate field="RatePlan" operator="greaterOrEqual" value="3"/></SimpleRule>
    </RuleSet>
  </RuleSetModel>
</PMML>
"""


def test_pmml_standard_orders_an_ordinal_field_without_values_as_the_host_does(run_host, tmp_path):
    path = tmp_path / "ordinal.pmml"
    path.write_text(ORDINAL_MODEL)
    with pytest.raises(rulesetmodel.ModelError) as caught:
        rulesetmodel.load(path)
    assert caught.value.code == 260127
    host = run_host(path, "RatePlan\n1\n2\n3\n10\n\n", "--pmml-standard")
    assert host.returncode == 0, host.stderr
    expected = host_outcomes(host.stdout)
    assert [rules for _, _, rules in expected] == [["ONE"], [], ["HIGH"], ["HIGH"], []]
    model = rulesetmodel.load(path, pmml_standard=True)
    cases = {"RatePlan": [1.0, 2.0, 3.0, 10.0, None]}
    assert same_outcomes(package_outcomes(model.score(cases)), expected)


ONE_FIELD_MODEL = """<PMML version="4.2" xmlns="http://www.dmg.org/PMML-4_2">
  <DataDictionary>
    <DataField name="x" optype="continuous" dataType="double"/>
    <DataField name="k" optype="categorical" dataType="string"><Value value="p"/><Value value="q"/><Value value="s"/></DataField>
    <DataField name="t" optype="categorical" dataType="string"><Value value="a"/><Value value="b"/></DataField>
  </DataDictionary>
  <RuleSetModel functionName="classification">
    <MiningSchema><MiningField name="x"/><MiningField name="k"/><MiningField name="t" usageType="predicted"/></MiningSchema>
    <RuleSet defaultScore="a" defaultConfidence="0.5">
      <RuleSelectionMethod criterion="firstHit"/>
      <SimpleRule id="EMPTY" score="b"><CompoundPredicate booleanOperator="and">
        <SimplePredicate field="x" operator="greaterThan" value="5"/>
        <SimplePredicate field="x" operator="lessThan" value="3"/></CompoundPredicate></SimpleRule>
      <SimpleRule id="SETS" score="b"><CompoundPredicate booleanOperator="and">
        <SimpleSetPredicate field="k" booleanOperator="isIn"><Array type="string">p q</Array></SimpleSetPredicate>
        <SimpleSetPredicate field="k" booleanOperator="isNotIn"><Array type="string">p</Array></SimpleSetPredicate>
      </CompoundPredicate></SimpleRule>
    </RuleSet>
  </RuleSetModel>
</PMML>
"""


def test_pmml_standard_reads_one_fields_members_the_plugin_refuses_as_the_host_does(
        run_host, tmp_path):
    path = tmp_path / "one_field.pmml"
    path.write_text(ONE_FIELD_MODEL)
    with pytest.raises(rulesetmodel.ModelError) as caught:
        rulesetmodel.load(path)
    assert caught.value.code == 260157
    host = run_host(path, "x,k\n4,p\n6,q\n,\n", "--pmml-standard")
    assert host.returncode == 0, host.stderr
    expected = host_outcomes(host.stdout)
    # EMPTY never fires; SETS is k = q, unknown on a missing k.
    assert [rules for _, _, rules in expected] == [[], ["SETS"], []]
    model = rulesetmodel.load(path, pmml_standard=True)
    cases = {"x": [4.0, 6.0, None], "k": ["p", "q", None]}
    assert same_outcomes(package_outcomes(model.score(cases)), expected)


CODES_MODEL = """<PMML version="4.2" xmlns="http://www.dmg.org/PMML-4_2">
  <DataDictionary>
    <DataField name="code" optype="categorical" dataType="string">
      <Value value="1"/><Value value="2.5"/>
    </DataField>
    <DataField name="t" optype="categorical" dataType="string"><Value value="y"/></DataField>
  </DataDictionary>
  <RuleSetModel functionName="classification">
    <MiningSchema><MiningField name="code"/><MiningField name="t" usageType="predicted"/></MiningSchema>
    <RuleSet defaultScore="y">
      <RuleSelectionMethod criterion="weightedSum"/>
      <SimpleRule id="C1" score="y"><SimplePredicate field="code" operator="equal" value="1"/></SimpleRule>
      <SimpleRule id="C25" score="y"><SimplePredicate field="code" operator="equal" value="2.5"/></SimpleRule>
      <SimpleRule id="CM" score="y"><SimplePredicate field="code" operator="isMissing"/></SimpleRule>
    </RuleSet>
  </RuleSetModel>
</PMML>
"""


def test_numbers_in_a_string_field_are_read_as_their_csv_text():
    model = rulesetmodel.loads(CODES_MODEL)
    for column, expected in [
        (np.array([1, 2, 10], dtype=np.int64), [["C1"], [], []]),
        (np.array([1.0, 2.5, np.nan]), [["C1"], ["C25"], ["CM"]]),
        (np.array([1, 2.5, None], dtype=object), [["C1"], ["C25"], ["CM"]]),
        (pd.Series([1, 3, pd.NA], dtype="Int64"), [["C1"], [], ["CM"]]),
    ]:
        assert list(model.score({"code": column})["rule_ids"]) == expected


def test_confidence_the_host_writes_as_minus_one_is_nan(run_host, tmp_path):
    # A decision-list export sets no confidence.
    path = tmp_path / "list.pmml"
    path.write_text(CODES_MODEL.replace('functionName="classification"',
                                        'functionName="classification" algorithmName="DecisionList"'))
    host = run_host(path, "code\n1\n")
    assert host.stdout.splitlines()[1] == "1,y,-1,C1"
    result = rulesetmodel.load(path).score({"code": ["1"]})
    assert result["prediction"][0] == "y" and np.isnan(result["confidence"][0])
