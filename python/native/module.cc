// The extension module rulesetmodel._native: a CompiledModel for Python.
// Columns arrive as NumPy arrays already matched to the model's fields by
// the package; this file turns them into FieldColumns, scores them as
// RowTasks without the GIL and builds the result arrays. Python objects are
// only touched while the GIL is held.
#include <Python.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "frontend/error_text.h"
#include "frontend/input_layout.h"
#include "frontend/number_cell.h"
#include "frontend/number_text.h"
#include "host/zt_exception.h"
#include "python/native/compiled_model.h"
#include "python/native/coverage_result.h"
#include "python/native/output_columns.h"
#include "python/native/row_tasks.h"
#include "report/coverage_bytes.h"

namespace py = pybind11;

namespace rulesetmodel_py {
namespace {

// Raised with (row position, field name, cell text, what is wrong) for a
// value that is not a number in a numeric field ("number") or a str that
// UTF-8 cannot hold ("text"); the package words the message. The cell text
// is bytes, its control characters escaped as the command-line host
// escapes them; bytes that are not UTF-8 are left for the package to show.
PyObject* gInvalidValue = nullptr;
// Raised with (code or None, message) for a document that gives no model.
PyObject* gTranslationError = nullptr;

[[noreturn]] void ThrowInvalidValue(std::size_t row, const std::string& field,
                                    std::string_view text, const char* problem = "number") {
  py::tuple args = py::make_tuple(
      row, field, py::bytes(ruleset_frontend::EscapeControlBytes(text)), problem);
  PyErr_SetObject(gInvalidValue, args.ptr());
  throw py::error_already_set();
}

std::string ObjectText(PyObject* object) {
  py::str text = py::reinterpret_steal<py::str>(PyObject_Str(object));
  if (!text) throw py::error_already_set();
  return std::string(text);
}

// The cells of one column in the form the engine reads, with the storage
// the converted values need. Texts of Python strings are borrowed from the
// string objects, which the column array keeps alive.
struct ColumnData {
  FieldColumn column;
  std::vector<double> numbers;
  std::vector<TextCell> texts;
  std::deque<std::string> ownedTexts;  // a deque never moves its elements
  std::vector<std::uint8_t> treatedRows;

  // Marks row `row` of `rows` as treated already, or (`mark` 2) as a text
  // that is no number making the case invalid (FieldColumn::treated).
  void MarkTreated(std::size_t row, std::size_t rows, std::uint8_t mark = 1) {
    if (treatedRows.empty()) treatedRows.assign(rows, 0);
    treatedRows[row] = mark;
    column.treated = treatedRows.data();
  }

  void SetOwnedText(std::size_t row, std::string text) {
    ownedTexts.push_back(std::move(text));
    texts[row] = TextCell{ownedTexts.back().data(), ownedTexts.back().size()};
  }
};

enum class TextKind { kText, kBadText, kNoText };

// The text of a str (as UTF-8, kept by the string object) or of a bytes
// object (its bytes): kText. kBadText for a str that UTF-8 cannot hold (a
// lone surrogate), `shown` then receiving it with the surrogates written
// as escapes; kNoText for any other object.
TextKind TextOf(PyObject* object, std::string_view& text, std::string& shown) {
  if (PyUnicode_Check(object)) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(object, &size);
    if (data == nullptr) {
      PyErr_Clear();
      PyObject* escaped = PyUnicode_AsEncodedString(object, "utf-8", "backslashreplace");
      if (escaped == nullptr) throw py::error_already_set();
      shown.assign(PyBytes_AS_STRING(escaped), static_cast<std::size_t>(PyBytes_GET_SIZE(escaped)));
      Py_DECREF(escaped);
      return TextKind::kBadText;
    }
    text = std::string_view(data, static_cast<std::size_t>(size));
    return TextKind::kText;
  }
  if (PyBytes_Check(object)) {
    text = std::string_view(PyBytes_AS_STRING(object),
                            static_cast<std::size_t>(PyBytes_GET_SIZE(object)));
    return TextKind::kText;
  }
  return TextKind::kNoText;
}

// Handles a pending signal (Ctrl-C) every kSignalRows rows of a long
// conversion, as Score does between tasks: its exception ends the call.
constexpr std::size_t kSignalRows = std::size_t{1} << 12;
void CheckSignals(std::size_t row) {
  if (row % kSignalRows == kSignalRows - 1 && PyErr_CheckSignals() != 0) {
    throw py::error_already_set();
  }
}

struct Converter {
  PyObject* na;  // pandas.NA, or None
  bool invalidAsMissing;

  bool IsMissingObject(PyObject* object) const {
    if (object == Py_None || object == na) return true;
    return PyFloat_Check(object) && std::isnan(PyFloat_AS_DOUBLE(object));
  }

  // A text that is no number in a numeric field, when the field's value
  // treatment decides it: true with `value` (NaN: missing, which the
  // model's filling then replaces) and `treated` set.
  static bool TreatedNonNumber(const FieldInfo& info, std::string_view cell, double& value,
                               bool& treated) {
    treated = info.treatment != nullptr && info.treatment->TreatsPresentValues() &&
              info.treatment->TreatNonNumber(cell, value);
    return treated;
  }

