"""rulesetmodel.spark on a standalone cluster of this machine: a master and
two one-core workers on 127.0.0.1, started from pyspark's own launcher and
stopped at the end. A million rows are scored as Model.score scores them,
and one worker killed while the job runs loses nothing: Spark runs the
lost task again on the other worker."""

import json
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.request

import numpy as np
import pandas as pd
import pytest

pyspark = pytest.importorskip("pyspark", reason="pyspark is not installed")
pytest.importorskip("pyarrow", reason="pyarrow is not installed (pip install '.[spark]')")
if shutil.which("java") is None and "JAVA_HOME" not in os.environ:
    pytest.skip("Spark needs Java, which is not on PATH", allow_module_level=True)

if not (pathlib.Path(pyspark.__file__).parent / "bin" / "spark-class").exists():
    pytest.skip("pyspark has no bin/spark-class to start a cluster with", allow_module_level=True)

from pyspark import TaskContext  # noqa: E402
from pyspark.sql import SparkSession, functions as F  # noqa: E402

import rulesetmodel  # noqa: E402
import rulesetmodel.spark  # noqa: E402
from conftest import ROOT, assert_same_scores  # noqa: E402

FIRST_HIT = ROOT / "examples" / "01-first-hit" / "model.pmml"
ROWS = 1_000_000
PARTITIONS = 20
BOUND = 120  # seconds for the whole test, the cluster's start and stop included


class Deadline:
    """The test's time bound: waits fail with what they waited for."""

    def __init__(self, seconds):
        self.seconds = seconds
        self.end = time.monotonic() + seconds

    def left(self):
        return self.end - time.monotonic()

    def wait_for(self, what, ready, step=0.1):
        while not ready():
            if self.left() <= 0:
                pytest.fail("the cluster test passed its %d s bound waiting for %s"
                            % (self.seconds, what))
            time.sleep(step)


def _free_ports(count):
    """``count`` distinct ports free now: each socket stays bound until all
    are chosen, so that the system cannot hand out one port twice (two
    daemons given one port would serve each other's pages)."""
    sockets = [socket.socket() for _ in range(count)]
    try:
        for s in sockets:
            s.bind(("127.0.0.1", 0))
        return [s.getsockname()[1] for s in sockets]
    finally:
        for s in sockets:
            s.close()


def _processes_in(folder):
    """The processes whose working folder is in ``folder``: the executors a
    worker started in its work folder and their Python workers, which put
    themselves in a process group of their own."""
    found = []
    for entry in pathlib.Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                cwd = os.readlink(entry / "cwd")
            except OSError:
                continue
            if cwd == str(folder) or cwd.startswith(str(folder) + os.sep):
                found.append(int(entry.name))
    return found


def _kill(process, folder):
    """Kills a daemon started in a process group of its own, the group (the
    daemon and the executors it started) and what still runs in its work
    folder."""
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    for pid in _processes_in(folder):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    process.wait()


