/*
 * Turns the scored blocks of one call into NumPy arrays, one per output field. The constructor
 * allocates full-length arrays with the no-value filler in place, so later steps write only slots
 * that have a value. Take then handles each block: for a valid row it gathers the fired rules and,
 * if the expressions read fields, the row's inputs, lets OutputFields compute the values and
 * stores them at the row's place in the call. The member vectors are working space reused from row
 * to row.
 */
#include "python/native/output_columns.h"

#include <algorithm>
#include <cmath>

namespace py = pybind11;

namespace rulesetmodel_py {

OutputColumns::OutputColumns(const CompiledModel& model, const std::vector<FieldColumn>& columns,
                             std::size_t rows)
    : m_model(model), m_input(columns), m_fields(model.GetOutputFields()) {
  const ruleset_frontend::OutputFields& fields = m_fields;
  py::module_ numpy = py::module_::import("numpy");
  py::object empty = numpy.attr("empty");
  py::object full = numpy.attr("full");
  for (std::size_t i = 0; i < fields.GetNames().size(); ++i) {
    if (fields.IsNumeric(i)) {
      m_columns.push_back(full(rows, std::nan(""), py::arg("dtype") = "float64"));
    } else {
      // numpy.empty of objects holds None in every slot.
      m_columns.push_back(empty(rows, py::arg("dtype") = "object"));
    }
  }
}

void OutputColumns::FillFieldInputs(std::size_t row) {
  const std::vector<FieldInfo>& fields = m_model.GetFields();
  // Sized for the larger of the two counts: with 3 model fields and a field count of 5, entries 3
  // and 4 stay default inputs instead of lying past the end.
  m_fieldInputs.assign(std::max(fields.size(), m_fields.GetFieldCount()),
                       ruleset_frontend::FieldInput());
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const FieldInfo& info = fields[f];
    const FieldColumn& column = m_input[f];
    if (column.kind == FieldColumn::kNumbers) {
      // A number the conversion treated already is not treated again.
      const bool treated = column.treated != nullptr && column.treated[row] != 0;
      m_fieldInputs[f] =
          ruleset_frontend::NumberInput(column.numbers[row], treated ? nullptr : info.treatment);
    } else if (column.kind == FieldColumn::kTexts && column.texts[row].data != nullptr) {
      m_fieldInputs[f] = ruleset_frontend::CellInput(
          std::string_view(column.texts[row].data, column.texts[row].size), info.isString,
          info.isBoolean, info.treatment);
    } else {
      // Taken for a null text pointer and for a column that is neither numbers nor texts; an empty
      // text with a non-null pointer goes through the branch above.
      m_fieldInputs[f] =
          ruleset_frontend::CellInput(std::string_view(), info.isString, info.isBoolean,
                                      info.treatment);
    }
  }
}

void OutputColumns::Take(const BlockResult& block, std::size_t begin) {
  for (std::size_t i = 0; i < block.prediction.size(); ++i) {
    // Offsets bound each row's slice of the block's rules, so there is one more of them than rows:
    // with 0, 2, 2, 5 row 1 has no rule and row 2 has entries 2 to 4.
    const std::uint32_t first = block.ruleOffsets[i];
    const std::uint32_t end = block.ruleOffsets[i + 1];
    m_fired.assign(block.rules.begin() + first, block.rules.begin() + end);
    // An invalid result (pmml_standard) has no output field values.
    if (!block.invalid.empty() && block.invalid[i] >= 0) continue;
    // The input columns cover the whole call while a block counts its rows from 0, hence begin +
    // i.
    if (m_fields.ReadsFields()) FillFieldInputs(begin + i);
    // A confidence the standard's reading leaves unset has no value, as
    // for ruleset-score.
    const double confidence =
        m_model.IsPmmlStandard() && block.confidence[i] == ruleset_frontend::kConfidenceNotSet
            ? std::nan("")
            : block.confidence[i];
    m_fields.Compute(block.prediction[i], confidence, m_fired.data(), m_fired.size(),
                     m_fieldInputs.data(), m_scratch, m_values);
    for (std::size_t f = 0; f < m_values.size(); ++f) {
      const ruleset_frontend::OutputValue& value = m_values[f];
      if (m_fields.IsNumeric(f)) {
        if (value.kind == ruleset_frontend::OutputValue::kNumber) {
          static_cast<double*>(m_columns[f].mutable_data())[begin + i] = value.number;
        }
        continue;
      }
      py::object object;
      if (value.kind == ruleset_frontend::OutputValue::kText) {
        object = py::str(value.text.data(), value.text.size());
      } else if (value.kind == ruleset_frontend::OutputValue::kNumber) {
        object = py::float_(value.number);
      } else {
        continue;  // None already
      }
      auto** slots = static_cast<PyObject**>(m_columns[f].mutable_data());
      // The slot owns one reference. It takes over the new object's through release, and the old
      // one is dropped only once the slot no longer points to it.
      PyObject* old = slots[begin + i];
      slots[begin + i] = object.release().ptr();
      Py_XDECREF(old);
    }
  }
}

py::list OutputColumns::Arrays() const {
  py::list arrays;
  for (const py::array& column : m_columns) arrays.append(column);
  return arrays;
}

}  // namespace rulesetmodel_py
