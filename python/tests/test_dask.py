import re
import numpy as np
import pandas as pd
import pytest

import rulesetmodel
import rulesetmodel.dask
from conftest import ROOT, assert_same_scores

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