class Cluster:
    """A standalone master and workers of 1 core each on 127.0.0.1, each
    JVM a process group of its own with its log and work folder in
    ``folder``."""

    def __init__(self, folder, deadline):
        self.folder = folder
        self.deadline = deadline
        self.home = pathlib.Path(pyspark.__file__).parent
        self.daemons = []  # (name, process, work folder)
        self.env = dict(os.environ, SPARK_HOME=str(self.home), SPARK_LOCAL_IP="127.0.0.1",
                        SPARK_MASTER_HOST="127.0.0.1", SPARK_LOG_DIR=str(folder / "logs"),
                        SPARK_NO_DAEMONIZE="1", PYSPARK_PYTHON=sys.executable)
        self.env.pop("SPARK_CONF_DIR", None)

    def _start(self, name, cls, *args):
        work = self.folder / name
        work.mkdir()
        log = open(self.folder / (name + ".log"), "wb")
        process = subprocess.Popen([str(self.home / "bin" / "spark-class"), cls, *args],
                                   cwd=work, env=self.env, stdout=log, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, start_new_session=True)
        log.close()
        self.daemons.append((name, process, work))
        return process, work

    def log(self, name):
        return (self.folder / (name + ".log")).read_text(errors="replace")[-3000:]

    def start(self, workers):
        port, ui, *worker_ports = _free_ports(2 + 2 * workers)
        self.url = "spark://127.0.0.1:%d" % port
        self._start("master", "org.apache.spark.deploy.master.Master",
                    "--host", "127.0.0.1", "--port", str(port), "--webui-port", str(ui))

        def listening():
            if self.daemons[0][1].poll() is not None:
                pytest.fail("the master stopped at start:\n%s" % self.log("master"))
            with socket.socket() as s:
                return s.connect_ex(("127.0.0.1", port)) == 0

        # A worker that finds no master tries again only seconds later.
        self.deadline.wait_for("the master", listening)
        for i in range(workers):
            self._start("worker%d" % (i + 1), "org.apache.spark.deploy.worker.Worker",
                        "--host", "127.0.0.1", "--port", str(worker_ports[2 * i]),
                        "--webui-port", str(worker_ports[2 * i + 1]), "--cores", "1",
                        "--memory", "1g",
                        "--work-dir", str(self.folder / ("worker%d" % (i + 1))), self.url)

        def alive():
            for name, process, _ in self.daemons:
                if process.poll() is not None:
                    pytest.fail("the %s stopped at start:\n%s" % (name, self.log(name)))
            try:
                with urllib.request.urlopen("http://127.0.0.1:%d/json/" % ui, timeout=2) as r:
                    return json.load(r).get("aliveworkers", 0) == workers
            except OSError:
                return False

        self.deadline.wait_for("the master and %d workers" % workers, alive, step=0.2)

    def worker(self, name):
        """(process, work folder) of the worker ``name``."""
        return next((p, w) for n, p, w in self.daemons if n == name)

    def stop(self):
        for _, process, work in reversed(self.daemons):
            _kill(process, work)


@pytest.fixture
def deadline():
    return Deadline(BOUND)


@pytest.fixture
def cluster(tmp_path, deadline):
    cluster = Cluster(tmp_path, deadline)
    try:
        cluster.start(workers=2)
        yield cluster
    finally:
        cluster.stop()


