"""Scoring of PMML rule-set models from Python.

    import rulesetmodel
    model = rulesetmodel.load("model.pmml")
    result = model.score(frame)      # prediction, confidence, rule_ids

A Model translates its document once, in C++, and scores a whole frame in
one call with the GIL released. Models pickle as their document text and
options and are translated again where they are unpickled, at most once per
process for the same document (see rulesetmodel.dask).
"""

import collections
import hashlib
import math
import operator
import threading
import warnings

import numpy as np
import pandas as pd

from . import _native

__all__ = ["Field", "Model", "ModelError", "ScoreArrays", "load", "loads", "rule_ids_text",
           "translation_count"]


class ModelError(Exception):
    """A document the translator rejected.

    ``code`` is the translation error's number (None when the document held
    no rule-set model that can be scored); the message is the text the
    command-line host ``ruleset-score`` prints: "error CODE: TEXT".
    """

    def __init__(self, message, code=None):
        super().__init__(message)
        self.code = code


Field = collections.namedtuple("Field", ["name", "optype", "data_type", "values"])
Field.__doc__ = """A field of the data dictionary: its name, optype ("continuous",
"ordinal" or "categorical"), declared dataType and declared valid values
(texts, in declaration order; empty when none are declared)."""

ScoreArrays = collections.namedtuple(
    "ScoreArrays", ["prediction", "confidence", "rule_offsets", "rules", "invalid"])
ScoreArrays.__doc__ = """Model.score_arrays's result, NumPy arrays of plain numbers:
``prediction`` (int32, the position of the predicted category in
Model.categories, -1 for none), ``confidence`` (float64, NaN where the
model set none), and the fired rules of row i, in firing order, as positions
in Model.rule_ids: ``rules[rule_offsets[i]:rule_offsets[i + 1]]``
(``rule_offsets`` int64 of one more element than there are rows, ``rules``
int32). ``invalid`` is None, or for a model loaded with pmml_standard=True
(int32) the position in Model.fields of the field whose value made the
row's result invalid, -1 for a valid row."""


def load(path, *, unwrap_compounds=False, pmml_standard=False):
    """The Model of the PMML file at ``path``.

    Raises OSError when the file cannot be read and ModelError when the
    document is rejected. ``unwrap_compounds`` rewrites compound predicates
    of fewer than two members besides True and False, as some modelling
    tools write them, before translation, as ruleset-score's
    --unwrap-compounds does; without it such a document is rejected (error
    260176). ``pmml_standard`` reads the document as the PMML standard
    does where the plug-in's reading differs, as ruleset-score's
    --pmml-standard does (see docs/pmml-support.md); it includes
    ``unwrap_compounds``.
    """
    with open(path, "rb") as f:
        data = f.read()
    return Model._translate(data, str(path), unwrap_compounds=unwrap_compounds,
                            pmml_standard=pmml_standard)


def loads(text, *, unwrap_compounds=False, pmml_standard=False):
    """The Model of a PMML document given as str or bytes; options as for
    load().

    A str is text already: it is read as such whatever encoding its XML
    declaration names. Bytes (or another bytes-like object) are read in the
    encoding the declaration names, as load() reads a file.
    """
    if isinstance(text, str):
        return Model._translate(text.encode("utf-8"), "<string>",
                                unwrap_compounds=unwrap_compounds, pmml_standard=pmml_standard,
                                decoded_text=True)
    if isinstance(text, (bytes, bytearray, memoryview)):
        return Model._translate(bytes(text), "<string>", unwrap_compounds=unwrap_compounds,
                                pmml_standard=pmml_standard)
    raise TypeError("loads() takes a str or a bytes-like object, not %s" % type(text).__name__)


def rule_ids_text(scores):
    """A copy of a frame of scores (Model.score's result, or a partition of
    rulesetmodel.dask.score's) with each row's rule_ids as ruleset-score
    writes them: the identifiers joined by ";", "" when none fired."""
    scores = scores.copy()
    scores["rule_ids"] = pd.Series([";".join(ids) for ids in scores["rule_ids"]],
                                   dtype=object, index=scores.index)
    return scores


def translation_count():
    """The number of translations this process has made: one per load,
    loads and first unpickling of a document."""
    return _native.translation_count()


# Models unpickled in this process, by document digest and options, so that
# a process that receives the same model many times (a Dask worker, one
# task after another) translates it once. Bounded, oldest dropped first.
_CACHE_SIZE = 16
_cache = collections.OrderedDict()
_cache_lock = threading.Lock()


