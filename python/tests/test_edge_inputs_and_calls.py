"""Inputs and calls at the package's edges: document text already decoded,
columns that name no field, dates in numeric fields, text that is not
UTF-8, argument errors, Ctrl-C during a long score and translation beside
other threads."""

import os
import pickle
import signal
import threading
import time
import warnings

import numpy as np
import pandas as pd
import pytest

import rulesetmodel
from conftest import ROOT

FIRST_HIT = ROOT / "examples" / "01-first-hit" / "model.pmml"

LATIN_MODEL = """<?xml version="1.0" encoding="ISO-8859-1"?>
<PMML version="4.2" xmlns="http://www.dmg.org/PMML-4_2">
  <DataDictionary>
    <DataField name="niveau" optype="categorical" dataType="string">
      <Value value="élevé"/><Value value="bas"/>
    </DataField>
    <DataField name="risque" optype="categorical" dataType="string">
      <Value value="forte"/><Value value="modérée"/>
    </DataField>
  </DataDictionary>
  <RuleSetModel functionName="classification">
    <MiningSchema><MiningField name="niveau"/><MiningField name="risque" usageType="predicted"/></MiningSchema>
    <RuleSet defaultScore="modérée" defaultConfidence="0.5">
      <RuleSelectionMethod criterion="firstHit"/>
      <SimpleRule id="HAUT" score="forte" confidence="0.9">
        <SimplePredicate field="niveau" operator="equal" value="élevé"/>
      </SimpleRule>
    </RuleSet>
  </RuleSetModel>
</PMML>
"""


def test_a_str_is_read_as_text_whatever_its_declaration_names(tmp_path):
    path = tmp_path / "latin.pmml"
    path.write_bytes(LATIN_MODEL.encode("latin-1"))
    cases = {"niveau": ["élevé", "bas"]}
    from_str = rulesetmodel.loads(path.read_text(encoding="latin-1"))
    # Bytes and files are read in the declared encoding.
    for model in (from_str, rulesetmodel.loads(path.read_bytes()), rulesetmodel.load(path),
                  pickle.loads(pickle.dumps(from_str))):
        assert model.categories == ["forte", "modérée"]
        assert model.fields[0].values == ("élevé", "bas")
        result = model.score(cases)
        assert list(result["prediction"]) == ["forte", "modérée"]
        assert list(result["rule_ids"]) == [["HAUT"], []]


def test_columns_that_name_no_field_warn_as_the_host_does(run_host, tmp_path):
    model = rulesetmodel.load(FIRST_HIT)
    host = run_host(FIRST_HIT, " age,Income\n30,1\n")
    assert host.returncode == 0
    # "ruleset-score: warning: INPUT: TEXT"
    expected = host.stderr.split("warning: %s: " % (tmp_path / "cases.csv"), 1)[1].rstrip("\n")
    assert expected.startswith("no column of the header names a field")
    for frame in [
        pd.DataFrame([[30, 1]], columns=[" age", "Income"]),
        pd.DataFrame([[30, 1]], columns=pd.MultiIndex.from_tuples([("age", "a"), ("income", "b")])),
        {b"age": [30], b"income": [1]},
    ]:
        with pytest.warns(UserWarning) as caught:
            model.score(frame)
        assert [str(w.message) for w in caught] == [expected]
    # A one-level tuple label names its element; one named field is enough.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        one_level = pd.DataFrame([[30]], columns=pd.MultiIndex.from_tuples([("age",)]))
        assert list(model.score(one_level)["rule_ids"]) == [["R4"]]
        assert list(model.score({("age",): [20]})["rule_ids"]) == [["R3"]]
        model.score(pd.DataFrame({"age": [30], "other": [1]}))


