"""Scoring and the rule coverage report of Dask DataFrames.

    import dask.dataframe as dd
    from distributed import Client
    import rulesetmodel, rulesetmodel.dask

    client = Client("scheduler-host:8786")       # or Client(LocalCluster())
    model = rulesetmodel.load("model.pmml")
    result = rulesetmodel.dask.score(ddf, model)  # lazy; .compute() or .to_parquet()
    page = rulesetmodel.dask.report(ddf, model)   # the coverage report, computed now

Every partition is scored by Model.score. The model travels to the workers
as its document text; each worker process translates it once, when it first
unpickles it, and reuses it for every partition it scores after. The
coverage report counts each partition where it is, merges the counts in a
tree, and makes the page on the client: only counts cross the network.
"""

import warnings

import dask
import dask.dataframe as dd
import numpy as np
import pandas as pd

import rulesetmodel

__all__ = ["score", "meta", "report", "coverage"]


def meta(index=None, *, pmml_standard=False, model=None, output_fields=False):
    """The empty frame that describes Model.score's result (with the column
    ``invalid`` for a model loaded with ``pmml_standard=True``; with
    ``output_fields``, that of ``model``'s output fields too)."""
    if index is None:
        index = pd.RangeIndex(0)
    if output_fields:
        with warnings.catch_warnings():
            # No rows, no columns: the warnings of a header that names no
            # field say nothing here.
            warnings.simplefilter("ignore")
            return model.score(pd.DataFrame(index=index), output_fields=True)
    columns = {"prediction": pd.Series([], dtype=object, index=index),
               "confidence": pd.Series([], dtype=np.float64, index=index),
               "rule_ids": pd.Series([], dtype=object, index=index)}
    if pmml_standard:
        columns["invalid"] = pd.Series([], dtype=object, index=index)
    return pd.DataFrame(columns)


def _file_of(partition, path_column):
    # read_csv(..., include_path_column=...) puts each row's file in a
    # column; a block of read_csv never spans two files, so a partition
    # read that way has one.
    if path_column is None or path_column not in partition.columns:
        return ""
    paths = partition[path_column].dropna().unique()
    return " (file %s)" % paths[0] if len(paths) == 1 else ""


def _score_partition(partition, model, threads, invalid_as_missing, rule_ids_text,
                     path_column, output_fields=False, partition_info=None):
    # Dask passes partition_info ({"number": ..., "division": ...}) to a
    # function that takes it. A bad value's row is counted within its
    # partition, so the message names the partition too.
    try:
        scores = model.score(partition, threads=threads, invalid_as_missing=invalid_as_missing,
                             output_fields=output_fields)
    except ValueError as e:
        if partition_info is None:
            raise
        raise ValueError("partition %d%s: %s" % (partition_info["number"],
                                                  _file_of(partition, path_column), e)) from None
    return rulesetmodel.rule_ids_text(scores) if rule_ids_text else scores


def score(ddf, model, *, threads=1, invalid_as_missing=False, rule_ids_text=False,
          path_column="path", output_fields=False):
    """A Dask DataFrame with Model.score's columns for the rows of ``ddf``,
    partition by partition, with the same index and divisions.
    ``rule_ids_text`` writes each row's rule_ids as ruleset-score does
    ("R2;R3"), for to_csv, instead of a list. A bad value's message names
    its partition, and its file when ``ddf`` has the column ``path_column``
    that ``read_csv(..., include_path_column=True)`` adds (None: never).
    ``output_fields`` adds the document's output fields as Model.score does
    (a field that cannot be given raises ModelError here, before anything
    is computed)."""
    if not isinstance(ddf, dd.DataFrame):
        raise TypeError("ddf must be a dask.dataframe.DataFrame")
    return ddf.map_partitions(_score_partition, model, threads, invalid_as_missing,
                              bool(rule_ids_text), path_column, bool(output_fields),
                              meta=meta(ddf._meta.index, pmml_standard=model._pmml_standard,
                                        model=model, output_fields=bool(output_fields)),
                              align_dataframes=False)


# Partition counts merged by one task of the reduction.
_MERGE_EVERY = 8


def _partition_coverage(partition, number, model, target, threads, invalid_as_missing,
                        path_column):
    # The client warned of the columns once already.
    try:
        coverage, _ = model._coverage(partition, target, threads, invalid_as_missing, warn=False)
    except ValueError as e:
        raise ValueError("partition %d%s: %s" % (number, _file_of(partition, path_column),
                                                  e)) from None
    return coverage


def _merged(coverages):
    total = coverages[0]
    for coverage in coverages[1:]:
        total.merge(coverage)
    return total


def _coverage(ddf, model, target, threads, invalid_as_missing, path_column):
    """(the merged native coverage of ``ddf``'s rows, the outcome column's
    name or "")."""
    if not isinstance(ddf, dd.DataFrame):
        raise TypeError("ddf must be a dask.dataframe.DataFrame")
    if not isinstance(model, rulesetmodel.Model):
        raise TypeError("model must be a rulesetmodel.Model")
    threads = rulesetmodel._thread_count(threads)
    names = [rulesetmodel._column_name(label) for label in ddf.columns]
    _, unnamed = model._match(tuple(names))
    if unnamed:
        warnings.warn(unnamed, stacklevel=3)
    outcome = model._outcome_column(names, target)
    # Only the columns counting reads (a Parquet source reads no others),
    # and the path column for the messages.
    fields = {field.name for field in model.fields}
    kept = [label for label, name in zip(ddf.columns, names)
            if name in fields or name == outcome or name == path_column]
    if kept and len(kept) < len(names):
        ddf = ddf[kept]
    parts = [dask.delayed(_partition_coverage, pure=True)(
                 partition, number, model, outcome or None, threads, invalid_as_missing,
                 path_column)
             for number, partition in enumerate(ddf.to_delayed())]
    while len(parts) > 1:
        parts = [dask.delayed(_merged, pure=True)(parts[at:at + _MERGE_EVERY])
                 for at in range(0, len(parts), _MERGE_EVERY)]
    total = model._native.empty_coverage()
    total.merge(parts[0].compute())
    return total, outcome


def report(ddf, model, *, target=None, threads=1, invalid_as_missing=False, path_column="path"):
    """Model.report over every row of ``ddf``: the rule coverage page, as a
    str, computed now. Each partition is counted where it lies (``threads``
    threads each), the counts are merged in a tree and the page is made on
    the client; no row comes to the client. ``target`` and
    ``invalid_as_missing`` are those of Model.report; a bad value's message
    names its partition as score()'s does."""
    total, outcome = _coverage(ddf, model, target, threads, invalid_as_missing, path_column)
    partitions = ddf.npartitions
    return model._report_page(total, "Dask DataFrame of %d partition%s"
                              % (partitions, "" if partitions == 1 else "s"), outcome)


def coverage(ddf, model, *, target=None, threads=1, invalid_as_missing=False,
             path_column="path"):
    """Model.coverage over every row of ``ddf``, a pandas DataFrame with one
    row per rule, counted as report() counts."""
    total, _ = _coverage(ddf, model, target, threads, invalid_as_missing, path_column)
    return pd.DataFrame(total.table())