  // A numeric field: NaN marks a missing value. A number that is not
  // finite is no number, as for the command-line host (the text "inf").
  // `treated` tells that the value treatment gave the result; `invalid`,
  // that the text makes the case's result invalid (pmml_standard).
  double Number(double value, std::size_t row, const FieldInfo& info, bool& treated,
                bool& invalid) const {
    treated = false;
    invalid = false;
    if (std::isnan(value) || std::isfinite(value)) return value;
    const char* text = value > 0 ? "inf" : "-inf";
    double result = 0.0;
    if (TreatedNonNumber(info, text, result, treated)) return result;
    return NonNumber(row, info, text, invalid);
  }

  // A text that is no number, kept as written: missing with
  // invalid_as_missing, an invalid case where pmml_standard says so, an
  // error otherwise.
  double NonNumber(std::size_t row, const FieldInfo& info, std::string_view text,
                   bool& invalid) const {
    if (invalidAsMissing) return std::nan("");
    if (info.nonNumberInvalid) {
      invalid = true;
      return std::nan("");
    }
    ThrowInvalidValue(row, info.name, text);
  }

  // A text cell of a numeric field, by the command-line host's rule: a
  // whole-cell number, or for a boolean field also true or false.
  double ObjectNumber(PyObject* object, std::size_t row, const FieldInfo& info,
                      bool& treated, bool& invalid) const {
    treated = false;
    invalid = false;
    if (IsMissingObject(object)) return std::nan("");
    std::string_view cell;
    std::string shown;
    const TextKind kind = TextOf(object, cell, shown);
    if (kind == TextKind::kBadText) return NonNumber(row, info, shown, invalid);
    if (kind == TextKind::kText) {
      if (cell.empty()) return std::nan("");
      double value = 0.0;
      if (ruleset_frontend::ParseNumericFieldCell(cell, info.isBoolean, value)) return value;
      if (TreatedNonNumber(info, cell, value, treated)) return value;
      return NonNumber(row, info, cell, invalid);
    }
    if (PyFloat_Check(object) || PyLong_Check(object) || PyIndex_Check(object) ||
        (PyNumber_Check(object) && !PyBool_Check(object))) {
      const double value = PyFloat_AsDouble(object);
      if (value == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
      } else {
        return Number(value, row, info, treated, invalid);
      }
    }
    return NonNumber(row, info, ObjectText(object), invalid);
  }

  void NumbersFromObjects(const py::array& array, const FieldInfo& field,
                          ColumnData& data) const {
    const std::size_t rows = static_cast<std::size_t>(array.size());
    auto* objects = static_cast<PyObject* const*>(array.data());
    data.numbers.resize(rows);
    for (std::size_t row = 0; row < rows; ++row) {
      bool treated = false;
      bool invalid = false;
      data.numbers[row] = ObjectNumber(objects[row], row, field, treated, invalid);
      if (treated || invalid) data.MarkTreated(row, rows, invalid ? 2 : 1);
      CheckSignals(row);
    }
    data.column.kind = FieldColumn::kNumbers;
    data.column.numbers = data.numbers.data();
  }

  void NumbersFromDoubles(const py::array_t<double>& array, const FieldInfo& field,
                          ColumnData& data) const {
    const std::size_t rows = static_cast<std::size_t>(array.size());
    const double* values = array.data();
    data.column.kind = FieldColumn::kNumbers;
    data.column.numbers = values;
    for (std::size_t row = 0; row < rows; ++row) {
      if (std::isnan(values[row]) || std::isfinite(values[row])) continue;
      // An infinity: copied with each treated, scored as missing, or
      // refused.
      data.numbers.assign(values, values + rows);
      for (std::size_t at = row; at < rows; ++at) {
        if (!std::isinf(data.numbers[at])) continue;
        bool treated = false;
        bool invalid = false;
        data.numbers[at] = Number(data.numbers[at], at, field, treated, invalid);
        if (treated || invalid) data.MarkTreated(at, rows, invalid ? 2 : 1);
      }
      data.column.numbers = data.numbers.data();
      break;
    }
  }

  // Cell `row` of data.texts (sized already) from an object of a string
  // field: the text of a str or bytes (borrowed), a float as a CSV file
  // would hold it, any other object as its str; missing stays missing.
  void TextFromObject(PyObject* object, std::size_t row, const std::string& field,
                      ColumnData& data) const {
    if (IsMissingObject(object)) return;
    std::string_view text;
    std::string shown;
    const TextKind kind = TextOf(object, text, shown);
    if (kind == TextKind::kBadText) {
      if (!invalidAsMissing) ThrowInvalidValue(row, field, shown, "text");
    } else if (kind == TextKind::kText) {
      if (!text.empty()) data.texts[row] = TextCell{text.data(), text.size()};
    } else if (PyFloat_Check(object)) {
      std::string number;
      ruleset_frontend::AppendShortestDouble(number, PyFloat_AS_DOUBLE(object));
      data.SetOwnedText(row, std::move(number));
    } else {
      data.SetOwnedText(row, ObjectText(object));
    }
  }