def _restore(data, source_name, options):
    key = (hashlib.sha256(data).digest(), options)
    with _cache_lock:
        model = _cache.get(key)
        if model is not None:
            _cache.move_to_end(key)
            return model
    model = Model._translate(data, source_name, **dict(options))
    with _cache_lock:
        model = _cache.setdefault(key, model)
        _cache.move_to_end(key)
        while len(_cache) > _CACHE_SIZE:
            _cache.popitem(last=False)
    return model


def _text_preview(text, limit=80):
    return '"' + text[:limit] + ('"...' if len(text) > limit else '"')


# The most threads one score call takes, as for ruleset-score --threads.
_MAX_THREADS = 128


def _thread_count(threads):
    if isinstance(threads, bool):
        raise TypeError("threads must be an integer, not bool")
    try:
        count = operator.index(threads)
    except TypeError:
        raise TypeError("threads must be an integer, not %s" % type(threads).__name__) from None
    if not 1 <= count <= _MAX_THREADS:
        raise ValueError("threads must be from 1 to %d, not %d" % (_MAX_THREADS, count))
    return count


def _column_name(label):
    """The name a column label gives: a one-level tuple (a MultiIndex of
    one level) names its element."""
    if isinstance(label, tuple) and len(label) == 1:
        label = label[0]
    return str(label)


