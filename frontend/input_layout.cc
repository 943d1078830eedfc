/*
 * Matches the dictionary's variables to the header cells by exact name and tells whether the
 * header misses every field the model reads. Build indexes the header first and walks the
 * dictionary second, so a repeated name is an error only when a variable bears it.
 * UnnamedPredictors works on the finished layout, and DescribeUnnamedPredictors words its list for
 * the user.
 */
#include "frontend/input_layout.h"

#include <unordered_map>

#include "frontend/error_text.h"

namespace ruleset_frontend {

using KVZantor_931::ScoreDictionary;
using KVZantor_931::ScoreDictVar;

InputLayout InputLayout::Build(const ScoreDictionary* dictionary,
                               const std::vector<std::string>& header) {
  InputLayout layout;
  layout.width = header.size();
  std::unordered_map<std::string, int> columnOf;
  std::unordered_map<std::string, int> duplicates;
  for (std::size_t i = 0; i < header.size(); ++i) {
    // The first cell of a name wins, and `duplicates` keeps the second: for the header a, b, a, a,
    // columnOf holds 0 for a and `duplicates` holds 2, which the error reports as columns 1 and 3.
    if (!columnOf.emplace(header[i], static_cast<int>(i)).second) {
      duplicates.emplace(header[i], static_cast<int>(i));
    }
  }
  if (dictionary == nullptr) return layout;
  for (const ScoreDictVar* var : dictionary->GetVariables()) {
    if (var == nullptr) continue;
    const std::string& name = var->GetName();
    if (duplicates.count(name) != 0) {
      throw LayoutError("columns " + std::to_string(columnOf[name] + 1) + " and " +
                        std::to_string(duplicates[name] + 1) + " are both named \"" + name +
                        "\", a field of the model");
    }
    auto it = columnOf.find(name);
    // The four vectors grow together, one entry per non-null variable, so one index serves them
    // all.
    layout.fieldNames.push_back(name);
    layout.isString.push_back(var->IsStringStorage());
    layout.isBoolean.push_back(var->IsBoolean());
    layout.columns.push_back(it == columnOf.end() ? -1 : it->second);
  }
  return layout;
}

std::vector<std::string> UnnamedPredictors(const KVZantor_931::ScoreModel& model,
                                           const InputLayout& layout) {
  std::vector<std::string> predictors;
  const ScoreDictionary* dictionary = model.GetDictionary();
  if (dictionary == nullptr) return predictors;
  for (std::size_t field = 0; field < layout.fieldNames.size(); ++field) {
    const ScoreDictVar* var = dictionary->GetVariable(layout.fieldNames[field]);
    if (var == nullptr || model.GetVarRole(var) != KVZantor_931::ScoreModel::kPredictorRole) {
      continue;
    }
    // One predictor with a column is enough to drop the names gathered so far.
    if (layout.columns[field] >= 0) return {};
    predictors.push_back(layout.fieldNames[field]);
  }
  return predictors;
}

std::string DescribeUnnamedPredictors(const std::vector<std::string>& unnamed) {
  std::string names;
  for (const std::string& name : unnamed) {
    names += (names.empty() ? "\"" : ", \"") + EscapeControlBytes(name) + "\"";
  }
  return "no column of the header names a field the model reads (" + names +
         "); every case is scored with them missing";
}

}  // namespace ruleset_frontend