  void TextsFromObjects(const py::array& array, const std::string& field,
                        ColumnData& data) const {
    const std::size_t rows = static_cast<std::size_t>(array.size());
    auto* objects = static_cast<PyObject* const*>(array.data());
    data.texts.assign(rows, TextCell());
    for (std::size_t row = 0; row < rows; ++row) {
      CheckSignals(row);
      TextFromObject(objects[row], row, field, data);
    }
    data.column.kind = FieldColumn::kTexts;
    data.column.texts = data.texts.data();
  }

  // A one-case column of `field` from one Python object, read as an
  // element of an object column is read.
  void ConvertObject(PyObject* object, const FieldInfo& field, ColumnData& data) const {
    if (field.isString) {
      data.texts.assign(1, TextCell());
      TextFromObject(object, 0, field.name, data);
      data.column.kind = FieldColumn::kTexts;
      data.column.texts = data.texts.data();
      return;
    }
    bool treated = false;
    bool invalid = false;
    data.numbers.assign(1, ObjectNumber(object, 0, field, treated, invalid));
    if (treated || invalid) data.MarkTreated(0, 1, invalid ? 2 : 1);
    data.column.kind = FieldColumn::kNumbers;
    data.column.numbers = data.numbers.data();
  }

  // Numbers in a string field read as the text a CSV file would hold.
  void TextsFromDoubles(const py::array_t<double>& array, ColumnData& data) const {
    const std::size_t rows = static_cast<std::size_t>(array.size());
    const double* values = array.data();
    data.texts.assign(rows, TextCell());
    for (std::size_t row = 0; row < rows; ++row) {
      if (std::isnan(values[row])) continue;
      std::string text;
      ruleset_frontend::AppendShortestDouble(text, values[row]);
      data.SetOwnedText(row, std::move(text));
    }
    data.column.kind = FieldColumn::kTexts;
    data.column.texts = data.texts.data();
  }

  void TextsFromIntegers(const py::array_t<std::int64_t>& array, ColumnData& data) const {
    const std::size_t rows = static_cast<std::size_t>(array.size());
    const std::int64_t* values = array.data();
    data.texts.assign(rows, TextCell());
    for (std::size_t row = 0; row < rows; ++row) {
      data.SetOwnedText(row, std::to_string(values[row]));
    }
    data.column.kind = FieldColumn::kTexts;
    data.column.texts = data.texts.data();
  }

  // The column `given` of `field` (None: no such column, left absent), a
  // one-dimensional array of `rows` float64, int64 or object values, in
  // the form the engine reads.
  void Convert(py::handle given, const FieldInfo& field, std::size_t rows,
               ColumnData& data) const {
    if (given.is_none()) return;
    py::array array = py::reinterpret_borrow<py::array>(given);
    if (array.ndim() != 1 || static_cast<std::size_t>(array.size()) != rows ||
        !(array.flags() & py::array::c_style)) {
      throw py::value_error("column of field \"" + field.name + "\" has the wrong shape");
    }
    const char kind = array.dtype().kind();
    // By equivalence, not identity: an unpickled array has a dtype object of
    // its own.
    const bool isDouble = py::isinstance<py::array_t<double>>(array);
    const bool isInt64 = py::isinstance<py::array_t<std::int64_t>>(array);
    if (field.isString && kind == 'O') {
      TextsFromObjects(array, field.name, data);
    } else if (field.isString && isDouble) {
      TextsFromDoubles(array, data);
    } else if (field.isString && isInt64) {
      TextsFromIntegers(array, data);
    } else if (!field.isString && kind == 'O') {
      NumbersFromObjects(array, field, data);
    } else if (!field.isString && isDouble) {
      NumbersFromDoubles(array, field, data);
    } else {
      throw py::type_error("column of field \"" + field.name + "\": unsupported dtype");
    }
  }
};

// A NumPy array of `rows` Python objects, filled with None.
py::array ObjectArray(std::size_t rows) {
  // Kept for the life of the process: a static py::object would be released
  // after the interpreter has gone.
  static py::handle empty = py::object(py::module_::import("numpy").attr("empty")).release();
  return empty(rows, py::arg("dtype") = "object");
}

// Keeps the cyclic garbage collector off while it lives. A million new
// lists would start the collector again and again, each time walking the
// lists made so far; lists of strings hold no cycles.
class CollectorPause {
 public:
  CollectorPause() : m_wasEnabled(PyGC_Disable() == 1) {}
  ~CollectorPause() {
    if (m_wasEnabled) PyGC_Enable();
  }
  CollectorPause(const CollectorPause&) = delete;
  CollectorPause& operator=(const CollectorPause&) = delete;

