// InputLayout: the fields of a model's data dictionary tied to the columns
// of the input's header, once per run. Read-only after Build, so any number
// of threads may share one.
#ifndef FRONTEND_INPUT_LAYOUT_H_
#define FRONTEND_INPUT_LAYOUT_H_

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/model_framework.h"

namespace ruleset_frontend {

// A header that cannot be tied to the model (a field named by two columns).
class LayoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct InputLayout {
  // The data dictionary's fields in dictionary order: the case record's
  // layout, so field i sits at record position i.
  std::vector<std::string> fieldNames;
  std::vector<bool> isString;
  // Boolean fields, whose cells may also read true or false (any case).
  std::vector<bool> isBoolean;
  // The header column of each field (exact name match), -1 when the input
  // has none: the field is then missing in every case.
  std::vector<int> columns;
  // Number of header cells; every output row has this many input cells.
  std::size_t width = 0;

  // Ties the variables of `dictionary` (null: none) to `header`. Throws
  // LayoutError when two header cells carry the name of one field; cells
  // that name no field may repeat.
  static InputLayout Build(const KVZantor_931::ScoreDictionary* dictionary,
                           const std::vector<std::string>& header);
};

// The model's predictor fields (role 2, in dictionary order) when no
// column of the layout's header names any of them, so that every case
// would be scored with all of them missing; empty otherwise, also for a
// model that reads no field.
std::vector<std::string> UnnamedPredictors(const KVZantor_931::ScoreModel& model,
                                           const InputLayout& layout);

// The warning about those fields, as every front end words it: "no column
// of the header names a field the model reads ("a", "b"); every case is
// scored with them missing", the names escaped.
std::string DescribeUnnamedPredictors(const std::vector<std::string>& unnamed);

}  // namespace ruleset_frontend

#endif  // FRONTEND_INPUT_LAYOUT_H_
