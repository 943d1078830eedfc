#!/usr/bin/python3
"""Python package throughput beside ruleset-score, in one run.

    scripts/bench python [--rows N] [--workers 1,2,4]     # BENCH_RUNS runs each
    /usr/bin/python3 bench/python_bench.py [--build build-bench] [--rows N] [--runs N]

The 100-rule weightedSum model of the end-to-end benchmark (10 numeric
fields) and 1,000,000 generated cases, as CSV for ruleset-score and as a
DataFrame (read from the same CSV) for Model.score. Figures are medians of
--runs runs:
  * ruleset-score --threads 1 and 4 on the CSV (writing to /dev/null);
  * one case per call: Model.score on a one-row DataFrame (ten float64
    columns) and on a dict of one-element arrays, Model.score_one on a
    dict of scalars, Model.score_arrays on the one-row frame, each in µs
    and as a ratio to the extension's own call on prepared one-row columns
    in the same run;
  * Model.score and Model.score_arrays with threads 1 and 4 on the
    DataFrame, and read_csv plus Model.score for the same end-to-end work
    as the command-line host;
  * rulesetmodel.dask.score on a LocalCluster of 1, 2 and 4 worker
    processes (one thread each) over the frame in 16 partitions held by the
    workers; the scored frame is persisted on the workers, not gathered;
  * with pyspark: rulesetmodel.spark.score on local[4] beside Model.score
    threads=4 and the Arrow round trip alone, per core.
"""

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
SHAPE = ["--rules", "100", "--method", "weightedSum", "--predictors", "numeric",
         "--fields", "10", "--fire", "0.05", "--seed", "1"]


def median_seconds(runs, action):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def line(what, rows, seconds):
    print("%-46s %9.3f s %12.0f rows/s" % (what, seconds, rows / seconds), flush=True)