class Model:
    """A translated rule-set model. Made by load() and loads().

    Scoring may run from several threads at once; all of them share the one
    translated model.
    """

    def __init__(self):
        raise TypeError("use rulesetmodel.load or rulesetmodel.loads")

    @classmethod
    def _translate(cls, data, source_name, unwrap_compounds=False, pmml_standard=False,
                   decoded_text=False):
        # decoded_text: data is a str's UTF-8 form, read as UTF-8 whatever
        # its declaration says.
        try:
            native = _native.CompiledModel(data, source_name, bool(unwrap_compounds),
                                           bool(pmml_standard), bool(decoded_text))
        except _native.TranslationError as e:
            code, message = e.args
            raise ModelError(message, code) from None
        self = cls.__new__(cls)
        self._data = bytes(data)
        self._source_name = source_name
        # Translation options, as sorted (name, value) pairs: part of what a
        # pickle carries and of the key of the unpickling cache.
        self._options = tuple((name, True) for name, on in
                              (("decoded_text", decoded_text),
                               ("pmml_standard", pmml_standard),
                               ("unwrap_compounds", unwrap_compounds)) if on)
        self._native = native
        self._pmml_standard = bool(pmml_standard)
        self._fields = tuple(Field(name, optype, data_type, tuple(values))
                             for name, optype, data_type, values in native.fields)
        self._string_fields = native.string_fields
        # match_columns' answer by tuple of column names: a service scores
        # frames or cases of one layout again and again.
        self._matches = {}
        return self

    def _match(self, names):
        """(field position -> column position or -1, warning text) for the
        column names ``names`` (a tuple)."""
        match = self._matches.get(names)
        if match is None:
            match = self._native.match_columns(list(names))
            if len(self._matches) >= _MATCH_CACHE_SIZE:
                self._matches.clear()
            self._matches[names] = match
        return match

    def _engine_columns(self, data, columns_of=None, stacklevel=3):
        """(engine columns, row count, index) of ``data``, warning when no
        column names a field the model reads (unless ``stacklevel`` is
        None); ``columns_of`` is _columns_of(data) when the caller has it."""
        names, get_column, index, rows = columns_of or _columns_of(data)
        positions, unnamed = self._match(tuple(names))
        if unnamed and stacklevel is not None:
            warnings.warn(unnamed, stacklevel=stacklevel)
        columns = [None if position < 0 else _engine_column(get_column(position), is_string)
                   for position, is_string in zip(positions, self._string_fields)]
        return columns, rows, index

    def __reduce__(self):
        return (_restore, (self._data, self._source_name, self._options))

    def __dask_tokenize__(self):
        # The same document and options give the same task names in Dask.
        return ("rulesetmodel.Model", hashlib.sha256(self._data).hexdigest(), self._options)

    def __repr__(self):
        return "<rulesetmodel.Model %s, target %r, %d rules>" % (
            self._source_name, self.target, len(self.rule_ids))

    @property
    def fields(self):
        """The data dictionary's fields (Field tuples), in dictionary order."""
        return self._fields

    @property
    def dtypes(self):
        """The pandas dtype to read each field's column with, by field name,
        for read_csv(dtype=model.dtypes) in pandas or Dask: float64 for a
        numeric field (NaN where a value is missing), object for the
        others. Every file then reads a column alike, whether or not it
        holds a missing value or a fraction."""
        return {field.name: (object if is_string else np.float64)
                for field, is_string in zip(self._fields, self._string_fields)}

    @property
    def target(self):
        """The name of the target field; None when the document names none
        (the predictions are then the rules' score texts)."""
        return self._native.target or None

    @property
    def categories(self):
        """The target's categories, the values a prediction takes."""
        return list(self._native.categories)

    @property
    def rule_ids(self):
        """The identifiers of every rule, rule set after rule set."""
        return list(self._native.rule_ids)

    def display(self):
        """The model's diagnostic display text."""
        return self._native.display()

    @property
    def output_fields(self):
        """The names of the output fields the document declares (the
        OutputFields of its first RuleSetModel that are final results), the
        columns score(..., output_fields=True) appends."""
        return list(self._native.output_field_names)

    def score(self, data, *, threads=1, invalid_as_missing=False, output_fields=False):
        """Scores the cases of ``data``, one per row.

        ``data`` is a pandas DataFrame, a dict of columns or a NumPy
        structured array. Columns are matched to the data dictionary's
        fields by exact name; a field without a column is missing in every
        case, and columns that name no field are ignored. Missing values:
        NaN, None, pandas.NA and empty strings. A value that is not a number
        in a numeric field raises ValueError naming the row and the column,
        unless ``invalid_as_missing`` is true, which scores it as missing.

        Returns a DataFrame with the index of ``data`` (a RangeIndex for a
        dict or an array) and the columns ``prediction`` (the category text,
        None when there is none), ``confidence`` (NaN where the model set
        none) and ``rule_ids`` (a list of the fired rules' identifiers per
        row, in firing order). ``threads`` (1 to 128) splits the rows between
        that many threads.

        A model loaded with ``pmml_standard=True`` adds the column
        ``invalid``: the name of the field whose value made the row's result
        invalid (no prediction, confidence NaN, no fired rules), None for a
        valid row; a text that is no number in a numeric field then makes
        the result invalid instead of raising ValueError (unless
        ``invalid_as_missing``). When some row is invalid, one warning
        counts them and names the first.

        ``output_fields`` appends a column per output field the document
        declares (see the output_fields property), named by the field,
        after those three, with the values ruleset-score --output-fields
        gives: a confidence, and an expression of a numeric dataType, as
        float64 (NaN where it has no value), the others as objects (str,
        None where there is no value). A field that cannot be given for a
        rule set (a feature such as probability, an expression that cannot
        be evaluated) raises ModelError naming it; without
        ``output_fields`` such fields are ignored.
        """
        threads = _thread_count(threads)
        if output_fields and self._native.output_field_problem:
            raise ModelError(self._native.output_field_problem)
        columns, rows, index = self._engine_columns(data)
        try:
            arrays = self._native.score(columns, rows, threads, bool(invalid_as_missing), pd.NA,
                                        bool(output_fields))
        except _native.InvalidValue as e:
            raise _invalid_value(e, index) from None
        outputs = ()
        if output_fields:
            arrays, outputs = arrays
        names = _STANDARD_COLUMNS if self._pmml_standard else _RESULT_COLUMNS
        if self._pmml_standard:
            _warn_invalid(arrays[3], index)
        if output_fields:
            # The output fields after the result columns, invalid last.
            names = names[:3] + tuple(self._native.output_field_names) + names[3:]
            if len(set(names)) < len(names):
                raise ModelError('an output field is named "invalid", the column of '
                                 "pmml_standard's invalid results")
            arrays = tuple(arrays[:3]) + tuple(outputs) + tuple(arrays[3:])
            return _public_result_frame(names, arrays, index)
        return _result_frame(names, arrays, index)

    def score_arrays(self, data, *, threads=1, invalid_as_missing=False):
        """Scores ``data`` as score() does and returns the results as
        ScoreArrays: category positions, confidences, and the fired rules
        as rule positions with one offset per row. Nothing per row is a
        Python object, so the threads score without waiting for the GIL;
        ``model.categories`` and ``model.rule_ids`` give the texts."""
        threads = _thread_count(threads)
        columns, rows, index = self._engine_columns(data)
        try:
            return ScoreArrays(*self._native.score_arrays(
                columns, rows, threads, bool(invalid_as_missing), pd.NA))
        except _native.InvalidValue as e:
            raise _invalid_value(e, index) from None

    def score_one(self, case, *, invalid_as_missing=False):
        """Scores one case given as a dict of field name to value and returns
        (prediction, confidence, rule_ids): the category text (None for
        none), the confidence (NaN where the model set none) and the list
        of fired rules' identifiers, as in a row of score()'s result. A
        model loaded with pmml_standard=True adds a fourth element, the
        name of the field whose value made the result invalid, or None.

        Keys are matched to fields as score() matches column labels; each
        value is read as an element of an object column (a number, a
        string, None or NaN for missing). The case is scored on the calling
        thread without the conversions a frame needs: the fast way to score
        one case per call."""
        if not isinstance(case, dict):
            raise TypeError("score_one takes a dict of field name to value, not %s"
                            % type(case).__name__)
        keys = tuple(case)
        for key in keys:
            if type(key) is not str:
                keys = tuple(_column_name(key) for key in keys)
                break
        positions, unnamed = self._match(keys)
        if unnamed:
            warnings.warn(unnamed, stacklevel=2)
        values = list(case.values())
        try:
            return self._native.score_one([None if position < 0 else values[position]
                                           for position in positions],
                                          bool(invalid_as_missing), pd.NA)
        except _native.InvalidValue as e:
            raise _invalid_value(e, None) from None

    def _outcome_column(self, names, target):
        """The name of the true-outcome column among the column names
        ``names``: ``target``, which must be one of them, else the model's
        target when a column has its name, else ""."""
        wanted = target if target is not None else self.target
        if wanted is not None and wanted in names:
            return wanted
        if target is not None:
            raise ValueError('target=%r: the data has no column "%s"' % (target, target))
        return ""

    def _coverage(self, data, target, threads, invalid_as_missing, warn=True):
        """(the native coverage, the name of the outcome column or "");
        ``warn``: warn when no column names a field the model reads."""
        threads = _thread_count(threads)
        columns_of = _columns_of(data)
        names, get_column, _, _ = columns_of
        columns, rows, index = self._engine_columns(data, columns_of,
                                                    stacklevel=4 if warn else None)
        wanted = self._outcome_column(names, target)
        outcomes = _outcome_texts(get_column(names.index(wanted))) if wanted else None
        try:
            coverage = self._native.coverage(columns, rows, threads, bool(invalid_as_missing),
                                             pd.NA, outcomes)
        except _native.InvalidValue as e:
            raise _invalid_value(e, index) from None
        return coverage, wanted

    def _report_page(self, coverage, input_name, outcome):
        """The page of ``coverage``, its input called ``input_name`` with
        the count of its cases."""
        summary = coverage.summary()
        return coverage.html(self._source_name,
                             "%s (%d cases)" % (input_name, summary["cases"] + summary["invalid"]),
                             outcome, self._pmml_standard)

    def report(self, data, *, target=None, threads=1, invalid_as_missing=False):
        """The rule coverage report of the cases of ``data`` as one
        self-contained HTML page (styles, script and charts inside; it
        opens without network access).

        ``data`` is what :meth:`score` takes. When it has a column named
        after the model's target, or the column ``target`` names, the
        report compares the predictions with it. See docs/python.md.
        """
        coverage, outcome = self._coverage(data, target, threads, invalid_as_missing)
        return self._report_page(coverage, "data", outcome)

    def coverage(self, data, *, target=None, threads=1, invalid_as_missing=False):
        """The per-rule table of :meth:`report` as a DataFrame, one row per
        rule in document order: ``rule_id``, ``rule_set`` (from 1),
        ``score``, ``fired``, ``decided``, ``share`` (of the cases decided
        by the rule), and from the true outcome ``precision`` (right
        decisions over decisions), ``record_count`` and ``nb_correct`` (the
        cases with a known outcome where the rule fired, and those whose
        outcome is the rule's score), ``confidence`` with its 95 % Wilson
        interval (``confidence_low``, ``confidence_high``), the document's
        ``stated_record_count``, ``stated_nb_correct`` and
        ``stated_confidence``, and ``differs`` (the stated confidence lies
        outside the interval). Numbers not counted or not stated are NaN.
        """
        coverage, _ = self._coverage(data, target, threads, invalid_as_missing)
        return pd.DataFrame(coverage.table())