@pytest.mark.parametrize("column", [
    np.array([20, 30], dtype="m8[ns]"),
    np.array([20, 30], dtype="M8[ns]"),
    np.array([20, 30], dtype="m8[D]"),
    pd.Series(pd.to_datetime(["2020-01-01", "2021-01-01"])),
    pd.Series(pd.to_timedelta([20, 30], unit="ns")),
], ids=["m8[ns]", "M8[ns]", "m8[D]", "datetime Series", "timedelta Series"])
def test_dates_and_durations_in_a_numeric_field_are_no_numbers(column):
    model = rulesetmodel.load(FIRST_HIT)
    with pytest.raises(ValueError, match=r'row 0, column "age": .* is not a number'):
        model.score({"age": column})
    assert list(model.score({"age": column}, invalid_as_missing=True)["rule_ids"]) == [["R4"]] * 2
    # NaT is a missing value.
    with_nat = np.array(["NaT"], dtype=column.dtype) if isinstance(column, np.ndarray) \
        else pd.Series([pd.NaT], dtype=column.dtype)
    assert list(model.score({"age": with_nat, "income": [60000.0]})["rule_ids"]) == [[]]


@pytest.mark.parametrize("cell, shown", [
    (b"\xff7", r'"\xff7"'),
    ("7\ud800", r'"7\ud800"'),
    ("7\x1b[2J\x07", r'"7\x1B[2J\x07"'),
    ("7\u009b", r'"7\u009B"'),
])
def test_bad_text_in_a_numeric_field_names_row_and_column_escaped(cell, shown):
    model = rulesetmodel.load(FIRST_HIT)
    frame = pd.DataFrame({"age": pd.Series([40, cell], dtype=object, index=[5, 6])})
    with pytest.raises(ValueError) as caught:
        model.score(frame)
    message = str(caught.value)
    assert message.startswith('row 6, column "age": %s in numeric field "age"' % shown)
    assert not any(ord(c) < 0x20 or 0x7f <= ord(c) <= 0x9f or 0xd800 <= ord(c) <= 0xdfff
                   for c in message)
    lenient = model.score(frame, invalid_as_missing=True)
    assert list(lenient["rule_ids"]) == [["R4"], ["R4"]]


def test_a_lone_surrogate_in_a_string_field_names_row_and_column():
    model = rulesetmodel.load(FIRST_HIT)
    cases = {"employment": np.array(["employed", "unemployed\udc80"], dtype=object)}
    with pytest.raises(ValueError, match=r'^row 1, column "employment": "unemployed\\udc80"'):
        model.score(cases)
    assert list(model.score(cases, invalid_as_missing=True)["rule_ids"]) == [["R4"], ["R4"]]


def test_argument_errors_are_the_packages_own():
    model = rulesetmodel.load(FIRST_HIT)
    cases = {"age": [30.0]}
    for threads, error in [(10**10, ValueError), (129, ValueError), (0, ValueError),
                           (-1, ValueError), ("2", TypeError), (2.0, TypeError),
                           (True, TypeError)]:
        with pytest.raises(error, match="threads") as caught:
            model.score(cases, threads=threads)
        assert "incompatible" not in str(caught.value)
    # The cap itself is allowed; no more workers start than there are tasks.
    assert list(model.score(cases, threads=128)["rule_ids"]) == [["R4"]]
    assert list(model.score(cases, threads=np.int64(3))["rule_ids"]) == [["R4"]]
    for text in (None, 42, ["<PMML/>"]):
        with pytest.raises(TypeError, match=r"^loads\(\) takes a str or a bytes-like object"):
            rulesetmodel.loads(text)
    data = FIRST_HIT.read_bytes()
    for text in (memoryview(data), bytearray(data)):
        assert rulesetmodel.loads(text).rule_ids == model.rule_ids


def test_ctrl_c_stops_a_long_score_between_tasks():
    model = rulesetmodel.load(FIRST_HIT)
    rows = 1_500_000
    cases = {"income": np.full(rows, 60000.0), "age": np.full(rows, 40.0)}
    model.score(cases, threads=2)  # the first call pays for the allocations
    started = time.monotonic()
    model.score(cases, threads=2)
    whole = time.monotonic() - started
    # A process started in the background by a shell without job control
    # inherits SIGINT ignored, and Python then leaves it so: the test asks
    # for the interpreter's own Ctrl-C handler.
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        _interrupt_a_long_score(model, cases, whole)
    finally:
        signal.signal(signal.SIGINT, previous)


