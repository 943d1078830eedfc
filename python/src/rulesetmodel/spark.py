"""Scoring and the rule coverage report of Spark DataFrames.

    from pyspark.sql import SparkSession
    import rulesetmodel, rulesetmodel.spark

    spark = SparkSession.builder.getOrCreate()
    model = rulesetmodel.load("model.pmml")
    scored = rulesetmodel.spark.score(df, model)   # df's columns, then the scores

or, as a stage of a pyspark.ml Pipeline:

    rulesetmodel.spark.RuleSetTransformer(model).transform(df)

and for the rule coverage report of all of df's rows:

    page = rulesetmodel.spark.report(df, model)    # also coverage(df, model)

The rows go to the Python workers as Arrow batches (mapInPandas), each
batch is scored by Model.score, and the scores come back as Arrow. The
model travels as its document text; each Python worker process translates
it once, for the first batch it scores, and reuses it for every batch
after, task after task. For the report, each task counts its batches and
sends back the counts alone, one binary cell, which the driver merges.
"""

import warnings

import pandas as pd
from pyspark.ml import Transformer
from pyspark.ml.param import Param, Params, TypeConverters
from pyspark.sql import DataFrame, types

import rulesetmodel

__all__ = ["score", "RuleSetTransformer", "report", "coverage"]


def _spark_type(name, dtype):
    if name == "rule_ids":
        return types.ArrayType(types.StringType())
    if pd.api.types.is_bool_dtype(dtype):
        return types.BooleanType()
    if pd.api.types.is_integer_dtype(dtype):
        return types.LongType()
    if pd.api.types.is_float_dtype(dtype):
        return types.DoubleType()
    return types.StringType()


def _score_fields(model, options):
    """(column of Model.score's result, Spark type) pairs: the result of
    scoring no rows with the same options."""
    empty = model.score(pd.DataFrame({}), **options)
    return [(name, _spark_type(name, dtype)) for name, dtype in empty.dtypes.items()]


def _plain(value):
    return value.item() if hasattr(value, "item") and not isinstance(value, (str, bytes)) else value


def _row_text(frame, position, names):
    values = ", ".join("%s=%r" % (name, _plain(frame[name].iloc[position])) for name in names)
    return values if len(values) <= 400 else values[:400] + "..."


def _batch_error(model, frame, position, options, names):
    """The message of the row at ``position``, which alone fails to score:
    Model.score's message without its row label (a Spark row has none),
    then the row's values in the model's fields."""
    try:
        model.score(frame.iloc[position:position + 1], **options)
    except ValueError as e:
        message = str(e)
    else:  # pragma: no cover - only rows that fail alone are asked about
        return None
    if message.startswith("row "):
        message = message.split(", ", 1)[-1]
    return "%s; the row: %s" % (message, _row_text(frame, position, names))


def _failing_rows(model, frame, start, stop, options, found):
    """Positions in [start, stop) of the rows that fail to score, found by
    halving: the rows that score are scored again in larger runs."""
    try:
        model.score(frame.iloc[start:stop], **options)
        return
    except ValueError:
        if stop - start == 1:
            found.append(start)
            return
    middle = (start + stop) // 2
    _failing_rows(model, frame, start, middle, options, found)
    _failing_rows(model, frame, middle, stop, options, found)


def _scorer(document, source_name, translation_options, options, names, error_column):
    """The function mapInPandas runs on each partition's batches."""

    def score_batches(batches):
        model = rulesetmodel._restore(document, source_name, translation_options)
        fields = [field.name for field in model.fields]
        for batch in batches:
            batch = batch.reset_index(drop=True)
            present = [name for name in fields if name in batch.columns]
            try:
                result = model.score(batch, **options)
                errors = None
            except ValueError:
                bad = []
                _failing_rows(model, batch, 0, len(batch), options, bad)
                if error_column is None:
                    raise ValueError(_batch_error(model, batch, bad[0], options, present)) from None
                good = batch.drop(index=bad)
                result = model.score(good, **options).reindex(batch.index)
                result["prediction"] = result["prediction"].astype(object)
                result.loc[bad, "prediction"] = None
                errors = pd.Series([None] * len(batch), dtype=object)
                for position in bad:
                    errors.iloc[position] = _batch_error(model, batch, position, options, present)
            result = result.rename(columns=names)
            # Spark's Arrow conversion wants a list or None per row.
            rule_ids = names.get("rule_ids", "rule_ids")
            result[rule_ids] = [None if not isinstance(r, list) else r for r in result[rule_ids]]
            out = pd.concat([batch, result], axis=1)
            if error_column is not None:
                out[error_column] = errors if errors is not None else None
            yield out

    return score_batches


