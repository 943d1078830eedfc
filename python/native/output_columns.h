// OutputColumns: the values of a document's output fields
// (frontend/output_fields.h) for the rows of one score call, one NumPy
// array per field, filled block by block as the results come: float64
// (NaN for no value) for a field of numbers, else objects (a str or None
// per row). Needs the GIL.
#ifndef PYTHON_NATIVE_OUTPUT_COLUMNS_H_
#define PYTHON_NATIVE_OUTPUT_COLUMNS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "frontend/output_fields.h"
#include "python/native/compiled_model.h"

namespace rulesetmodel_py {

class OutputColumns {
 public:
  // For `model`'s output fields, which must have no problem, over the
  // rows of `columns` (one per field of the model, as ScoreRange takes
  // them); both must outlive the columns.
  OutputColumns(const CompiledModel& model, const std::vector<FieldColumn>& columns,
                std::size_t rows);

  // Adds the rows of `block`, the first of them row `begin`.
  void Take(const BlockResult& block, std::size_t begin);

  // The arrays, in the order of the fields' names.
  pybind11::list Arrays() const;

 private:
  // The value of each field in row `row`, for the expressions.
  void FillFieldInputs(std::size_t row);

  const CompiledModel& m_model;
  const std::vector<FieldColumn>& m_input;
  const ruleset_frontend::OutputFields& m_fields;
  std::vector<pybind11::array> m_columns;  // objects, or float64 for a numeric field
  std::vector<ruleset_frontend::OutputValue> m_values;
  std::vector<std::uint32_t> m_fired;
  std::vector<ruleset_frontend::FieldInput> m_fieldInputs;
  ruleset_frontend::OutputFields::Scratch m_scratch;
};

}  // namespace rulesetmodel_py

#endif  // PYTHON_NATIVE_OUTPUT_COLUMNS_H_
