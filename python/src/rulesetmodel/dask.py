"""Scoring of Dask DataFrames.

    import warnings

import dask.dataframe as dd
    from distributed import Client
    import rulesetmodel, rulesetmodel.dask

    client = Client("scheduler-host:8786")       # or Client(LocalCluster())
    model = rulesetmodel.load("model.pmml")
    result = rulesetmodel.dask.score(ddf, model)  # lazy; .compute() or .to_parquet()

Every partition is scored by Model.score. The model travels to the workers
as its document text; each worker process translates it once, when it first
unpickles it, and reuses it for every partition it scores after.
"""

import warnings

import dask.dataframe as dd
import numpy as np
import pandas as pd

import rulesetmodel

__all__ = ["score", "meta"]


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