# Layouts kept per model by Model._match.
_MATCH_CACHE_SIZE = 64


def _invalid_value(error, index):
    """The ValueError of an InvalidValue from the extension, naming the
    row by its label in ``index`` (None: one case, no row named)."""
    row, field, text, problem = error.args
    if index is None:
        where = 'column "%s"' % field
    else:
        label = index[row]
        if isinstance(label, np.generic):  # numpy 2 writes np.int64(11)
            label = label.item()
        where = 'row %r, column "%s"' % (label, field)
    shown = _text_preview(text.decode("utf-8", "backslashreplace"))
    if problem == "text":
        return ValueError('%s: %s in field "%s" is not text UTF-8 can hold '
                          "(invalid_as_missing=True scores it as missing)"
                          % (where, shown, field))
    return ValueError('%s: %s in numeric field "%s" is not a number '
                      "(invalid_as_missing=True scores it as missing)" % (where, shown, field))


_RESULT_COLUMNS = ("prediction", "confidence", "rule_ids")
# With pmml_standard: the field whose value made the result invalid.
_STANDARD_COLUMNS = _RESULT_COLUMNS + ("invalid",)

def _warn_invalid(invalid, index):
    """One warning for the rows with an invalid result, naming the first."""
    rows = np.flatnonzero(pd.notna(invalid))
    if len(rows) == 0:
        return
    label = index[rows[0]]
    if isinstance(label, np.generic):
        label = label.item()
    warnings.warn('%d %s an invalid value and no result; the first: row %r, field "%s"'
                  % (len(rows), "case has" if len(rows) == 1 else "cases have", label,
                     invalid[rows[0]]), stacklevel=3)


