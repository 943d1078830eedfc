"""Model.report and Model.coverage: the page and the table of the rule
coverage report, against ruleset-score --report on the same cases (the
reference, checked itself against a count of the scored output by
tests/report/check_report_counts.py) and against Model.score's rule lists."""

import collections
import math
import random
import sys

import pandas as pd
import pytest

import rulesetmodel
from conftest import EXAMPLES, ROOT

sys.path.insert(0, str(ROOT / "tests" / "report"))
import report_dom  # noqa: E402


def with_outcome(cases, target, categories, seed):
    """`cases` with a drawn true outcome: categories, some missing, some
    other values."""
    rng = random.Random(seed)
    # A numeric target's cells must be numbers, also in the host.
    other = "99" if all(c.lstrip("-").isdigit() for c in categories) else "other"
    draws = []
    for _ in range(len(cases)):
        draw = rng.random()
        draws.append(None if draw < 0.15 else other if draw < 0.2 else rng.choice(categories))
    return cases.assign(**{target: draws})


def host_report(run_host, tmp_path, model_path, frame, *args):
    text = frame.to_csv(index=False)
    report = tmp_path / "host.html"
    result = run_host(model_path, text, "-q", "--report", str(report), *args)
    assert result.returncode == 0, result.stderr
    return report_dom.parse(report.read_text(encoding="utf-8"))


@pytest.mark.parametrize("example", EXAMPLES)
def test_report_and_coverage_agree_with_the_host(example, run_host, tmp_path):
    model_path = ROOT / "examples" / example / "model.pmml"
    model = rulesetmodel.load(str(model_path))
    cases = pd.read_csv(ROOT / "examples" / example / "cases.csv")
    for frame in (cases, with_outcome(cases, model.target, model.categories, len(example))):
        # Several copies, so that the rows span blocks and threads.
        frame = pd.concat([frame] * 700, ignore_index=True)
        host = host_report(run_host, tmp_path, model_path, frame, "--threads", "3")
        page = report_dom.parse(model.report(frame, threads=4))
        assert report_dom.summary(page) == report_dom.summary(host)
        assert report_dom.rule_table(page) == report_dom.rule_table(host)
        assert report_dom.confusion(page) == report_dom.confusion(host)
        table = model.coverage(frame, threads=2).set_index("rule_id")
        for rule_id, row in report_dom.rule_table(host).items():
            assert table.loc[rule_id, "fired"] == int(row["fired"])
            assert table.loc[rule_id, "decided"] == int(row["decided"])
            if "record count observed" in row:
                assert table.loc[rule_id, "record_count"] == int(row["record count observed"])
                assert table.loc[rule_id, "nb_correct"] == int(row["correct observed"])


def test_coverage_counts_the_rules_score_lists_and_compares_the_stated_confidence():
    # A numeric target read by pandas as floats with NaN: 1.0 is category 1.
    document = """<PMML version="4.2" xmlns="http://www.dmg.org/PMML-4_2"><Header/>
      <DataDictionary>
        <DataField name="x" optype="continuous" dataType="double"/>
        <DataField name="y" optype="categorical" dataType="integer">
          <Value value="1"/><Value value="2"/></DataField>
      </DataDictionary>
      <RuleSetModel functionName="classification">
        <MiningSchema><MiningField name="x"/><MiningField name="y" usageType="predicted"/>
        </MiningSchema>
        <RuleSet defaultScore="2" defaultConfidence="0.5">
          <RuleSelectionMethod criterion="firstHit"/>
          <SimpleRule id="low" score="1" confidence="0.9" recordCount="100" nbCorrect="90">
            <SimplePredicate field="x" operator="lessThan" value="50"/></SimpleRule>
          <SimpleRule id="any" score="2" confidence="0.5">
            <SimplePredicate field="x" operator="lessThan" value="80"/></SimpleRule>
          <SimpleRule id="never" score="2" confidence="0.5">
            <SimplePredicate field="x" operator="greaterThan" value="1000"/></SimpleRule>
        </RuleSet>
      </RuleSetModel></PMML>"""
    model = rulesetmodel.loads(document)
    rng = random.Random(7)
    xs = [rng.uniform(0, 100) for _ in range(2000)]
    # "low" is right in about half of its cases, far below its stated 0.9.
    ys = [float("nan") if i % 10 == 0 else float(rng.choice([1, 2])) for i in range(2000)]
    frame = pd.DataFrame({"x": xs, "y": ys})
    scores = model.score(frame)
    fired = collections.Counter(i for ids in scores["rule_ids"] for i in ids)
    table = model.coverage(frame).set_index("rule_id")
    assert {r: table.loc[r, "fired"] for r in table.index} == {r: fired[r] for r in table.index}
    # firstHit: the rule listed decides.
    assert table.loc["low", "decided"] == fired["low"]
    known = [(ids, y) for ids, y in zip(scores["rule_ids"], ys) if not math.isnan(y)]
    low_known = [y for ids, y in known if ids == ["low"]]
    assert table.loc["low", "record_count"] == len(low_known)
    assert table.loc["low", "nb_correct"] == sum(1 for y in low_known if y == 1.0)
    assert table.loc["low", "stated_record_count"] == 100
    assert table.loc["low", "stated_confidence"] == 0.9
    # The 95 % Wilson score interval of nb_correct out of record_count.
    n, k, z = len(low_known), sum(1 for y in low_known if y == 1.0), 1.959964
    p = k / n
    centre = (p + z * z / (2 * n)) / (1 + z * z / n)
    half = z / (1 + z * z / n) * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n))
    assert table.loc["low", "confidence_low"] == pytest.approx(centre - half, abs=1e-4)
    assert table.loc["low", "confidence_high"] == pytest.approx(centre + half, abs=1e-4)
    assert table.loc["low", "differs"]
    assert table.loc["never", "fired"] == 0 and math.isnan(table.loc["never", "precision"])
    # Without the outcome column nothing is compared.
    blind = model.coverage(frame[["x"]]).set_index("rule_id")
    assert blind.loc["low", "fired"] == fired["low"] and blind.loc["low", "record_count"] == 0
    assert not blind["differs"].any()