def _interrupt_a_long_score(model, cases, whole):
    # On a loaded machine the timer may wake after the call is over; such
    # a try shows nothing and is made again.
    for _ in range(5):
        sent = []

        def interrupt():
            time.sleep(whole / 20)
            sent.append(time.monotonic())
            # To the main thread, as a terminal's Ctrl-C reaches the
            # interpreter: a signal sent to the process may be taken by
            # any thread, and a main thread asleep in time.sleep would not
            # wake for it.
            signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)

        timer = threading.Thread(target=interrupt)
        ended = None
        stopped = None
        try:
            timer.start()
            model.score(cases, threads=2)
            ended = time.monotonic()
            timer.join()
            time.sleep(whole)  # an interrupt that comes late comes here
        except KeyboardInterrupt:
            stopped = time.monotonic()
        timer.join()
        assert stopped is not None
        if ended is None:
            # Not at the end of the call: a task of rows later.
            assert stopped - sent[0] < whole / 2, (stopped - sent[0], whole)
            return
        # The call ran to its end although the signal came well before it.
        assert sent[0] > ended - whole / 2, (ended - sent[0], whole)
    pytest.skip("the timer never woke while a call was running (a loaded machine)")


def test_a_signal_during_a_long_conversion_stops_it():
    # The columns of text become numbers with the GIL held, where a thread
    # could not send the signal: the kernel's timer sends it. Long number
    # texts make the conversion most of the call.
    model = rulesetmodel.load(FIRST_HIT)
    rows = 300_000
    cell = "40." + "0" * 1000
    cases = {"age": np.full(rows, cell, dtype=object), "income": np.full(rows, cell, dtype=object)}
    model.score(cases)  # the first call pays for the allocations
    started = time.monotonic()
    model.score(cases)
    whole = time.monotonic() - started

    def interrupt(signum, frame):
        raise KeyboardInterrupt

    previous = signal.signal(signal.SIGALRM, interrupt)
    returned = False
    try:
        # While the columns are converted.
        fired = time.monotonic() + whole / 6
        signal.setitimer(signal.ITIMER_REAL, whole / 6)
        model.score(cases)
        returned = True
        time.sleep(whole)
    except KeyboardInterrupt:
        stopped = time.monotonic()
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert not returned
    assert stopped - fired < whole / 4, (stopped - fired, whole)


def large_document(rules):
    body = "".join('<SimpleRule id="r%d" score="y"><SimplePredicate field="x" '
                   'operator="greaterThan" value="%d"/></SimpleRule>' % (i, i) for i in range(rules))
    return ('<PMML version="4.2" xmlns="http://www.dmg.org/PMML-4_2"><DataDictionary>'
            '<DataField name="x" optype="continuous" dataType="double"/>'
            '<DataField name="t" optype="categorical" dataType="string"><Value value="y"/>'
            '</DataField></DataDictionary><RuleSetModel functionName="classification">'
            '<MiningSchema><MiningField name="x"/><MiningField name="t" usageType="predicted"/>'
            '</MiningSchema><RuleSet defaultScore="y"><RuleSelectionMethod criterion="firstHit"/>'
            + body + "</RuleSet></RuleSetModel></PMML>")


def test_other_threads_run_while_a_document_is_translated():
    text = large_document(30000)
    ticks = []
    done = threading.Event()

    def tick():
        while not done.is_set():
            ticks.append(time.monotonic())
            time.sleep(0.002)

    ticker = threading.Thread(target=tick)
    ticker.start()
    try:
        time.sleep(0.02)
        started = time.monotonic()
        model = rulesetmodel.loads(text)
        ended = time.monotonic()
    finally:
        done.set()
        ticker.join()
    assert len(model.rule_ids) == 30000
    during = [t for t in ticks if started < t < ended]
    # A thread kept from running by the GIL ticks at most once or twice.
    assert ended - started > 0.05
    assert len(during) >= max(5, (ended - started) / 0.002 / 10), (len(during), ended - started)
