import re
import sys
import warnings

import numpy as np
import pandas as pd
import pytest

import rulesetmodel
import rulesetmodel.dask
from conftest import ROOT, assert_same_scores

sys.path.insert(0, str(ROOT / "tests" / "report"))
import report_dom  # noqa: E402

dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")


def generated_cases(rows, seed=11):
    """Cases for the first-hit example with every kind of column: float64
    with NaN, int64, object strings with None and unknown categories."""
    rng = np.random.default_rng(seed)
    employment = np.array(["employed", "self-employed", "unemployed", "retired", None],
                          dtype=object)
    return pd.DataFrame({
        "income": np.where(rng.random(rows) < 0.05, np.nan, rng.uniform(0, 100000, rows)),
        "age": rng.integers(16, 80, rows),
        "employment": employment[rng.integers(0, len(employment), rows)],
    })


def test_local_cluster_scores_like_model_score_translating_once_per_worker():
    model = rulesetmodel.load(ROOT / "examples" / "01-first-hit" / "model.pmml")
    cases = generated_cases(1_000_000)
    expected = model.score(cases)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        ddf = dd.from_pandas(cases, npartitions=16)
        scored = rulesetmodel.dask.score(ddf, model)
        assert list(scored.columns) == ["prediction", "confidence", "rule_ids"]
        assert scored.npartitions == 16
        assert scored.divisions == ddf.divisions
        result = scored.compute()
        # A second graph ships the model again; the workers keep the first
        # translation.
        small = dd.from_pandas(cases.head(4000), npartitions=8)
        again = rulesetmodel.dask.score(small, model).compute()
        counts = client.run(rulesetmodel.translation_count)
    assert len(counts) == 2
    assert sorted(counts.values()) == [1, 1], counts
    assert_same_scores(result, expected)
    assert_same_scores(again, expected.head(4000))


def test_meta_matches_a_scored_partition():
    model = rulesetmodel.load(ROOT / "examples" / "01-first-hit" / "model.pmml")
    cases = generated_cases(100)
    ddf = dd.from_pandas(cases, npartitions=3)
    scored = rulesetmodel.dask.score(ddf, model)
    # The synchronous scheduler: no cluster needed to compare the meta.
    result = scored.compute(scheduler="sync")
    assert result.dtypes.equals(scored._meta.dtypes)
    pd.testing.assert_frame_equal(result, model.score(cases))
    with pytest.raises(TypeError):
        rulesetmodel.dask.score(cases, model)
    # Task names follow the document, not the object.
    again = rulesetmodel.load(ROOT / "examples" / "01-first-hit" / "model.pmml")
    assert rulesetmodel.dask.score(ddf, again)._name == scored._name
    other = rulesetmodel.load(ROOT / "examples" / "04-vote" / "model.pmml")
    assert rulesetmodel.dask.score(ddf, other)._name != scored._name


def test_read_csv_with_model_dtypes_over_files_that_differ_and_rule_ids_text(tmp_path, run_host):
    # The example's cases in two files: whole numbers only in the first,
    # missing values in the second, which read alone give int64 and float64.
    folder = ROOT / "examples" / "03-weighted-max"
    model = rulesetmodel.load(folder / "model.pmml")
    lines = (folder / "cases.csv").read_text().splitlines(keepends=True)
    (tmp_path / "cases-1.csv").write_text("".join(lines[:5]))
    (tmp_path / "cases-2.csv").write_text(lines[0] + "".join(lines[5:]))
    assert model.dtypes == {"weight_g": np.float64, "color": object, "diameter_cm": np.float64,
                            "fruit": object}
    ddf = dd.read_csv(str(tmp_path / "cases-*.csv"), dtype=model.dtypes)
    result = rulesetmodel.dask.score(ddf, model, rule_ids_text=True).compute(scheduler="sync")
    host = run_host(folder / "model.pmml", "".join(lines))
    assert host.returncode == 0, host.stderr
    host_rule_ids = [line.rsplit(",", 1)[-1] for line in host.stdout.splitlines()[1:]]
    assert any(";" in ids for ids in host_rule_ids) and "" in host_rule_ids
    assert list(result["rule_ids"]) == host_rule_ids


def test_pmml_standard_travels_with_the_model_into_the_graph():
    import pickle
    from dask.base import tokenize
    from test_model_errors_and_pickling import UNWEIGHTED_MODEL
    standard = rulesetmodel.loads(UNWEIGHTED_MODEL, pmml_standard=True)
    unwrapped = rulesetmodel.loads(UNWEIGHTED_MODEL, unwrap_compounds=True)
    # Different options, different task names: a worker never reuses the
    # other translation.
    assert tokenize(standard) != tokenize(unwrapped)
    cases = pd.DataFrame({"x": [5.0, 1.5, np.nan, 2.5]})
    expected = standard.score(cases)
    assert not expected.equals(unwrapped.score(cases))
    # What a worker receives is the pickled model.
    shipped = pickle.loads(pickle.dumps(standard))
    scored = rulesetmodel.dask.score(dd.from_pandas(cases, npartitions=2), shipped)
    assert_same_scores(scored.compute(scheduler="sync"), expected)