def test_target_names_another_column_and_must_exist():
    model = rulesetmodel.load(str(ROOT / "examples" / "04-vote" / "model.pmml"))
    cases = pd.read_csv(ROOT / "examples" / "04-vote" / "cases.csv")
    truth = cases.assign(truth=["yes", "no", "no", "no", "yes", "yes"])
    page = report_dom.parse(model.report(truth, target="truth"))
    assert report_dom.summary(page)["known"] == "6"
    assert "known" not in report_dom.summary(report_dom.parse(model.report(cases)))
    with pytest.raises(ValueError, match="no column"):
        model.coverage(cases, target="truth")


def test_invalid_cases_are_counted_apart_under_pmml_standard(run_host, tmp_path):
    model_path = ROOT / "examples" / "01-first-hit" / "model.pmml"
    model = rulesetmodel.load(str(model_path), pmml_standard=True)
    cases = pd.read_csv(ROOT / "examples" / "01-first-hit" / "cases.csv", dtype=str)
    cases.loc[1, "income"] = "abc"
    host = host_report(run_host, tmp_path, model_path, cases, "--pmml-standard")
    page = report_dom.parse(model.report(cases))
    with pytest.warns(UserWarning, match="invalid value"):
        invalid = int(model.score(cases)["invalid"].notna().sum())
    assert invalid >= 1  # "abc", and a category the document does not declare
    assert report_dom.summary(host)["invalid"] == str(invalid)
    assert report_dom.summary(page) == report_dom.summary(host)
    assert report_dom.rule_table(page) == report_dom.rule_table(host)


def _parts(frame, count):
    size = -(-len(frame) // count)
    return [frame.iloc[at:at + size] for at in range(0, len(frame), size)]


@pytest.mark.parametrize("example", EXAMPLES)
def test_counts_pickled_per_part_and_merged_give_the_page_of_the_whole(example):
    import pickle
    model = rulesetmodel.load(str(ROOT / "examples" / example / "model.pmml"))
    cases = pd.read_csv(ROOT / "examples" / example / "cases.csv")
    frame = with_outcome(pd.concat([cases] * 40, ignore_index=True), model.target,
                         model.categories, 3)
    whole = model.report(frame)
    parts = [model._coverage(part, None, 1, False)[0] for part in _parts(frame, 3)]
    # What a worker sends: the counts alone, without the model.
    shipped = [pickle.loads(pickle.dumps(part)) for part in parts]
    assert not any(part.has_model for part in shipped)
    assert shipped[0].summary() == parts[0].summary()
    # Merged in a tree, counts-only into counts-only, then into the model's.
    shipped[1].merge(shipped[2])
    merged = model._native.empty_coverage()
    merged.merge(shipped[0])
    merged.merge(shipped[1])
    assert model._report_page(merged, "data", model.target) == whole
    # Merged where they were counted, without bytes.
    parts[0].merge(parts[1])
    parts[0].merge(parts[2])
    assert model._report_page(parts[0], "data", model.target) == whole


def test_counts_of_another_model_or_format_are_refused():
    path = ROOT / "examples" / "01-first-hit" / "model.pmml"
    model = rulesetmodel.load(str(path))
    cases = pd.read_csv(ROOT / "examples" / "01-first-hit" / "cases.csv")
    counts = model._coverage(cases, None, 1, False)[0].to_bytes()
    Coverage = type(model._native.empty_coverage())
    other = rulesetmodel.load(str(ROOT / "examples" / "04-vote" / "model.pmml"))
    # The same shape, one rule's confidence changed: another model still.
    text = path.read_text().replace('confidence="0.85"', 'confidence="0.8"')
    assert text != path.read_text()
    reweighted = rulesetmodel.loads(text)
    version = counts[:4] + bytes([2]) + counts[5:]
    for into, given, message in [
            (other, counts, r"another model: 4 rules, 3 categories, 1 rule set, not 5 rules"),
            (reweighted, counts, r"another model with as many rules"),
            (model, version, r"format version 2; this build reads version 1"),
            (model, counts[:-8], r"cut short"),
            (model, counts + bytes(8), r"cut short or have bytes left over"),
            (model, b"not counts", r"not coverage counts")]:
        with pytest.raises(ValueError, match=message):
            into._native.empty_coverage().merge(Coverage.from_bytes(given))
    merged = model._native.empty_coverage()
    merged.merge(Coverage.from_bytes(counts))
    assert merged.summary()["cases"] == len(cases)
    with pytest.raises(ValueError, match="without their model"):
        Coverage.from_bytes(counts).table()