def _public_result_frame(names, arrays, index):
    # Objects, None for no prediction, whatever pandas' default text type
    # is (pandas 3 would make it str, with NaN for None).
    return pd.DataFrame({name: pd.Series(array, dtype=object, index=index)
                         if array.dtype == object else array
                         for name, array in zip(names, arrays)},
                        index=index, copy=False)


def _block_result_frame_builder():
    """A maker of score()'s frame straight from its arrays, one block each,
    through pandas' block manager (as Arrow makes its frames): a tenth of
    the public constructor's time on a small frame, and no copy of the
    object columns on a large one. None when this pandas lacks the pieces,
    warns, or makes a frame unlike the public constructor's."""
    try:
        from pandas._libs.internals import BlockPlacement
        from pandas.core.internals import BlockManager
        from pandas.core.internals.blocks import new_block
        from pandas.testing import assert_frame_equal
    except ImportError:
        return None
    columns = {names: pd.Index(names) for names in (_RESULT_COLUMNS, _STANDARD_COLUMNS)}
    places = [BlockPlacement(slice(i, i + 1)) for i in range(len(_STANDARD_COLUMNS))]
    from_mgr = getattr(pd.DataFrame, "_from_mgr", None)

    def build(names, arrays, index):
        blocks = tuple(new_block(values.reshape(1, -1), placement=place, ndim=2)
                       for values, place in zip(arrays, places))
        manager = BlockManager(blocks, [columns[names], index], verify_integrity=False)
        if from_mgr is not None:
            return from_mgr(manager, manager.axes)
        return pd.DataFrame(manager, copy=False)

    def sample():
        rule_ids = np.empty(3, dtype=object)
        rule_ids[:] = [["a", "b"], [], ["c"]]
        return (np.array(["x", None, "y"], dtype=object), np.array([0.5, np.nan, 1.0]),
                rule_ids, np.array([None, "f", None], dtype=object))

    try:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            for names in (_RESULT_COLUMNS, _STANDARD_COLUMNS):
                index = pd.Index([3, 1, 2])
                made = build(names, sample()[:len(names)], index)
                assert_frame_equal(made, _public_result_frame(names, sample()[:len(names)],
                                                              index))
                made["confidence"].sum()
                made.iloc[1:].copy()
        if caught:
            return None
    except Exception:  # any difference: the public constructor is used
        return None
    return build


_block_result_frame = _block_result_frame_builder()


def _result_frame(names, arrays, index):
    """score()'s frame of the result arrays, one per name, with ``index``."""
    if _block_result_frame is not None:
        return _block_result_frame(names, arrays, index)
    return _public_result_frame(names, arrays, index)