def score(df, model, *, threads=1, invalid_as_missing=False, error_column=None,
          prediction_col="prediction", confidence_col="confidence", rule_ids_col="rule_ids",
          **options):
    """A Spark DataFrame: the rows and columns of ``df`` followed by the
    columns of Model.score's result, ``prediction`` (string),
    ``confidence`` (double, NaN where the model set none) and ``rule_ids``
    (array of strings), named by the ``*_col`` arguments.

    Columns are matched to the model's fields by exact name, as by
    Model.score, which scores each Arrow batch with ``threads`` threads;
    further keyword options go to Model.score as they are. A value that is
    not a number in a numeric field fails the task with a message naming
    the column and the row's values; with ``error_column`` named, that row
    gets the message in that column (null in the other rows) and no scores,
    and the other rows are scored. ``invalid_as_missing`` scores such a
    value as missing instead.
    """
    if not isinstance(df, DataFrame):
        raise TypeError("df must be a pyspark.sql.DataFrame")
    if not isinstance(model, rulesetmodel.Model):
        raise TypeError("model must be a rulesetmodel.Model")
    options = dict(options, threads=threads, invalid_as_missing=invalid_as_missing)
    fields = _score_fields(model, options)
    names = {"prediction": prediction_col, "confidence": confidence_col, "rule_ids": rule_ids_col}
    names = {column: names.get(column, column) for column, _ in fields}
    added = list(names.values()) + ([error_column] if error_column is not None else [])
    if len(set(added)) != len(added):
        raise ValueError("the output columns %s are not all different" % added)
    clash = [name for name in added if name in df.columns]
    if clash:
        raise ValueError("df already has the column%s %s: name the output columns with "
                         "prediction_col, confidence_col, rule_ids_col or error_column"
                         % ("s" if len(clash) > 1 else "", ", ".join(clash)))
    schema = types.StructType(list(df.schema.fields) +
                              [types.StructField(names[column], spark_type, True)
                               for column, spark_type in fields])
    if error_column is not None:
        schema = schema.add(error_column, types.StringType(), True)
    function = _scorer(model._data, model._source_name, model._options, options, names,
                       error_column)
    return df.mapInPandas(function, schema)


def _counter(document, source_name, translation_options, target, threads, invalid_as_missing):
    """The function mapInPandas runs on each partition's batches for the
    coverage report: one row, the partition's counts as bytes."""

    def count_batches(batches):
        model = rulesetmodel._restore(document, source_name, translation_options)
        total = None
        for batch in batches:
            batch = batch.reset_index(drop=True)
            try:
                # The driver warned of the columns once already.
                coverage, _ = model._coverage(batch, target, threads, invalid_as_missing,
                                              warn=False)
            except ValueError as e:
                # Without the row label: a Spark row has none.
                message = str(e)
                if message.startswith("row "):
                    message = message.split(", ", 1)[-1]
                raise ValueError(message) from None
            if total is None:
                total = coverage
            else:
                total.merge(coverage)
        if total is not None:
            yield pd.DataFrame({"counts": [total.to_bytes()]})

    return count_batches


def _quoted(name):
    return "`%s`" % name.replace("`", "``")