def one_call_rows(model, frame, runs):
    """The cost of one call with one case, against the extension's call on
    the same case's columns prepared beforehand (the scoring and the
    result arrays, none of the package's Python)."""
    import numpy as np
    import pandas as pd
    one = frame.head(1).copy()
    arrays = {name: one[name].to_numpy() for name in one.columns}
    scalars = {name: float(one[name].iloc[0]) for name in one.columns}
    positions, _ = model._native.match_columns(list(one.columns))
    prepared = [None if p < 0 else np.ascontiguousarray(one.iloc[:, p].to_numpy(np.float64))
                for p in positions]
    calls = 2000

    def per_call(action):
        action()
        times = []
        for _ in range(max(runs, 5)):
            start = time.perf_counter()
            for _ in range(calls):
                action()
            times.append((time.perf_counter() - start) / calls)
        return statistics.median(times)

    native = per_call(lambda: model._native.score(prepared, 1, 1, False, pd.NA))
    print("%-46s %9.1f µs" % ("extension call, one case, columns prepared", native * 1e6))
    for what, action in (
            ("Model.score, one-row DataFrame of 10 columns", lambda: model.score(one)),
            ("Model.score, dict of one-element arrays", lambda: model.score(arrays)),
            ("Model.score_one, dict of scalars", lambda: model.score_one(scalars)),
            ("Model.score_arrays, one-row DataFrame", lambda: model.score_arrays(one))):
        if "score_one" in what and not hasattr(model, "score_one") or \
                "score_arrays" in what and not hasattr(model, "score_arrays"):
            continue  # a build from before these calls (--build)
        seconds = per_call(action)
        print("%-46s %9.1f µs %8.2f x the extension call" % (what, seconds * 1e6,
                                                            seconds / native), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(ROOT / "build-bench"))
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--workers", default="1,2,4")
    args = parser.parse_args()
    build = pathlib.Path(args.build).resolve()
    sys.path.insert(0, str(build / "python"))
    import pandas as pd
    import rulesetmodel

    data = build / "bench-data"
    data.mkdir(exist_ok=True)
    model_path = data / "python-100-weightedSum.pmml"
    csv_path = data / ("python-%d.csv" % args.rows)
    generate = str(build / "generate_pmml")
    if not model_path.exists():
        subprocess.run([generate, *SHAPE, "-o", str(model_path)], check=True)
    if not csv_path.exists():
        subprocess.run([generate, "--csv", str(args.rows), *SHAPE, "-o", str(csv_path)], check=True)

    print("%s CPUs online, load average %.1f %.1f %.1f" % ((os.cpu_count(),) + os.getloadavg()))
    print("model: generate_pmml %s; %d rows; median of %d runs" % (" ".join(SHAPE), args.rows,
                                                                    args.runs))
    host = str(build / "ruleset-score")
    for threads in (1, 4):
        command = [host, "--quiet", "--threads", str(threads), str(model_path), str(csv_path),
                   "-o", os.devnull]
        line("ruleset-score --threads %d (CSV in and out)" % threads, args.rows,
             median_seconds(args.runs, lambda: subprocess.run(command, check=True)))

    model = rulesetmodel.load(model_path)
    frame = pd.read_csv(csv_path)
    line("pandas.read_csv", args.rows, median_seconds(args.runs, lambda: pd.read_csv(csv_path)))
    one_call_rows(model, frame, args.runs)
    for threads in (1, 4):
        model.score(frame.head(1000), threads=threads)  # the copies for the threads
        line("Model.score threads=%d" % threads, args.rows,
             median_seconds(args.runs, lambda: model.score(frame, threads=threads)))
    for threads in (1, 4) if hasattr(model, "score_arrays") else ():
        line("Model.score_arrays threads=%d" % threads, args.rows,
             median_seconds(args.runs, lambda: model.score_arrays(frame, threads=threads)))
    line("read_csv + Model.score threads=1", args.rows,
         median_seconds(args.runs, lambda: model.score(pd.read_csv(csv_path))))

    import dask.dataframe as dd
    import distributed
    import rulesetmodel.dask
    for workers in (int(w) for w in args.workers.split(",") if w):  # --workers "": none
        with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                      dashboard_address=None) as cluster, \
                distributed.Client(cluster) as client:
            ddf = client.persist(dd.from_pandas(frame, npartitions=16))
            distributed.wait(ddf)

            def run():
                scored = client.persist(rulesetmodel.dask.score(ddf, model))
                distributed.wait(scored)
                del scored

            run()  # every worker translates the model once
            line("dask.score, %d worker%s" % (workers, "" if workers == 1 else "s"), args.rows,
                 median_seconds(args.runs, run))


    spark_rows(args, frame, model)


def spark_rows(args, frame, model):
    """rulesetmodel.spark.score on local[4] against Model.score threads=4,
    in rows per second per core, beside the Arrow round trip alone (an
    identity mapInPandas): the frame cached in Spark, the scored rows
    written to Spark's noop sink."""
    try:
        from pyspark.sql import SparkSession
        import pyarrow  # noqa: F401
        import rulesetmodel.spark
    except ImportError:
        print("spark: pyspark or pyarrow is not installed (pip install '.[spark]'): no Spark rows")
        return
    os.environ.setdefault("PYSPARK_PYTHON", sys.executable)
    spark = (SparkSession.builder.master("local[4]").appName("python_bench")
             .config("spark.ui.enabled", "false").config("spark.ui.showConsoleProgress", "false")
             .config("spark.driver.memory", "4g")
             .getOrCreate())
    spark.sparkContext.setLogLevel("ERROR")
    cached = spark.createDataFrame(frame).repartition(16).cache()
    cached.count()

    def noop(df):
        return lambda: df.write.format("noop").mode("overwrite").save()

    arrow = noop(cached.mapInPandas(lambda batches: batches, cached.schema))
    scored = noop(rulesetmodel.spark.score(cached, model))
    arrow()
    scored()  # every Python worker translates the model once
    threads4 = median_seconds(args.runs, lambda: model.score(frame, threads=4))
    arrow_seconds = median_seconds(args.runs, arrow)
    spark_seconds = median_seconds(args.runs, scored)
    for what, seconds in (("Model.score threads=4, per core", threads4),
                          ("Arrow round trip alone, local[4], per core", arrow_seconds),
                          ("spark.score, local[4], per core", spark_seconds)):
        line(what, args.rows / 4, seconds)
    spark.stop()


if __name__ == "__main__":
    main()
