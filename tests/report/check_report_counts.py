"""Checks the numbers of ruleset-score's coverage report (--report) against
a count of our own over the scored output: the fired rules and predictions
as the output lists them, and the deciding rule worked out from the
document's rules, rule set by rule set. Runs on the bundled examples, with
and without a true-outcome column, and on generated documents of each
selection method and of voting rule sets, with one worker and with
several.

usage: check_report_counts.py RULESET_SCORE EXAMPLES_DIR SCRATCH_DIR"""

import csv
import io
import math
import os
import random
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report_dom  # noqa: E402


def local(tag):
    return tag.rsplit("}", 1)[-1]


class Rules:
    """The rule sets of a document as the count needs them."""

    def __init__(self, path):
        root = ET.parse(path).getroot()
        self.target = None
        self.categories = []
        self.sets = []
        self.rules = {}
        self.has_costs = any(local(e.tag) == "MisclassificationCost" for e in root.iter())
        for model in (e for e in root.iter() if local(e.tag) == "RuleSetModel"):
            for field in model.iter():
                if local(field.tag) == "MiningField" and field.get("usageType") in (
                        "predicted", "target"):
                    self.target = field.get("name")
            rule_set = next(e for e in model.iter() if local(e.tag) == "RuleSet")
            method = next(e for e in rule_set if local(e.tag) == "RuleSelectionMethod")
            entry = {
                "method": method.get("criterion"),
                "default": rule_set.get("defaultScore"),
                "default_confidence": float(rule_set.get("defaultConfidence", "0")),
                "rules": [],
            }
            for rule in rule_set:
                if local(rule.tag) != "SimpleRule":
                    continue
                record = {
                    "id": rule.get("id"),
                    "score": rule.get("score"),
                    "weight": float(rule.get("weight", "1")),
                    "confidence": float(rule.get("confidence", "1")),
                    "set": len(self.sets),
                }
                entry["rules"].append(record)
                self.rules[record["id"]] = record
            self.sets.append(entry)
        for field in (e for e in root.iter() if local(e.tag) == "DataField"):
            if field.get("name") == self.target:
                self.categories = [v.get("value") for v in field if local(v.tag) == "Value"]


def choice(rule_set, fired):
    """(category, value, deciding rule id or None) of one rule set."""
    if not fired:
        return rule_set["default"], rule_set["default_confidence"], None
    method = rule_set["method"]
    if method in ("firstHit", "weightedMax"):
        best = fired[0]
        for rule in fired[1:]:
            if rule["weight"] > best["weight"]:
                best = rule
        return best["score"], best["confidence"], best["id"]
    sums = {}
    best_score, best_sum = None, 0.0
    for rule in fired:
        sums[rule["score"]] = sums.get(rule["score"], 0.0) + rule["weight"]
        if sums[rule["score"]] > best_sum:
            best_score, best_sum = rule["score"], sums[rule["score"]]
    return best_score, best_sum / len(fired), None


def heaviest(fired, score):
    best = None
    for rule in fired:
        if rule["score"] == score and (best is None or rule["weight"] > best["weight"]):
            best = rule
    return best["id"] if best else None


def deciding(rules, ids, prediction):
    """("rule", id) / ("default", set) / ("cost", None) for one case."""
    per_set = [[] for _ in rules.sets]
    for rule_id in ids:
        per_set[rules.rules[rule_id]["set"]].append(rules.rules[rule_id])
    if len(rules.sets) == 1:
        fired = per_set[0]
        if not fired:
            return ("default", 0)
        rule_id = heaviest(fired, prediction)
        if rule_id is None:
            return ("cost", None)
        return ("rule", rule_id)
    best = None
    for index, rule_set in enumerate(rules.sets):
        score, value, rule_id = choice(rule_set, per_set[index])
        if rule_set["method"] == "weightedSum" and per_set[index]:
            rule_id = heaviest(per_set[index], score)
        if score == prediction and (best is None or value > best[1]):
            best = (index, value, rule_id)
    if best is None:
        return ("cost", None)
    return ("rule", best[2]) if best[2] is not None else ("default", best[0])


def check_entity_ids(label, rules, rows):
    """The entityId and warning output fields name what the report counts
    as having decided each case."""
    failures = []
    for number, row in enumerate(rows, start=1):
        ids = [i for i in row["rule_ids"].split(";") if i]
        kind, what = deciding(rules, ids, row["prediction"])
        want_id = what if kind == "rule" else ""
        want_why = "no rule fired: the default score" if kind == "default" else ""
        if row["decider"] != want_id or row["why"] != want_why:
            failures.append(f"{label}: row {number}: entityId {row['decider']!r}, warning "
                            f"{row['why']!r}; the report counts {kind} {what!r}")
    return failures