def _coverage(df, model, target, threads, invalid_as_missing):
    """(the merged native coverage of ``df``'s rows, the outcome column's
    name or "")."""
    if not isinstance(df, DataFrame):
        raise TypeError("df must be a pyspark.sql.DataFrame")
    if not isinstance(model, rulesetmodel.Model):
        raise TypeError("model must be a rulesetmodel.Model")
    threads = rulesetmodel._thread_count(threads)
    names = list(df.columns)
    _, unnamed = model._match(tuple(names))
    if unnamed:
        warnings.warn(unnamed, stacklevel=3)
    outcome = model._outcome_column(names, target)
    # Only the columns counting reads go to the Python workers.
    fields = {field.name for field in model.fields}
    kept = [name for name in names if name in fields or name == outcome]
    if kept and len(kept) < len(names):
        df = df.select(*[_quoted(name) for name in kept])
    function = _counter(model._data, model._source_name, model._options, outcome or None,
                        threads, invalid_as_missing)
    total = model._native.empty_coverage()
    for row in df.mapInPandas(function, "counts binary").collect():
        total.merge(rulesetmodel._native.Coverage.from_bytes(bytes(row["counts"])))
    return total, outcome


def report(df, model, *, target=None, threads=1, invalid_as_missing=False):
    """Model.report over every row of ``df``: the rule coverage page, as a
    str, computed now. Each task counts its Arrow batches (``threads``
    threads each) and returns the counts alone; the driver merges them and
    makes the page. No row comes to the driver. ``target`` and
    ``invalid_as_missing`` are those of Model.report."""
    total, outcome = _coverage(df, model, target, threads, invalid_as_missing)
    return model._report_page(total, "Spark DataFrame", outcome)


def coverage(df, model, *, target=None, threads=1, invalid_as_missing=False):
    """Model.coverage over every row of ``df``, a pandas DataFrame with one
    row per rule, counted as report() counts."""
    total, _ = _coverage(df, model, target, threads, invalid_as_missing)
    return pd.DataFrame(total.table())


class RuleSetTransformer(Transformer):
    """A pyspark.ml Transformer that scores with a Model, as score()
    does; the output column names, the threads and the error column are
    its params."""

    predictionCol = Param(Params._dummy(), "predictionCol", "prediction column name",
                          typeConverter=TypeConverters.toString)
    confidenceCol = Param(Params._dummy(), "confidenceCol", "confidence column name",
                          typeConverter=TypeConverters.toString)
    ruleIdsCol = Param(Params._dummy(), "ruleIdsCol", "fired rules column name",
                       typeConverter=TypeConverters.toString)
    errorCol = Param(Params._dummy(), "errorCol",
                     "column for a row's scoring error; unset: a bad row fails the task",
                     typeConverter=TypeConverters.toString)
    threads = Param(Params._dummy(), "threads", "threads per Arrow batch",
                    typeConverter=TypeConverters.toInt)
    invalidAsMissing = Param(Params._dummy(), "invalidAsMissing",
                             "score a non-number in a numeric field as missing",
                             typeConverter=TypeConverters.toBoolean)

    def __init__(self, model, *, predictionCol="prediction", confidenceCol="confidence",
                 ruleIdsCol="rule_ids", errorCol=None, threads=1, invalidAsMissing=False):
        super().__init__()
        if not isinstance(model, rulesetmodel.Model):
            raise TypeError("model must be a rulesetmodel.Model")
        self.model = model
        self._setDefault(predictionCol="prediction", confidenceCol="confidence",
                         ruleIdsCol="rule_ids", threads=1, invalidAsMissing=False)
        self._set(predictionCol=predictionCol, confidenceCol=confidenceCol,
                  ruleIdsCol=ruleIdsCol, threads=threads, invalidAsMissing=invalidAsMissing)
        if errorCol is not None:
            self._set(errorCol=errorCol)

    def _transform(self, dataset):
        error = self.getOrDefault(self.errorCol) if self.isDefined(self.errorCol) else None
        return score(dataset, self.model,
                     threads=self.getOrDefault(self.threads),
                     invalid_as_missing=self.getOrDefault(self.invalidAsMissing),
                     error_column=error,
                     prediction_col=self.getOrDefault(self.predictionCol),
                     confidence_col=self.getOrDefault(self.confidenceCol),
                     rule_ids_col=self.getOrDefault(self.ruleIdsCol))