@pytest.fixture
def spark(cluster):
    os.environ.setdefault("PYSPARK_PYTHON", sys.executable)
    session = (SparkSession.builder.master(cluster.url).appName("rulesetmodel-cluster-test")
               .config("spark.driver.host", "127.0.0.1")
               .config("spark.driver.bindAddress", "127.0.0.1")
               .config("spark.ui.enabled", "false")
               .config("spark.executor.cores", "1")
               .config("spark.executor.memory", "512m")
               .config("spark.sql.execution.arrow.pyspark.enabled", "true")
               .config("spark.sql.execution.arrow.maxRecordsPerBatch", str(ROWS // PARTITIONS))
               .getOrCreate())
    session.sparkContext.setLogLevel("ERROR")
    try:
        yield session
    finally:
        session.stop()


def _input(spark):
    """A million rows made on the executors from their id, and the same rows
    made here by the same arithmetic."""
    df = (spark.range(0, ROWS, 1, PARTITIONS)
          .withColumn("age", ((F.col("id") * 37) % 70 + 12).cast("double"))
          .withColumn("income", F.when(F.col("id") % 13 == 0, None)
                      .otherwise(((F.col("id") * 7919) % 950000) / 10.0))
          .withColumn("employment", F.element_at(
              F.array(F.lit("employed"), F.lit("self-employed"), F.lit("unemployed"),
                      F.lit(None).cast("string")),
              (F.floor(F.col("id") / 3) % 4 + 1).cast("int"))))
    ids = np.arange(ROWS, dtype=np.int64)
    income = ((ids * 7919) % 950000) / 10.0
    income[ids % 13 == 0] = np.nan
    employment = np.array(["employed", "self-employed", "unemployed", None], dtype=object)
    cases = pd.DataFrame({"id": ids, "age": ((ids * 37) % 70 + 12).astype(float),
                          "income": income, "employment": employment[(ids // 3) % 4]})
    return df, cases


def test_a_million_rows_on_two_workers_one_killed_while_the_job_runs(spark, cluster, deadline):
    model = rulesetmodel.load(FIRST_HIT)
    df, cases = _input(spark)
    sc = spark.sparkContext
    deadline.wait_for("two executors", lambda: sc._jsc.sc().getExecutorMemoryStatus().size() == 3)

    victim, victim_work = cluster.worker("worker2")
    seen, held = cluster.folder / "seen", cluster.folder / "held"

    # The victim's executor (its working folder is in the victim's work
    # folder) runs its first task through; the second holds, so that the
    # worker dies with a task running. The task run again elsewhere passes.
    victim_folder, seen_path, held_path = str(victim_work) + os.sep, str(seen), str(held)

    def hold_on_victim(batches):
        partition = str(TaskContext.get().partitionId())
        for batch in batches:
            if os.getcwd().startswith(victim_folder):
                if not os.path.exists(seen_path):
                    with open(seen_path, "w") as f:
                        f.write(partition)
                elif open(seen_path).read() != partition:
                    try:
                        os.close(os.open(held_path, os.O_CREAT | os.O_EXCL))
                    except FileExistsError:
                        pass
                    else:
                        time.sleep(BOUND)
            yield batch

    held_df = df.mapInPandas(hold_on_victim, df.schema)
    scored = rulesetmodel.spark.score(held_df, model)

    # Killed once the task holds and the other worker has completed tasks.
    killed = threading.Event()
    failure = []

    def killer():
        try:
            tracker = sc.statusTracker()

            def progressed():
                if not held.exists():
                    return False
                done = sum(tracker.getStageInfo(s).numCompletedTasks
                           for s in tracker.getActiveStageIds() if tracker.getStageInfo(s))
                return done >= 4

            deadline.wait_for("the held task and 4 completed ones", progressed, step=0.05)
            _kill(victim, victim_work)
            killed.set()
        except BaseException as e:  # pytest.fail's exception too
            failure.append(e)
            sc.cancelAllJobs()

    thread = threading.Thread(target=killer, daemon=True)
    thread.start()
    watchdog = threading.Timer(max(deadline.left(), 1), sc.cancelAllJobs)
    watchdog.start()
    try:
        result = scored.toPandas()
    except Exception as e:
        if not failure and deadline.left() > 0:
            raise
        error = e
    else:
        error = None
    finally:
        watchdog.cancel()
    if error is not None:  # Spark's long trace left out
        pytest.fail("the job was cancelled: %s" % failure[0] if failure else
                    "the cluster test passed its %d s bound in the job: %s"
                    % (BOUND, str(error).splitlines()[0]))
    thread.join(timeout=max(deadline.left(), 1))
    assert not failure, failure[0]
    assert killed.is_set() and victim.poll() is not None

    # The job lost a running task with the worker and ran it again.
    tracker = sc.statusTracker()
    failed = sum(tracker.getStageInfo(s).numFailedTasks for j in tracker.getJobIdsForGroup()
                 for s in tracker.getJobInfo(j).stageIds if tracker.getStageInfo(s))
    assert failed >= 1, "no task failed with the killed worker"

    # Complete: every row once, with the rows made here.
    result = result.sort_values("id", kind="stable").reset_index(drop=True)
    assert result["id"].tolist() == cases["id"].tolist()
    for column in cases.columns:
        assert result[column].equals(cases[column]), column
    scores = result[["prediction", "confidence", "rule_ids"]].copy()
    scores["prediction"] = scores["prediction"].astype(object)
    scores["rule_ids"] = [list(r) for r in scores["rule_ids"]]
    assert_same_scores(scores, model.score(cases))
