"""The mining schema's value treatments through the package: the case table
of tests/data/value_treatments/cases.txt (which tests/value_treatment_test.cc
scores through ruleset-score) gives the table's values, and the same
outcomes as ruleset-score, whether the cells come as texts or as numbers."""

import math

import numpy as np
import pandas as pd
import pytest

import rulesetmodel
from conftest import ROOT, host_outcomes, package_outcomes, same_outcomes

CASES = ROOT / "tests" / "data" / "value_treatments" / "cases.txt"


def read_cases():
    cases = []
    for number, line in enumerate(CASES.read_text().splitlines(), 1):
        if not line or line.startswith("#"):
            continue
        kind, children, attributes, cell, seen = [part.strip() for part in line.split(" | ")]
        optype, data_type = kind.split(" ", 1)
        cases.append(dict(line=number, optype=optype, data_type=data_type,
                          children="" if children == "-" else children,
                          attributes="" if attributes == "-" else attributes,
                          cell="" if cell == '""' else cell, seen=seen))
    return cases


def valid_values(children):
    values = []
    for part in children.split("<Value ")[1:]:
        tag = part.split("/>", 1)[0]
        if "property=" not in tag:
            values.append(tag.split('value="', 1)[1].split('"', 1)[0])
    return values


def case_document(cases):
    """One field fN per case with the rules of the C++ test: equal to the
    value seen (fN=VALUE), isNotMissing for "(other)" with equal for each
    declared valid value, and isMissing (fN:missing)."""
    fields, mining, rules = [], [], []

    def rule(rule_id, field, predicate):
        rules.append('<SimpleRule id="%s" score="t" weight="1"><SimplePredicate field="%s" %s/>'
                     "</SimpleRule>" % (rule_id, field, predicate))

    for i, case in enumerate(cases, 1):
        name = "f%d" % i
        fields.append('<DataField name="%s" optype="%s" dataType="%s">%s</DataField>'
                      % (name, case["optype"], case["data_type"], case["children"]))
        mining.append('<MiningField name="%s" %s/>' % (name, case["attributes"]))
        if case["seen"] == "(other)":
            rule(name + ":other", name, 'operator="isNotMissing"')
            for value in valid_values(case["children"]):
                rule("%s=%s" % (name, value), name, 'operator="equal" value="%s"' % value)
        elif case["seen"] != "missing":
            rule("%s=%s" % (name, case["seen"]), name,
                 'operator="equal" value="%s"' % case["seen"])
        rule(name + ":missing", name, 'operator="isMissing"')
    return ('<PMML version="4.4" xmlns="http://www.dmg.org/PMML-4_4"><DataDictionary>%s'
            '<DataField name="y" optype="categorical" dataType="string"><Value value="t"/>'
            '</DataField></DataDictionary><RuleSetModel functionName="classification">'
            '<MiningSchema>%s<MiningField name="y" usageType="predicted"/></MiningSchema>'
            '<RuleSet defaultScore="t"><RuleSelectionMethod criterion="weightedSum"/>%s'
            "</RuleSet></RuleSetModel></PMML>\n" % ("".join(fields), "".join(mining),
                                                    "".join(rules)))


def expected_rule(i, case):
    seen = case["seen"]
    if seen == "missing":
        return "f%d:missing" % i
    return "f%d:other" % i if seen == "(other)" else "f%d=%s" % (i, seen)


def as_number(text):
    try:
        value = float(text)
    except ValueError:
        return None
    return value if math.isfinite(value) else None


def test_the_table_gives_its_values_as_ruleset_score_does(run_host, tmp_path):
    cases = read_cases()
    present = [(i, case) for i, case in enumerate(cases, 1) if case["cell"] != "(absent)"]
    path = tmp_path / "treatments.pmml"
    path.write_text(case_document(cases))
    host = run_host(path, ",".join("f%d" % i for i, _ in present) + "\n"
                    + ",".join(case["cell"] for _, case in present) + "\n")
    assert host.returncode == 0, host.stderr
    expected = host_outcomes(host.stdout)

    model = rulesetmodel.load(path)
    string_fields = {field.name for field in model.fields if field.data_type == "string"}
    # The cells as the texts of a CSV file, and in the form a frame holds
    # them: numbers (NaN for an empty cell) where a numeric field's cell is
    # one, None for an empty text.
    as_texts = pd.DataFrame({"f%d" % i: pd.Series([case["cell"]], dtype=object)
                             for i, case in present})
    typed = {}
    for i, case in present:
        name, cell = "f%d" % i, case["cell"]
        if name in string_fields:
            typed[name] = pd.Series([cell or None], dtype=object)
        elif cell == "":
            typed[name] = pd.Series([np.nan])
        elif as_number(cell) is not None:
            typed[name] = pd.Series([as_number(cell)])
        else:
            typed[name] = pd.Series([cell], dtype=object)
    for frame in (as_texts, pd.DataFrame(typed)):
        result = model.score(frame)
        assert same_outcomes(package_outcomes(result), expected)
        fired = result["rule_ids"][0]
        for i, case in enumerate(cases, 1):
            of_field = [rule for rule in fired if rule.split("=")[0].split(":")[0] == "f%d" % i]
            assert of_field == [expected_rule(i, case)], "cases.txt line %d" % case["line"]


def test_a_replacement_that_does_not_fit_is_a_model_error():
    document = case_document([dict(optype="continuous", data_type="double", children="",
                                   attributes='missingValueReplacement="abc"', cell="",
                                   seen="missing")])
    with pytest.raises(rulesetmodel.ModelError, match=r"100019.*missingValueReplacement"):
        rulesetmodel.loads(document)


def test_an_infinity_is_treated_as_the_text_inf_is_by_ruleset_score(run_host, tmp_path):
    # A float infinity is no number, as the text "inf" in a CSV cell; a
    # field with asMissing scores it with its replacement, one without a
    # treatment still refuses it.
    treated = case_document([dict(optype="continuous", data_type="double", children="",
                                  attributes='invalidValueTreatment="asMissing" '
                                             'missingValueReplacement="5"', cell="", seen="5")])
    path = tmp_path / "inf.pmml"
    path.write_text(treated)
    host = run_host(path, "f1\ninf\n-inf\n2\n")
    assert host.returncode == 0, host.stderr
    expected = host_outcomes(host.stdout)
    assert [rules for _, _, rules in expected] == [["f1=5"], ["f1=5"], []]
    result = rulesetmodel.load(path).score(pd.DataFrame({"f1": [np.inf, -np.inf, 2.0]}))
    assert same_outcomes(package_outcomes(result), expected)

    plain = case_document([dict(optype="continuous", data_type="double", children="",
                                attributes="", cell="", seen="5")])
    with pytest.raises(ValueError, match=r'row 1, column "f1"'):
        rulesetmodel.loads(plain).score(pd.DataFrame({"f1": [2.0, np.inf]}))