def test_a_bad_value_names_its_partition(tmp_path):
    model = rulesetmodel.load(ROOT / "examples" / "01-first-hit" / "model.pmml")
    # Three files, one partition each; each partition's index starts at 0.
    for part, ages in enumerate([["30", "40"], ["50", "60"], ["70", "old"]]):
        (tmp_path / ("cases-%d.csv" % part)).write_text("age\n" + "\n".join(ages) + "\n")
    ddf = dd.read_csv(str(tmp_path / "cases-*.csv"), dtype={"age": object})
    assert ddf.npartitions == 3
    with pytest.raises(ValueError, match=r'^partition 2: row 1, column "age": "old"'):
        rulesetmodel.dask.score(ddf, model).compute(scheduler="sync")
    lenient = rulesetmodel.dask.score(ddf, model, invalid_as_missing=True).compute(scheduler="sync")
    assert len(lenient) == 6
    # With read_csv's path column the message names the file as well.
    with_paths = dd.read_csv(str(tmp_path / "cases-*.csv"), dtype={"age": object},
                             include_path_column=True)
    bad_file = re.escape(str(tmp_path / "cases-2.csv"))
    with pytest.raises(ValueError, match=r'^partition 2 \(file .*%s\): row 1, column "age"' % bad_file):
        rulesetmodel.dask.score(with_paths, model).compute(scheduler="sync")


def _with_truth(cases, column, categories, seed=5):
    """``cases`` with a true outcome drawn from ``categories``, some missing
    and some another value."""
    rng = np.random.default_rng(seed)
    values = np.array(list(categories) + ["other", None], dtype=object)
    return cases.assign(**{column: values[rng.integers(0, len(values), len(cases))]})


def _as_pandas_page(page, ddf, cases):
    label = "Dask DataFrame of %s (%d cases)" % (
        "1 partition" if ddf.npartitions == 1 else "%d partitions" % ddf.npartitions, cases)
    assert label in page
    return page.replace(label, "data (%d cases)" % cases)


def test_report_and_coverage_count_as_the_pandas_call_on_the_same_rows():
    model = rulesetmodel.load(ROOT / "examples" / "01-first-hit" / "model.pmml")
    cases = generated_cases(3000)
    truth = _with_truth(cases, model.target, model.categories)
    other = _with_truth(cases, "truth", model.categories, seed=6)
    # (frame, partitions, target): 20 partitions take two merge levels.
    for frame, partitions, target in [(cases, 3, None), (truth, 3, None), (other, 3, "truth"),
                                      (truth, 20, None), (truth, 1, None)]:
        ddf = dd.from_pandas(frame, npartitions=partitions)
        rows = ddf.compute()  # the rows as the partitions hold them
        # The default, threaded scheduler: partitions counted at once.
        page = rulesetmodel.dask.report(ddf, model, target=target, threads=2)
        assert _as_pandas_page(page, ddf, len(rows)) == model.report(rows, target=target)
        table = rulesetmodel.dask.coverage(ddf, model, target=target)
        pd.testing.assert_frame_equal(table, model.coverage(rows, target=target))
    assert rulesetmodel.dask.coverage(ddf, model)["record_count"].sum() > 0
    with pytest.raises(ValueError, match='no column "truth"'):
        rulesetmodel.dask.report(dd.from_pandas(cases, npartitions=2), model, target="truth")
    with pytest.raises(TypeError):
        rulesetmodel.dask.report(cases, model)


def test_report_under_pmml_standard_counts_invalid_rows_and_names_a_bad_partition():
    model = rulesetmodel.load(ROOT / "examples" / "01-first-hit" / "model.pmml",
                              pmml_standard=True)
    cases = _with_truth(generated_cases(600).astype({"income": object}), model.target,
                        model.categories)
    cases.loc[[5, 250, 590], "income"] = "abc"
    ddf = dd.from_pandas(cases, npartitions=3)
    rows = ddf.compute()
    page = rulesetmodel.dask.report(ddf, model)
    expected = model.report(rows)
    assert _as_pandas_page(page, ddf, len(rows)) == expected
    # "abc", and "retired", which the document does not declare.
    with pytest.warns(UserWarning, match="invalid value"):
        invalid = model.score(rows)["invalid"]
    assert (invalid == "income").sum() == 3 and (invalid == "employment").sum() > 0
    assert report_dom.summary(report_dom.parse(page))["invalid"] == str(invalid.notna().sum())
    # Without the option, a bad value names its partition; the client alone
    # warns of a frame that names no field.
    plain = rulesetmodel.load(ROOT / "examples" / "01-first-hit" / "model.pmml")
    one_bad = dd.from_pandas(cases.assign(income=cases["income"].where(cases.index >= 500, 1.0)),
                             npartitions=3)
    with pytest.raises(ValueError, match=r'^partition 2: row 590, column "income": "abc"'):
        rulesetmodel.dask.coverage(one_bad, plain)
    lenient = rulesetmodel.dask.coverage(ddf, plain, invalid_as_missing=True)
    pd.testing.assert_frame_equal(lenient, plain.coverage(rows, invalid_as_missing=True))
    unnamed = pd.DataFrame({"x": range(40)})
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        blind = rulesetmodel.dask.coverage(dd.from_pandas(unnamed, npartitions=4), plain)
    assert len(caught) == 1 and "income" in str(caught[0].message)
    with pytest.warns(UserWarning, match="income"):
        pd.testing.assert_frame_equal(blind, plain.coverage(unnamed))


def test_report_on_a_cluster_ships_counts_not_rows():
    model = rulesetmodel.load(ROOT / "examples" / "04-vote" / "model.pmml")
    cases = pd.read_csv(ROOT / "examples" / "04-vote" / "cases.csv")
    frame = _with_truth(pd.concat([cases] * 500, ignore_index=True), model.target,
                        model.categories)
    ddf = dd.from_pandas(frame, npartitions=6)
    rows = ddf.compute()
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster):
        page = rulesetmodel.dask.report(ddf, model)
    assert _as_pandas_page(page, ddf, len(rows)) == model.report(rows)