def _outcome_texts(column):
    """Each value of a true-outcome column as text, None where missing."""
    texts = []
    for value in column:
        if isinstance(value, np.generic):
            value = value.item()
        if value is None or value is pd.NA or (isinstance(value, float) and math.isnan(value)):
            texts.append(None)
        elif isinstance(value, bool):
            texts.append("true" if value else "false")
        elif isinstance(value, bytes):
            texts.append(value.decode("utf-8", "replace") or None)
        else:
            texts.append(str(value) or None)
    return texts


def _columns_of(data):
    """(column names, column getter by position, index, row count)."""
    if isinstance(data, pd.DataFrame):
        names = [_column_name(name) for name in data.columns]
        return names, lambda i: _frame_column(data, i), data.index, len(data)
    if isinstance(data, np.ndarray) and data.dtype.names is not None:
        if data.ndim != 1:
            raise ValueError("a structured array of one dimension is needed")
        names = list(data.dtype.names)
        return names, lambda i: data[names[i]], pd.RangeIndex(len(data)), len(data)
    if isinstance(data, dict):
        names = [_column_name(name) for name in data]
        values = [np.asarray(column) if not isinstance(column, pd.Series) else column
                  for column in data.values()]
        lengths = {len(column) for column in values}
        if len(lengths) > 1:
            raise ValueError("the columns are not all of one length")
        rows = lengths.pop() if lengths else 0
        return names, lambda i: values[i], pd.RangeIndex(rows), rows
    raise TypeError("data must be a pandas DataFrame, a dict of columns or a NumPy "
                    "structured array, not %s" % type(data).__name__)


# The array pandas keeps for a frame's column, without making a Series.
_column_array = getattr(pd.DataFrame, "_get_column_array", None)


def _frame_column(frame, position):
    """Column ``position`` of ``frame``: the NumPy array it is kept in, or
    a Series for other storage (nullable, categorical, Arrow)."""
    if _column_array is not None:
        array = _column_array(frame, position)
        if type(array) is np.ndarray and array.ndim == 1:
            return array
    return frame.iloc[:, position]


_FLOAT64 = np.dtype(np.float64)


def _engine_column(column, is_string):
    """The column as the one-dimensional array the engine reads: float64 for
    a numeric column of a numeric field, float64 or int64 numbers for a
    numeric column of a string field, objects otherwise. An object array is
    always a copy of its own: the engine reads the strings it holds while the
    GIL is released, and another thread may change the caller's column."""
    if isinstance(column, pd.Series):
        dtype = column.dtype
        if not is_string and isinstance(dtype, np.dtype) and dtype.kind in "mM":
            return _date_texts(column.to_numpy())
        numeric = pd.api.types.is_numeric_dtype(dtype) and not pd.api.types.is_complex_dtype(dtype)
        if numeric and not is_string:
            return np.ascontiguousarray(column.to_numpy(dtype=np.float64, na_value=np.nan))
        if numeric and isinstance(dtype, np.dtype):
            if dtype.kind in "iu" and dtype.itemsize <= 8 and dtype != np.uint64:
                return np.ascontiguousarray(column.to_numpy(dtype=np.int64))
            if dtype.kind == "f":
                return np.ascontiguousarray(column.to_numpy(dtype=np.float64))
        return np.array(column.to_numpy(dtype=object), dtype=object, copy=True)
    if (type(column) is np.ndarray and column.dtype == _FLOAT64 and not is_string
            and column.ndim == 1 and column.flags.c_contiguous):
        return column  # NaN is the missing value already
    array = np.asarray(column)
    if array.ndim != 1:
        raise ValueError("every column must have one dimension")
    numeric = array.dtype.kind in "biuf"
    if not is_string and array.dtype.kind in "mM":
        return _date_texts(array)
    if numeric and not is_string:
        return np.ascontiguousarray(array, dtype=np.float64)
    if is_string and array.dtype.kind in "iu" and array.dtype != np.uint64:
        return np.ascontiguousarray(array, dtype=np.int64)
    if is_string and array.dtype.kind == "f":
        return np.ascontiguousarray(array, dtype=np.float64)
    return np.array(array, dtype=object, copy=True)


def _date_texts(array):
    """A datetime64 or timedelta64 array as the texts of its values (NaT
    missing), for a numeric field: a date or a duration is no number there,
    as a text cell holding one is not, whatever unit NumPy counts it in."""
    return np.array([None if np.isnat(value) else str(value) for value in array], dtype=object)
