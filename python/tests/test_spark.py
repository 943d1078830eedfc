"""rulesetmodel.spark on a local[2] session: the same scores as
Model.score, one translation per Python worker process, the output column
names, and a bad value failing the task or landing in the error column."""

import os
import shutil
import sys

import numpy as np
import pandas as pd
import pytest

pyspark = pytest.importorskip("pyspark", reason="pyspark is not installed")
pytest.importorskip("pyarrow", reason="pyarrow is not installed (pip install '.[spark]')")
if shutil.which("java") is None and "JAVA_HOME" not in os.environ:
    pytest.skip("Spark needs Java, which is not on PATH", allow_module_level=True)

from pyspark.ml import Pipeline  # noqa: E402
from pyspark.sql import SparkSession  # noqa: E402

import rulesetmodel  # noqa: E402
import rulesetmodel.spark  # noqa: E402
from conftest import ROOT, package_outcomes, same_outcomes  # noqa: E402

FIRST_HIT = ROOT / "examples" / "01-first-hit" / "model.pmml"


@pytest.fixture(scope="module")
def spark():
    # The workers run this Python, which has the package.
    os.environ.setdefault("PYSPARK_PYTHON", sys.executable)
    session = (SparkSession.builder.master("local[2]").appName("rulesetmodel-tests")
               .config("spark.ui.enabled", "false")
               .config("spark.sql.shuffle.partitions", "4")
               .config("spark.sql.execution.arrow.maxRecordsPerBatch", "500")
               .getOrCreate())
    session.sparkContext.setLogLevel("ERROR")
    yield session
    session.stop()


def _cases(rows, seed=7):
    rng = np.random.default_rng(seed)
    income = rng.uniform(0, 90000, rows)
    income[::11] = np.nan
    return pd.DataFrame({
        "id": np.arange(rows),
        "age": rng.integers(15, 80, rows).astype(float),
        "income": income,
        "employment": rng.choice(["employed", "self-employed", "unemployed", None], rows),
    })


def _outcomes(rows):
    return [(r["prediction"], r["confidence"], list(r["rule_ids"])) for r in rows]


def test_scores_like_model_score_translating_once_per_worker_process(spark):
    model = rulesetmodel.load(FIRST_HIT)
    cases = _cases(4000)
    df = spark.createDataFrame(cases).repartition(8)
    scored = rulesetmodel.spark.score(df, model, threads=2)
    assert scored.columns == list(cases.columns) + ["prediction", "confidence", "rule_ids"]
    assert [f.dataType.simpleString() for f in scored.schema.fields[-3:]] == \
        ["string", "double", "array<string>"]
    rows = sorted(scored.collect(), key=lambda r: r["id"])
    assert same_outcomes(_outcomes(rows), package_outcomes(model.score(cases)))

    # The batch function score() runs, wrapped to report from each batch the
    # worker's process and the translations it has made.
    inner = rulesetmodel.spark._scorer(model._data, model._source_name, model._options,
                                       {"threads": 1, "invalid_as_missing": False}, {}, None)

    def probe(batches):
        for out in inner(batches):
            yield pd.DataFrame({"pid": [os.getpid()], "rows": [len(out)],
                                "translations": [rulesetmodel.translation_count()]})

    report = df.mapInPandas(probe, "pid long, rows long, translations long").toPandas()
    assert report["rows"].sum() == len(cases)
    assert len(report) > report["pid"].nunique()  # workers scored several batches
    assert (report["translations"] == 1).all()


def test_transformer_in_a_pipeline_names_its_columns(spark):
    model = rulesetmodel.load(FIRST_HIT)
    cases = _cases(50)
    df = spark.createDataFrame(cases)
    stage = rulesetmodel.spark.RuleSetTransformer(model, predictionCol="risk",
                                                  confidenceCol="p", ruleIdsCol="fired")
    scored = Pipeline(stages=[stage]).fit(df).transform(df)
    assert scored.columns == list(cases.columns) + ["risk", "p", "fired"]
    rows = sorted(scored.collect(), key=lambda r: r["id"])
    expected = package_outcomes(model.score(cases))
    assert same_outcomes([(r["risk"], r["p"], list(r["fired"])) for r in rows], expected)
    # A name the input already has is refused before any job runs.
    with pytest.raises(ValueError, match="already has the column age"):
        rulesetmodel.spark.score(df, model, prediction_col="age")


def test_bad_value_fails_the_task_or_fills_the_error_column(spark):
    model = rulesetmodel.load(FIRST_HIT)
    cases = pd.DataFrame({"id": [1, 2, 3, 4], "age": ["30", "abc", "20", "1x"],
                          "income": [50000.0, 1.0, None, 2.0],
                          "employment": ["employed", "unemployed", None, "employed"]})
    df = spark.createDataFrame(cases).coalesce(1)
    with pytest.raises(Exception) as failure:
        rulesetmodel.spark.score(df, model).collect()
    text = str(failure.value)
    assert 'column "age": "abc" in numeric field "age" is not a number' in text
    assert "the row: income=1.0, age='abc', employment='unemployed'" in text

    scored = rulesetmodel.spark.score(df, model, error_column="error")
    rows = {r["id"]: r for r in scored.collect()}
    good = cases[cases["id"].isin([1, 3])]
    expected = dict(zip(good["id"], package_outcomes(model.score(good))))
    for key in (1, 3):
        assert rows[key]["error"] is None
        assert same_outcomes(_outcomes([rows[key]]), [expected[key]])
    for key, text in ((2, "abc"), (4, "1x")):
        assert rows[key]["prediction"] is None and rows[key]["rule_ids"] is None
        assert rows[key]["error"].startswith('column "age": "%s" in numeric field' % text)


def test_output_fields_become_typed_columns(spark):
    # The document's output fields (ruleset-score --output-fields) pass
    # through as Model.score's options do: texts as strings, confidences as
    # doubles.
    text = FIRST_HIT.read_text().replace(
        "<RuleSet ", '<Output><OutputField name="rule" feature="entityId"/>'
        '<OutputField name="conf" feature="confidence"/></Output><RuleSet ', 1)
    model = rulesetmodel.loads(text)
    cases = _cases(300)
    expected = model.score(cases, output_fields=True)
    scored = rulesetmodel.spark.score(spark.createDataFrame(cases), model, output_fields=True)
    assert dict(scored.dtypes)["rule"] == "string" and dict(scored.dtypes)["conf"] == "double"
    rows = scored.orderBy("id").collect()
    assert [r["rule"] for r in rows] == expected["rule"].tolist()
    assert [r["conf"] for r in rows] == expected["conf"].tolist()


def test_report_and_coverage_count_as_the_pandas_call_on_the_same_rows(spark):
    model = rulesetmodel.load(FIRST_HIT)
    cases = _cases(1500)
    rng = np.random.default_rng(3)
    outcomes = np.array(model.categories + ["other", None], dtype=object)
    cases[model.target] = outcomes[rng.integers(0, len(outcomes), len(cases))]
    # Two partitions of two Arrow batches each (at most 500 rows a batch).
    df = spark.createDataFrame(cases).repartition(2)
    rows = df.toPandas()
    page = rulesetmodel.spark.report(df, model, threads=2)
    label = "Spark DataFrame (%d cases)" % len(rows)
    assert label in page
    assert page.replace(label, "data (%d cases)" % len(rows)) == model.report(rows)
    pd.testing.assert_frame_equal(rulesetmodel.spark.coverage(df, model, target="employment"),
                                  model.coverage(rows, target="employment"))