 private:
  bool m_wasEnabled;
};

// One string object per category, per rule and (with pmml_standard) per
// field of a model, made once and shared by every row of every call.
// Needs the GIL.
struct ResultTexts {
  std::vector<py::str> categories;
  std::vector<py::str> ruleIds;
  std::vector<py::str> fieldNames;  // empty without pmml_standard
};

// The arrays Score returns, filled task by task as the results come: the
// predictions (a category string or None), the confidences (NaN where the
// model set none) and the lists of fired rule identifiers. Needs the GIL.
class ScoreResults {
 public:
  ScoreResults(const ResultTexts& texts, std::size_t rows)
      : m_texts(texts),
        m_predictions(ObjectArray(rows)),
        m_confidences(static_cast<py::ssize_t>(rows)),
        m_firedRules(ObjectArray(rows)) {
    if (!m_texts.fieldNames.empty()) m_invalid = ObjectArray(rows);
  }

  // Turns the rows of `block`, the first of them row `begin`, into Python
  // objects.
  void Take(const BlockResult& block, std::size_t begin) {
    double* confidence = m_confidences.mutable_data();
    auto** predictions = static_cast<PyObject**>(m_predictions.mutable_data());
    auto** firedRules = static_cast<PyObject**>(m_firedRules.mutable_data());
    for (std::size_t i = 0; i < block.prediction.size(); ++i) {
      const std::size_t row = begin + i;
      const std::int32_t position = block.prediction[i];
      if (position >= 0) {
        SetSlot(predictions[row], m_texts.categories[static_cast<std::size_t>(position)].ptr());
      }
      confidence[row] = block.confidence[i] == -1.0 ? std::nan("") : block.confidence[i];
      PyObject* fired = FiredRules(block, i);
      Py_XDECREF(firedRules[row]);
      firedRules[row] = fired;
    }
    TakeInvalid(block, begin);
  }

  // With pmml_standard, a fourth array: the name of the field that made
  // each row's result invalid, or None.
  py::tuple Arrays() const {
    if (m_texts.fieldNames.empty()) {
      return py::make_tuple(m_predictions, m_confidences, m_firedRules);
    }
    return py::make_tuple(m_predictions, m_confidences, m_firedRules, m_invalid);
  }

 private:
  // Puts `value` (a new reference is taken) into an object array's slot.
  static void SetSlot(PyObject*& slot, PyObject* value) {
    Py_INCREF(value);
    PyObject* old = slot;
    slot = value;
    Py_XDECREF(old);
  }

  // A new list of the identifiers of the rules row `i` of `block` fired.
  PyObject* FiredRules(const BlockResult& block, std::size_t i) const {
    const std::uint32_t first = block.ruleOffsets[i];
    const std::uint32_t count = block.ruleOffsets[i + 1] - first;
    PyObject* fired = PyList_New(static_cast<Py_ssize_t>(count));
    if (fired == nullptr) throw py::error_already_set();
    for (std::uint32_t k = 0; k < count; ++k) {
      PyObject* id = m_texts.ruleIds[static_cast<std::size_t>(block.rules[first + k])].ptr();
      Py_INCREF(id);
      PyList_SET_ITEM(fired, static_cast<Py_ssize_t>(k), id);
    }
    return fired;
  }

  void TakeInvalid(const BlockResult& block, std::size_t begin) {
    if (block.invalid.empty()) return;
    auto** invalid = static_cast<PyObject**>(m_invalid.mutable_data());
    for (std::size_t i = 0; i < block.invalid.size(); ++i) {
      if (block.invalid[i] < 0) continue;
      SetSlot(invalid[begin + i],
              m_texts.fieldNames[static_cast<std::size_t>(block.invalid[i])].ptr());
    }
  }

  const ResultTexts& m_texts;
  py::array m_invalid;  // with pmml_standard
  py::array m_predictions;
  py::array_t<double> m_confidences;
  py::array m_firedRules;
};

// The arrays ScoreArrays returns: per row the category position (-1 for
// none) and the confidence (NaN where the model set none), and the fired
// rules of row i as rule positions rules[offsets[i] .. offsets[i + 1]).
// Made with the GIL, filled without it: no Python object per row.
class ArrayResults {
 public:
  // With `standard` (pmml_standard) also the field that made each row's
  // result invalid, -1 for a valid row.
  ArrayResults(std::size_t rows, bool standard)
      : m_predictions(static_cast<py::ssize_t>(rows)),
        m_confidences(static_cast<py::ssize_t>(rows)),
        m_offsets(static_cast<py::ssize_t>(rows + 1)),
        m_prediction(m_predictions.mutable_data()),
        m_confidence(m_confidences.mutable_data()),
        m_offset(m_offsets.mutable_data()) {
    m_offset[0] = 0;
    if (standard) {
      m_invalid = py::array_t<std::int32_t>(static_cast<py::ssize_t>(rows));
      m_invalidRow = m_invalid.mutable_data();
    }
  }

  // Copies the rows of `block`, the first of them row `begin`; the blocks
  // come in row order. Needs no GIL.
  void Take(const BlockResult& block, std::size_t begin) {
    const std::int64_t base = static_cast<std::int64_t>(m_rules.size());
    for (std::size_t i = 0; i < block.prediction.size(); ++i) {
      const std::size_t row = begin + i;
      m_prediction[row] = block.prediction[i];
      m_confidence[row] = block.confidence[i] == -1.0 ? std::nan("") : block.confidence[i];
      m_offset[row + 1] = base + static_cast<std::int64_t>(block.ruleOffsets[i + 1]);
      if (m_invalidRow != nullptr) {
        m_invalidRow[row] = i < block.invalid.size() ? block.invalid[i] : -1;
      }
    }
    m_rules.insert(m_rules.end(), block.rules.begin(), block.rules.end());
  }

