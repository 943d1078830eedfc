"""Derived fields through the package: tests/data/derived_fields/mixed.pmml
(global and local derived fields built on each other) scores the
hand-worked outcomes of cases.csv, the same as ruleset-score, whether the
age column holds numbers or texts and on several threads."""

import pandas as pd

import rulesetmodel
from conftest import ROOT, host_outcomes, package_outcomes, same_outcomes

FOLDER = ROOT / "tests" / "data" / "derived_fields"


def cases():
    frame = pd.read_csv(FOLDER / "cases.csv", dtype=str, keep_default_na=False)
    return frame


def test_scores_the_hand_worked_outcomes_and_agrees_with_the_host(run_host):
    model = rulesetmodel.load(FOLDER / "mixed.pmml")
    table = cases()
    expected = [(row.expected, 0.0, [row.rule] if row.rule else [])
                for row in table.itertuples()]
    ages = pd.to_numeric(table["age"].replace("", None))
    colors = table["color"].replace("", None)
    as_numbers = model.score(pd.DataFrame({"age": ages, "color": colors}))
    as_texts = model.score(pd.DataFrame({"age": table["age"], "color": table["color"]}),
                           threads=3)
    assert same_outcomes(package_outcomes(as_numbers), expected)
    assert same_outcomes(package_outcomes(as_texts), expected)

    csv_text = "age,color\n" + "".join("%s,%s\n" % (a, c) for a, c in
                                       zip(table["age"], table["color"]))
    host = run_host(FOLDER / "mixed.pmml", csv_text)
    assert host.returncode == 0, host.stderr
    assert same_outcomes(host_outcomes(host.stdout), expected)