def run(score, model, cases, report, extra=()):
    result = subprocess.run([score, "-q", "--report", report, *extra, model, cases],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"ruleset-score failed on {cases}: {result.stderr}")
    return list(csv.DictReader(io.StringIO(result.stdout)))


def expected_counts(rules, rows, outcome):
    ids_of = {rule_id: 0 for rule_id in rules.rules}
    # Under --pmml-standard a case with an invalid value has no result.
    invalid = [row for row in rows if row.get("invalid")]
    rows = [row for row in rows if not row.get("invalid")]
    counts = {
        "cases": len(rows), "invalid": len(invalid), "default": 0, "cost": 0, "known": 0, "correct": 0,
        "fired": dict(ids_of), "decided": dict(ids_of), "fired_known": dict(ids_of),
        "fired_correct": dict(ids_of), "decided_known": dict(ids_of),
        "decided_correct": dict(ids_of), "predicted": {}, "confusion": {},
        "set_rule": [0] * len(rules.sets), "set_default": [0] * len(rules.sets),
    }
    for row in rows:
        ids = [i for i in row["rule_ids"].split(";") if i]
        prediction = row["prediction"]
        truth = row.get(outcome, "") if outcome else ""
        known = truth != ""
        if known and truth not in rules.categories:
            truth_label = "(other value)"
        else:
            truth_label = truth
        right = known and prediction != "" and prediction == truth
        label = prediction if prediction != "" else "(no prediction)"
        counts["predicted"][label] = counts["predicted"].get(label, 0) + 1
        for rule_id in ids:
            counts["fired"][rule_id] += 1
            if known:
                counts["fired_known"][rule_id] += 1
                if rules.rules[rule_id]["score"] == truth:
                    counts["fired_correct"][rule_id] += 1
        kind, what = deciding(rules, ids, prediction)
        if kind == "rule":
            counts["decided"][what] += 1
            counts["set_rule"][rules.rules[what]["set"]] += 1
            if known:
                counts["decided_known"][what] += 1
                counts["decided_correct"][what] += int(right)
        elif kind == "default":
            counts["default"] += 1
            counts["set_default"][what] += 1
        else:
            counts["cost"] += 1
        if known:
            counts["known"] += 1
            counts["correct"] += int(right)
            key = (truth_label, prediction if prediction != "" else "(none)")
            counts["confusion"][key] = counts["confusion"].get(key, 0) + 1
    return counts


def percent(numerator, denominator):
    return f"{100.0 * numerator / denominator:.1f} %" if denominator else "\u2013"


def check_report(label, rules, rows, report, outcome):
    failures = []

    def same(what, got, want):
        if got != want:
            failures.append(f"{label}: {what}: the report has {got!r}, the output gives {want!r}")

    want = expected_counts(rules, rows, outcome)
    with open(report, encoding="utf-8") as f:
        text = f.read()
    if "http://" in text.replace("http://www.w3.org/", "") or "https://" in text:
        failures.append(f"{label}: the page refers to the network")
    root = report_dom.parse(text)
    summary = report_dom.summary(root)
    same("cases", summary.get("cases"), str(want["cases"]))
    standard = bool(rows) and "invalid" in rows[0]
    same("invalid", summary.get("invalid"), str(want["invalid"]) if standard else None)
    same("default-decided", summary.get("default-decided"), str(want["default"]))
    if rules.has_costs:
        same("cost-decided", summary.get("cost-decided"), str(want["cost"]))
    never = sum(1 for n in want["fired"].values() if n == 0)
    same("never-fired", summary.get("never-fired"), str(never))
    if outcome:
        same("known", summary.get("known"), str(want["known"]))
        same("accuracy", summary.get("accuracy"), percent(want["correct"], want["known"]))
    else:
        same("known (no outcome)", summary.get("known"), None)
    table = report_dom.rule_table(root)
    same("rules listed", sorted(table), sorted(rules.rules))
    for rule_id, row in table.items():
        same(f"{rule_id} fired", row.get("fired"), str(want["fired"][rule_id]))
        same(f"{rule_id} decided", row.get("decided"), str(want["decided"][rule_id]))
        same(f"{rule_id} share", row.get("share of cases"),
             percent(want["decided"][rule_id], want["cases"]))
        if outcome:
            same(f"{rule_id} record count", row.get("record count observed"),
                 str(want["fired_known"][rule_id]))
            same(f"{rule_id} correct", row.get("correct observed"),
                 str(want["fired_correct"][rule_id]))
            same(f"{rule_id} precision", row.get("precision"),
                 percent(want["decided_correct"][rule_id], want["decided_known"][rule_id]))
    predictions = report_dom.chart_table(root, "chart-predictions")
    same("predictions", {k: int(v) for k, v in predictions.items() if int(v) > 0},
         want["predicted"])
    deciders = report_dom.chart_table(root, "chart-deciders")
    if len(rules.sets) > 1 or rules.has_costs:
        got = {k: int(v) for k, v in deciders.items()}
        expect = {}
        for index in range(len(rules.sets)):
            expect[f"rule set {index + 1}, a rule"] = want["set_rule"][index]
            expect[f"rule set {index + 1}, its default"] = want["set_default"][index]
        if rules.has_costs:
            expect["the cost matrix"] = want["cost"]
        same("deciders", got, expect)
    else:
        same("deciders chart", deciders, None)
    matrix = report_dom.confusion(root)
    if outcome:
        same("confusion", {k: v for k, v in matrix.items() if v > 0}, want["confusion"])
    else:
        same("confusion (no outcome)", matrix, None)
    return failures