  // Needs the GIL.
  py::tuple Arrays() const {
    py::array_t<std::int32_t> rules(static_cast<py::ssize_t>(m_rules.size()));
    if (!m_rules.empty()) {
      std::memcpy(rules.mutable_data(), m_rules.data(), m_rules.size() * sizeof(std::int32_t));
    }
    return py::make_tuple(m_predictions, m_confidences, m_offsets, rules,
                          m_invalidRow != nullptr ? py::object(m_invalid) : py::object(py::none()));
  }

 private:
  py::array_t<std::int32_t> m_predictions;
  py::array_t<double> m_confidences;
  py::array_t<std::int64_t> m_offsets;
  std::int32_t* m_prediction;
  double* m_confidence;
  std::int64_t* m_offset;
  py::array_t<std::int32_t> m_invalid;  // with pmml_standard
  std::int32_t* m_invalidRow = nullptr;
  std::vector<std::int32_t> m_rules;
};

// The columns of one call in the form the engine reads, with the storage
// their conversion made.
struct CallColumns {
  std::vector<std::unique_ptr<ColumnData>> data;
  std::vector<FieldColumn> engine;
};

// The coverage of one call (Model.report, Model.coverage), or of several
// merged: its page and its per-rule table. It pickles as its counts alone
// (ToBytes), so that a partition's coverage crosses the network as a few
// numbers per rule; what is unpickled holds counts only, without the
// model, and gives a page or table once merged into a coverage of the
// model (CompiledModel.empty_coverage()).
class PyCoverage {
 public:
  explicit PyCoverage(std::unique_ptr<CoverageResult> result)
      : m_result(std::move(result)),
        m_key(ruleset_report::CoverageKey::Of(m_result->GetModel())) {}

  static PyCoverage FromBytes(const py::bytes& bytes) {
    PyCoverage coverage;
    try {
      ruleset_report::DecodeCoverage(std::string_view(bytes), coverage.m_key, coverage.m_counts);
    } catch (const ruleset_report::CoverageBytesError& e) {
      throw py::value_error(e.what());
    }
    return coverage;
  }
  py::bytes ToBytes() const { return py::bytes(ruleset_report::EncodeCoverage(m_key, Counts())); }

  // Adds `other`'s counts, which must be of the same model.
  void Merge(const PyCoverage& other) {
    try {
      ruleset_report::CheckSameModel(m_key, other.m_key);
    } catch (const ruleset_report::CoverageBytesError& e) {
      throw py::value_error(e.what());
    }
    if (m_result) {
      m_result->Merge(other.Counts());
    } else {
      m_counts.Merge(other.Counts());
    }
  }
  bool HasModel() const { return m_result != nullptr; }

  std::string Html(const std::string& modelName, const std::string& inputName,
                   const std::string& outcomeName, bool standardMode) const {
    return Result().Html(modelName, inputName, outcomeName, standardMode);
  }
  // The rule table as columns.
  py::dict Table() const {
    const std::vector<ruleset_report::RuleRow> rows = Result().Table();
    py::list id, ruleSet, score, fired, decided, share, precision, firedKnown, firedCorrect,
        observed, low, high, statedCount, statedCorrect, statedConfidence, differs;
    const auto given = [](double v) { return v < 0.0 ? std::nan("") : v; };
    for (const ruleset_report::RuleRow& row : rows) {
      id.append(row.id);
      ruleSet.append(row.ruleSet + 1);
      score.append(row.score);
      fired.append(row.fired);
      decided.append(row.decided);
      share.append(row.decidedShare);
      precision.append(row.precision);
      firedKnown.append(row.firedKnown);
      firedCorrect.append(row.firedCorrect);
      observed.append(row.observedConfidence);
      low.append(row.firedKnown > 0 ? row.interval.low : std::nan(""));
      high.append(row.firedKnown > 0 ? row.interval.high : std::nan(""));
      statedCount.append(given(row.statedRecordCount));
      statedCorrect.append(given(row.statedNbCorrect));
      statedConfidence.append(given(row.statedConfidence));
      differs.append(row.differs);
    }
    py::dict table;
    table["rule_id"] = id;
    table["rule_set"] = ruleSet;
    table["score"] = score;
    table["fired"] = fired;
    table["decided"] = decided;
    table["share"] = share;
    table["precision"] = precision;
    table["record_count"] = firedKnown;
    table["nb_correct"] = firedCorrect;
    table["confidence"] = observed;
    table["confidence_low"] = low;
    table["confidence_high"] = high;
    table["stated_record_count"] = statedCount;
    table["stated_nb_correct"] = statedCorrect;
    table["stated_confidence"] = statedConfidence;
    table["differs"] = differs;
    return table;
  }
  py::dict Summary() const {
    const ruleset_report::CoverageCounts& counts = Counts();
    py::dict summary;
    summary["cases"] = counts.cases;
    summary["invalid"] = counts.invalid;
    summary["default_decided"] = counts.defaultDecided;
    summary["cost_decided"] = counts.costDecided;
    summary["known"] = counts.casesKnown;
    summary["correct"] = counts.correct;
    return summary;
  }

