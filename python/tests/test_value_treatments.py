"""The mining schema's value treatments through the package: the case table
of tests/data/value_treatments/cases.txt (which tests/value_treatment_test.cc
scores through ruleset-score) gives the table's values, and the same
outcomes as ruleset-score, whether the cells come as texts or as numbers."""

import csv
import io
import math
import warnings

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
        parts = [part.strip() for part in line.split(" | ")]
        kind, children, attributes, cell, seen = parts[:5]
        optype, data_type = kind.split(" ", 1)
        cases.append(dict(line=number, optype=optype, data_type=data_type,
                          children="" if children == "-" else children,
                          attributes="" if attributes == "-" else attributes,
                          cell="" if cell == '""' else cell, seen=seen,
                          standard=parts[5] if len(parts) > 5 else seen))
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


def standard_outcomes(host_text):
    """(prediction, confidence, rule_ids, invalid) per row of ruleset-score's
    output with --pmml-standard, invalid None where the cell is empty."""
    rows = list(csv.reader(io.StringIO(host_text)))
    column = rows[0].index("invalid")
    return [outcome + (row[column] or None,)
            for outcome, row in zip(host_outcomes(host_text), rows[1:])]


def package_standard_outcomes(frame):
    return [outcome + (invalid,)
            for outcome, invalid in zip(package_outcomes(frame), frame["invalid"])]


def same_standard_outcomes(a, b):
    return (same_outcomes([o[:3] for o in a], [o[:3] for o in b])
            and [o[3] for o in a] == [o[3] for o in b])


def test_under_pmml_standard_the_table_gives_what_ruleset_score_gives(run_host, tmp_path):
    # The cases the option leaves valid in one row; each invalid one alone.
    cases = read_cases()
    valid = [dict(case, seen=case["standard"]) for case in cases if case["standard"] != "invalid"]
    invalid = [case for case in cases if case["standard"] == "invalid"]
    assert valid and invalid
    path = tmp_path / "valid.pmml"
    path.write_text(case_document(valid))
    present = [(i, case) for i, case in enumerate(valid, 1) if case["cell"] != "(absent)"]
    host = run_host(path, ",".join("f%d" % i for i, _ in present) + "\n"
                    + ",".join(case["cell"] for _, case in present) + "\n", "--pmml-standard")
    assert host.returncode == 0, host.stderr
    expected = standard_outcomes(host.stdout)
    assert expected[0][3] is None
    frame = pd.DataFrame({"f%d" % i: pd.Series([case["cell"]], dtype=object)
                          for i, case in present})
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        result = rulesetmodel.load(path, pmml_standard=True).score(frame)
    assert same_standard_outcomes(package_standard_outcomes(result), expected)
    for i, case in enumerate(valid, 1):
        of_field = [rule for rule in result["rule_ids"][0]
                    if rule.split("=")[0].split(":")[0] == "f%d" % i]
        assert of_field == [expected_rule(i, case)], "cases.txt line %d" % case["line"]

    for case in invalid:
        path = tmp_path / "invalid.pmml"
        path.write_text(case_document([case]))
        column = "other" if case["cell"] == "(absent)" else "f1"
        cell = "z" if case["cell"] == "(absent)" else case["cell"]
        host = run_host(path, "%s\n%s\n" % (column, cell), "--pmml-standard")
        assert host.returncode == 0, host.stderr
        expected = standard_outcomes(host.stdout)
        assert len(expected) == 1 and math.isnan(expected[0][1]), "cases.txt line %d" % case["line"]
        assert (expected[0][0], expected[0][2], expected[0][3]) == (None, [], "f1"), \
            "cases.txt line %d" % case["line"]
        with pytest.warns(UserWarning, match=r'1 case has an invalid value .* field "f1"'):
            result = rulesetmodel.load(path, pmml_standard=True).score(
                pd.DataFrame({column: pd.Series([cell], dtype=object)}))
        assert same_standard_outcomes(package_standard_outcomes(result), expected), \
            "cases.txt line %d" % case["line"]


def test_under_pmml_standard_a_text_that_is_no_number_gives_an_invalid_result(run_host, tmp_path):
    # As text or as an infinity, in a field without declarations; a rule
    # set without defaultConfidence gives no confidence where no rule fires.
    path = tmp_path / "plain.pmml"
    path.write_text(case_document([dict(optype="continuous", data_type="double", children="",
                                        attributes="", cell="", seen="5")]))
    host = run_host(path, "f1\n5\nabc\n2\ninf\n", "--pmml-standard")
    assert host.returncode == 0, host.stderr
    assert "2 cases have an invalid value and no result; the first: " in host.stderr
    expected = standard_outcomes(host.stdout)
    assert [o[3] for o in expected] == [None, "f1", None, "f1"]
    model = rulesetmodel.load(path, pmml_standard=True)
    for frame in (pd.DataFrame({"f1": pd.Series(["5", "abc", "2", "inf"], dtype=object)}),
                  pd.DataFrame({"f1": pd.Series([5.0, "abc", 2.0, np.inf], dtype=object)})):
        with pytest.warns(UserWarning, match=r'2 cases have .* row 1, field "f1"'):
            result = model.score(frame)
        assert same_standard_outcomes(package_standard_outcomes(result), expected)
    # The case_document rule set writes no defaultConfidence: no rule fires
    # at 2, so no confidence.
    assert math.isnan(result["confidence"][2])
    # Without the option: no column, and the text still raises.
    with pytest.raises(ValueError, match=r'row 1, column "f1"'):
        rulesetmodel.load(path).score(pd.DataFrame({"f1": ["5", "abc"]}))
    assert list(rulesetmodel.load(path).score(pd.DataFrame({"f1": [5.0]})).columns) == \
        ["prediction", "confidence", "rule_ids"]