def write_outcome_copy(cases, target, categories, path, seed, column=None):
    """`cases` with a true-outcome column of drawn values added."""
    rng = random.Random(seed)
    with open(cases, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    rows[0].append(column or target)
    # A numeric target's cells must be numbers: its other value is one.
    other = "99" if all(c.lstrip("-").isdigit() for c in categories) else "elsewhere"
    for row in rows[1:]:
        draw = rng.random()
        row.append("" if draw < 0.15 else other if draw < 0.3 else rng.choice(categories))
    with open(path, "w", newline="", encoding="utf-8") as f:
        csv.writer(f, lineterminator="\n").writerows(rows)


def generated_document(seed, methods, defaults=True):
    """A document of one rule set per method on fields x0..x3, target y;
    without `defaults` its rule sets write no defaultScore and no
    defaultConfidence."""
    rng = random.Random(seed)
    categories = ["a", "b", "c"]
    fields = "".join(f'<DataField name="x{i}" optype="continuous" dataType="double"/>'
                     for i in range(4))
    values = "".join(f'<Value value="{c}"/>' for c in categories)
    models = []
    for index, method in enumerate(methods):
        rules = []
        for r in range(rng.randint(4, 30)):
            field = rng.randrange(4)
            op = rng.choice(["lessThan", "greaterOrEqual", "greaterThan", "lessOrEqual"])
            threshold = round(rng.uniform(0, 100), 1)
            if r == 0:
                op, threshold = "greaterThan", 1000  # never fires
            predicate = (f'<SimplePredicate field="x{field}" operator="{op}" '
                         f'value="{threshold}"/>')
            if rng.random() < 0.3:
                other = (field + rng.randint(1, 3)) % 4
                predicate = ('<CompoundPredicate booleanOperator="and">' + predicate +
                             f'<SimplePredicate field="x{other}" operator="lessThan" '
                             f'value="{round(rng.uniform(20, 100), 1)}"/></CompoundPredicate>')
            weight = rng.choice([0.25, 0.5, 0.75, 1.0, 1.0])
            confidence = rng.choice([0.2, 0.4, 0.6, 0.8, 0.9])
            stats = ""
            if rng.random() < 0.5:
                count = rng.randint(10, 500)
                stats = f' recordCount="{count}" nbCorrect="{int(count * confidence)}"'
            rules.append(f'<SimpleRule id="m{index}r{r}" score="{rng.choice(categories)}" '
                         f'weight="{weight}" confidence="{confidence}"{stats}>'
                         f'{predicate}</SimpleRule>')
        # The first model's Output names the deciding rule, for
        # --output-fields (ignored without it).
        output = ('<Output><OutputField name="decider" feature="entityId"/>'
                  '<OutputField name="why" feature="warning"/></Output>' if index == 0 else "")
        models.append(
            '<RuleSetModel functionName="classification"><MiningSchema>' +
            "".join(f'<MiningField name="x{i}"/>' for i in range(4)) +
            '<MiningField name="y" usageType="predicted"/></MiningSchema>' + output +
            (f'<RuleSet defaultScore="{rng.choice(categories)}" defaultConfidence="0.3">'
             if defaults else "<RuleSet>") +
            f'<RuleSelectionMethod criterion="{method}"/>' + "".join(rules) +
            "</RuleSet></RuleSetModel>")
    return ('<?xml version="1.0"?><PMML version="4.2" xmlns="http://www.dmg.org/PMML-4_2">'
            f'<Header/><DataDictionary>{fields}<DataField name="y" optype="categorical" '
            f'dataType="string">{values}</DataField></DataDictionary>' + "".join(models) +
            "</PMML>")


def generated_cases(seed, count, path, bad=0.0):
    """`count` cases of x0..x3 and y; a share `bad` of the x cells is no
    number."""
    rng = random.Random(seed)
    with open(path, "w", encoding="utf-8") as f:
        f.write("x0,x1,x2,x3,y\n")
        for _ in range(count):
            cells = ["" if rng.random() < 0.05 else "n/a" if rng.random() < bad else
                     str(round(rng.uniform(0, 100), 2)) for _ in range(4)]
            draw = rng.random()
            cells.append("" if draw < 0.1 else "d" if draw < 0.13 else rng.choice("abc"))
            f.write(",".join(cells) + "\n")


def main():
    score, examples, scratch = sys.argv[1:4]
    os.makedirs(scratch, exist_ok=True)
    failures = []
    checked = 0
    for name in sorted(os.listdir(examples)):
        folder = os.path.join(examples, name)
        model = os.path.join(folder, "model.pmml")
        if not os.path.isfile(model):
            continue
        rules = Rules(model)
        report = os.path.join(scratch, f"{name}.html")
        rows = run(score, model, os.path.join(folder, "cases.csv"), report)
        failures += check_report(f"{name}", rules, rows, report, None)
        with_outcome = os.path.join(scratch, f"{name}-outcome.csv")
        write_outcome_copy(os.path.join(folder, "cases.csv"), rules.target, rules.categories,
                           with_outcome, seed=len(name))
        rows = run(score, model, with_outcome, report)
        failures += check_report(f"{name} with outcome", rules, rows, report, rules.target)
        # The outcome under another name, named by --report-target.
        renamed = os.path.join(scratch, f"{name}-truth.csv")
        write_outcome_copy(os.path.join(folder, "cases.csv"), rules.target, rules.categories,
                           renamed, seed=len(name) + 1, column="truth")
        rows = run(score, model, renamed, report, ["--report-target", "truth"])
        failures += check_report(f"{name} --report-target", rules, rows, report, "truth")
        checked += 3
    plans = [["firstHit"], ["weightedSum"], ["weightedMax"],
             ["firstHit", "weightedMax", "weightedSum"], ["weightedSum", "weightedSum"]]
    for seed, methods in enumerate(plans):
        model = os.path.join(scratch, f"generated-{seed}.pmml")
        with open(model, "w", encoding="utf-8") as f:
            f.write(generated_document(seed, methods))
        cases = os.path.join(scratch, f"generated-{seed}.csv")
        generated_cases(seed, 3000, cases)
        rules = Rules(model)
        for threads in ("1", "3"):
            report = os.path.join(scratch, f"generated-{seed}-{threads}.html")
            extra = ["--threads", threads] + (["--output-fields"] if threads == "1" else [])
            rows = run(score, model, cases, report, extra)
            label = f"generated {'+'.join(methods)}, {threads} worker(s)"
            failures += check_report(label, rules, rows, report, "y")
            if threads == "1":
                failures += check_entity_ids(label, rules, rows)
            checked += 1
        # Without the outcome: the same cases with the column named otherwise.
        blind = os.path.join(scratch, f"generated-{seed}-blind.csv")
        with open(cases, encoding="utf-8") as f, open(blind, "w", encoding="utf-8") as out:
            out.write(f.read().replace("x0,x1,x2,x3,y\n", "x0,x1,x2,x3,z\n", 1))
        report = os.path.join(scratch, f"generated-{seed}-blind.html")
        rows = run(score, model, blind, report)
        failures += check_report(f"generated {'+'.join(methods)} without outcome", rules, rows,
                                 report, None)
        # --pmml-standard: cells that are no number make invalid cases.
        spoilt = os.path.join(scratch, f"generated-{seed}-spoilt.csv")
        generated_cases(seed, 3000, spoilt, bad=0.02)
        report = os.path.join(scratch, f"generated-{seed}-standard.html")
        rows = run(score, model, spoilt, report, ["--pmml-standard", "--threads", "2"])
        if not any(row["invalid"] for row in rows):
            failures.append(f"generated {'+'.join(methods)}: no invalid case to count")
        failures += check_report(f"generated {'+'.join(methods)} --pmml-standard", rules, rows,
                                 report, "y")
        checked += 2
        if len(methods) == 1:
            # No defaultScore: under --pmml-standard a case no rule fires
            # for has no prediction and no confidence, in the report too.
            bare = os.path.join(scratch, f"generated-{seed}-bare.pmml")
            with open(bare, "w", encoding="utf-8") as f:
                f.write(generated_document(seed, methods, defaults=False))
            report = os.path.join(scratch, f"generated-{seed}-bare.html")
            rows = run(score, bare, cases, report, ["--pmml-standard", "--threads", "2"])
            if not any(row["prediction"] == "" for row in rows):
                failures.append(f"generated {methods[0]} without defaults: no case without "
                                "a prediction")
            failures += check_report(f"generated {methods[0]} without defaults --pmml-standard",
                                     Rules(bare), rows, report, "y")
            checked += 1
    for failure in failures[:40]:
        print(failure)
    if failures:
        print(f"{len(failures)} differences")
        return 1
    print(f"the reports of {checked} runs agree with the scored output")
    return 0


if __name__ == "__main__":
    sys.exit(main())