 private:
  PyCoverage() = default;

  const ruleset_report::CoverageCounts& Counts() const {
    return m_result ? m_result->GetCounts() : m_counts;
  }
  const CoverageResult& Result() const {
    if (!m_result) {
      throw py::value_error(
          "these coverage counts were unpickled without their model: merge them into the "
          "model's empty_coverage() first");
    }
    return *m_result;
  }

  std::unique_ptr<CoverageResult> m_result;  // null: counts only, unpickled
  ruleset_report::CoverageKey m_key;
  ruleset_report::CoverageCounts m_counts;  // the counts without m_result
};

class PyModel {
 public:
  // Translates without the GIL: a large document takes seconds, during
  // which the process's other threads run.
  PyModel(const std::string& text, const std::string& sourceName, bool unwrapCompounds,
          bool pmmlStandard, bool decodedText) {
    try {
      py::gil_scoped_release release;
      m_model = std::make_unique<CompiledModel>(text, sourceName, unwrapCompounds, pmmlStandard,
                                                decodedText);
    } catch (const KVZantor_931::ZTException& e) {
      const std::string message = ruleset_frontend::DescribeZtException(e);
      PyErr_SetObject(gTranslationError, py::make_tuple(e.GetErrorCode(), message).ptr());
      throw py::error_already_set();
    } catch (const NoModelError& e) {
      PyErr_SetObject(gTranslationError, py::make_tuple(py::none(), e.what()).ptr());
      throw py::error_already_set();
    }
    for (const std::string& category : m_model->GetCategories()) {
      m_texts.categories.emplace_back(category);
    }
    for (const std::string& id : m_model->GetRuleIds()) m_texts.ruleIds.emplace_back(id);
    if (m_model->IsPmmlStandard()) {
      for (const FieldInfo& field : m_model->GetFields()) {
        m_texts.fieldNames.emplace_back(field.name);
      }
    }
  }

  py::list Fields() const {
    py::list fields;
    for (const FieldInfo& field : m_model->GetFields()) {
      fields.append(py::make_tuple(field.name, field.optype, field.dataType,
                                   py::cast(field.values)));
    }
    return fields;
  }
  std::vector<bool> StringFields() const {
    std::vector<bool> isString;
    for (const FieldInfo& field : m_model->GetFields()) isString.push_back(field.isString);
    return isString;
  }
  // The column of each field (-1: none) and the fields the model reads
  // when no column names any of them.
  py::tuple MatchColumns(const std::vector<std::string>& header) const {
    try {
      std::vector<std::string> unnamed;
      std::vector<int> columns = m_model->MatchColumns(header, unnamed);
      const std::string warning =
          unnamed.empty() ? std::string() : ruleset_frontend::DescribeUnnamedPredictors(unnamed);
      return py::make_tuple(py::cast(columns), py::str(warning));
    } catch (const ruleset_frontend::LayoutError& e) {
      throw py::value_error(e.what());
    }
  }
  const std::string& Target() const { return m_model->GetTargetName(); }
  const std::vector<std::string>& Categories() const { return m_model->GetCategories(); }
  const std::vector<std::string>& RuleIds() const { return m_model->GetRuleIds(); }
  std::string Display() const { return m_model->Display(); }

  // `columns` holds, per field, None (no such column) or a one-dimensional
  // array of `rows` float64, int64 or object values. Returns the arrays of
  // predictions, confidences and rule identifier lists, and with
  // `outputFields` a list of one array per output field.
  py::tuple Score(const py::list& columns, std::size_t rows, int threads,
                  bool invalidAsMissing, const py::object& na, bool outputFields) const {
    const CallColumns call = Convert(columns, rows, invalidAsMissing, na);
    ScoreResults results(m_texts, rows);
    std::unique_ptr<OutputColumns> outputs;
    if (outputFields) {
      if (!m_model->GetOutputFields().GetProblem().empty()) {
        throw py::value_error(m_model->GetOutputFields().GetProblem());
      }
      outputs = std::make_unique<OutputColumns>(*m_model, call.engine, rows);
    }
    const CollectorPause pause;
    // The rows of each finished task become Python objects here, with the
    // GIL, while the workers score the tasks after it without. A signal
    // (Ctrl-C) is handled between tasks: its exception leaves the loop and
    // the workers stop after the task they are scoring.
    RowTasks tasks(*m_model, call.engine, rows, threads);
    for (;;) {
      std::size_t begin = 0;
      const BlockResult* block = nullptr;
      {
        py::gil_scoped_release release;
        block = tasks.Next(begin);
      }
      if (block == nullptr) break;
      results.Take(*block, begin);
      if (outputs) outputs->Take(*block, begin);
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
    if (outputs) return py::make_tuple(results.Arrays(), outputs->Arrays());
    return results.Arrays();
  }
  // The names of the output fields written, and why they cannot be
  // given ("" when they can).
  const std::vector<std::string>& OutputFieldNames() const {
    return m_model->GetOutputFields().GetNames();
  }
  const std::string& OutputFieldProblem() const { return m_model->GetOutputFields().GetProblem(); }

  // Score's work with the results as ArrayResults: category positions,
  // confidences, rule offsets and rule positions, no object per row.
  py::tuple ScoreArrays(const py::list& columns, std::size_t rows, int threads,
                        bool invalidAsMissing, const py::object& na) const {
    const CallColumns call = Convert(columns, rows, invalidAsMissing, na);
    ArrayResults results(rows, m_model->IsPmmlStandard());
    RowTasks tasks(*m_model, call.engine, rows, threads);
    for (;;) {
      bool more = false;
      {
        py::gil_scoped_release release;
        std::size_t begin = 0;
        if (const BlockResult* block = tasks.Next(begin)) {
          results.Take(*block, begin);
          more = true;
        }
      }
      if (!more) break;
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
    return results.Arrays();
  }

  // One case: `values` holds one object per field (None where the case has
  // none), each read as an element of an object column is. Scored on the
  // calling thread with the GIL held (a case takes microseconds). Returns
  // (category text or None, confidence or NaN, list of rule identifiers),
  // with pmml_standard and the name of the field that made the result
  // invalid, or None.
  py::tuple ScoreOne(const py::list& values, bool invalidAsMissing,
                     const py::object& na) const {
    const std::vector<FieldInfo>& fields = m_model->GetFields();
    if (values.size() != fields.size()) throw py::value_error("one value per field is needed");
    const Converter converter{na.ptr(), invalidAsMissing};
    std::vector<ColumnData> data(fields.size());
    std::vector<FieldColumn> engine(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      PyObject* value = PyList_GET_ITEM(values.ptr(), static_cast<Py_ssize_t>(i));
      if (value == Py_None) continue;
      converter.ConvertObject(value, fields[i], data[i]);
      engine[i] = data[i].column;
    }
    BlockResult result;
    m_model->ScoreRange(engine, 0, 1, result);
    const std::int32_t position = result.prediction[0];
    py::object prediction =
        position >= 0 ? py::object(m_texts.categories[static_cast<std::size_t>(position)])
                      : py::object(py::none());
    const double confidence = result.confidence[0] == -1.0 ? std::nan("") : result.confidence[0];
    py::list fired(result.rules.size());
    for (std::size_t k = 0; k < result.rules.size(); ++k) {
      PyObject* id = m_texts.ruleIds[static_cast<std::size_t>(result.rules[k])].ptr();
      Py_INCREF(id);
      PyList_SET_ITEM(fired.ptr(), static_cast<Py_ssize_t>(k), id);
    }
    if (!m_model->IsPmmlStandard()) {
      return py::make_tuple(std::move(prediction), confidence, std::move(fired));
    }
    const std::int32_t invalid = result.invalid.empty() ? -1 : result.invalid[0];
    py::object field = invalid >= 0
                           ? py::object(m_texts.fieldNames[static_cast<std::size_t>(invalid)])
                           : py::object(py::none());
    return py::make_tuple(std::move(prediction), confidence, std::move(fired), std::move(field));
  }

  // Scores as Score does, but counts the results for the coverage report
  // instead of returning them; `outcomes` holds each row's true outcome as
  // text (None: missing), or is None when the cases carry none.
  PyCoverage Coverage(const py::list& columns, std::size_t rows, int threads,
                      bool invalidAsMissing, const py::object& na,
                      const py::object& outcomes) const {
    const CallColumns call = Convert(columns, rows, invalidAsMissing, na);
    auto result = std::make_unique<CoverageResult>(*m_model);
    std::vector<int> targets;
    if (!outcomes.is_none()) {
      targets = result->TargetIndexes(outcomes.cast<std::vector<std::optional<std::string>>>());
      if (targets.size() != rows) throw py::value_error("one outcome per row is needed");
    }
    RowTasks tasks(*m_model, call.engine, rows, threads);
    for (;;) {
      std::size_t begin = 0;
      const BlockResult* block = nullptr;
      {
        py::gil_scoped_release release;
        block = tasks.Next(begin);
        if (block != nullptr) result->Count(*block, begin, targets);
      }
      if (block == nullptr) break;
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
    return PyCoverage(std::move(result));
  }
  // A coverage of no cases, for the counts of other calls to be merged into.
  PyCoverage EmptyCoverage() const {
    return PyCoverage(std::make_unique<CoverageResult>(*m_model));
  }

 private:
  // The columns of a call, converted with the GIL.
  CallColumns Convert(const py::list& columns, std::size_t rows, bool invalidAsMissing,
                      const py::object& na) const {
    const std::vector<FieldInfo>& fields = m_model->GetFields();
    if (columns.size() != fields.size()) throw py::value_error("one column per field is needed");
    const Converter converter{na.ptr(), invalidAsMissing};
    CallColumns call;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      call.data.push_back(std::make_unique<ColumnData>());
      converter.Convert(columns[i], fields[i], rows, *call.data.back());
      call.engine.push_back(call.data.back()->column);
    }
    return call;
  }

  std::unique_ptr<CompiledModel> m_model;
  ResultTexts m_texts;
};

}  // namespace
}  // namespace rulesetmodel_py

PYBIND11_MODULE(_native, m) {
  using rulesetmodel_py::PyModel;
#if PYBIND11_VERSION_HEX < 0x020C0000
  {
    // pybind11 before 2.12 reads NumPy 1's array descriptors: under NumPy
    // 2 it takes every item size for 0 and makes arrays whose rows are all
    // the first row. Refused, rather than scoring wrongly.
    const std::string numpy =
        py::module_::import("numpy").attr("__version__").cast<std::string>();
    if (std::atoi(numpy.c_str()) >= 2) {
      throw py::import_error("rulesetmodel was built with pybind11 " PYBIND11_TOSTRING(
          PYBIND11_VERSION_MAJOR) "." PYBIND11_TOSTRING(PYBIND11_VERSION_MINOR) ", which cannot "
          "read the arrays of NumPy " + numpy + "; install the package with pip (it builds "
          "with a newer pybind11) or use NumPy 1");
    }
  }
#endif
  m.doc() = "Translation and scoring of PMML rule-set models (internal; use rulesetmodel)";
  rulesetmodel_py::gInvalidValue =
      PyErr_NewException("rulesetmodel._native.InvalidValue", PyExc_ValueError, nullptr);
  rulesetmodel_py::gTranslationError =
      PyErr_NewException("rulesetmodel._native.TranslationError", PyExc_Exception, nullptr);
  m.add_object("InvalidValue", py::handle(rulesetmodel_py::gInvalidValue));
  m.add_object("TranslationError", py::handle(rulesetmodel_py::gTranslationError));
  // The function-local statics that hold NumPy's API and numpy.empty are
  // made here, at import, while one thread runs. Made by a first call from
  // two threads at once (a Dask partition per thread), one thread would
  // wait for the static with the GIL held while the other, importing NumPy
  // to make it, waits for the GIL.
  rulesetmodel_py::ObjectArray(0);
  (void)py::isinstance<py::array_t<double>>(py::array_t<double>(0));

  py::class_<PyModel>(m, "CompiledModel")
      .def(py::init<const std::string&, const std::string&, bool, bool, bool>(), py::arg("text"),
           py::arg("source_name"), py::arg("unwrap_compounds"), py::arg("pmml_standard"),
           py::arg("decoded_text"))
      .def_property_readonly("fields", &PyModel::Fields)
      .def_property_readonly("string_fields", &PyModel::StringFields)
      .def_property_readonly("target", &PyModel::Target)
      .def_property_readonly("categories", &PyModel::Categories)
      .def_property_readonly("rule_ids", &PyModel::RuleIds)
      .def("match_columns", &PyModel::MatchColumns, py::arg("header"))
      .def("display", &PyModel::Display)
      .def_property_readonly("output_field_names", &PyModel::OutputFieldNames)
      .def_property_readonly("output_field_problem", &PyModel::OutputFieldProblem)
      .def("score", &PyModel::Score, py::arg("columns"), py::arg("rows"), py::arg("threads"),
           py::arg("invalid_as_missing"), py::arg("na"), py::arg("output_fields") = false)
      .def("score_arrays", &PyModel::ScoreArrays, py::arg("columns"), py::arg("rows"),
           py::arg("threads"), py::arg("invalid_as_missing"), py::arg("na"))
      .def("score_one", &PyModel::ScoreOne, py::arg("values"), py::arg("invalid_as_missing"),
           py::arg("na"))
      .def("coverage", &PyModel::Coverage, py::arg("columns"), py::arg("rows"),
           py::arg("threads"), py::arg("invalid_as_missing"), py::arg("na"),
           py::arg("outcomes"))
      .def("empty_coverage", &PyModel::EmptyCoverage);
  using rulesetmodel_py::PyCoverage;
  py::class_<PyCoverage>(m, "Coverage")
      .def("html", &PyCoverage::Html, py::arg("model_name"), py::arg("input_name"),
           py::arg("outcome_name"), py::arg("standard_mode"))
      .def("table", &PyCoverage::Table)
      .def("summary", &PyCoverage::Summary)
      .def("merge", &PyCoverage::Merge, py::arg("other"))
      .def_property_readonly("has_model", &PyCoverage::HasModel)
      .def("to_bytes", &PyCoverage::ToBytes)
      .def_static("from_bytes", &PyCoverage::FromBytes, py::arg("data"))
      .def(py::pickle([](const PyCoverage& coverage) { return coverage.ToBytes(); },
                      [](const py::bytes& bytes) { return PyCoverage::FromBytes(bytes); }));
  m.def("translation_count", &rulesetmodel_py::CompiledModel::GetTranslationCount,
        "Documents translated by this process.");
}
