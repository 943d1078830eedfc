// CompiledModel: a translated rule-set document behind the one interface
// the Python package scores through. Cases come as columns, one per field
// of the data dictionary (numbers with NaN for missing, or texts with a
// null pointer for missing); results come back as the position of the
// predicted category, the confidence and the indexes of the fired rules
// into GetRuleIds().
//
// Today each scoring thread works on a translated copy of its own, taken
// from a pool that grows on demand, because a model object serves one
// GetScore call at a time. Everything that knows how a block of cases
// reaches the engine lives in compiled_model.cc.
//
// Threads: Score may be called from several threads at once; every other
// method only reads state fixed at translation.
#ifndef PYTHON_COMPILED_MODEL_H_
#define PYTHON_COMPILED_MODEL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace rulesetmodel_py {

// A document that translated into no model that can be scored.
class NoModelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One text cell; `data` null marks a missing value. The bytes are
// borrowed from the caller for the duration of Score.
struct TextCell {
  const char* data = nullptr;
  std::size_t size = 0;
};

// The cases' values of one field, indexed by row.
struct FieldColumn {
  enum Kind { kAbsent, kNumbers, kTexts };
  Kind kind = kAbsent;
  const double* numbers = nullptr;  // kNumbers; NaN is missing
  const TextCell* texts = nullptr;  // kTexts
};

struct FieldInfo {
  std::string name;
  std::string optype;    // "continuous", "ordinal" or "categorical"
  std::string dataType;  // the declared dataType; the storage when none
  bool isString = false;
  std::vector<std::string> values;  // declared valid values, in order
};

// Results of rows [0, n) of one Score call.
struct ScoreOutput {
  std::vector<std::int32_t> prediction;  // category position, -1 for none
  std::vector<double> confidence;        // -1 where the model set none
  // Fired rules of row r: rules[ruleOffsets[r] .. ruleOffsets[r + 1]).
  std::vector<std::size_t> ruleOffsets;
  std::vector<std::int32_t> rules;
};

class CompiledModel {
 public:
  struct Options {
    bool unwrapCompounds = false;
  };

  // Parses and translates `text`; `sourceName` names it in messages.
  // Throws KVZantor_931::ZTException for a rejected document and
  // NoModelError when it holds no model that can be scored.
  CompiledModel(const std::string& text, const std::string& sourceName, const Options& options);
  ~CompiledModel();
  CompiledModel(const CompiledModel&) = delete;
  CompiledModel& operator=(const CompiledModel&) = delete;

  // The data dictionary's fields, in dictionary order: the order of the
  // columns Score takes.
  const std::vector<FieldInfo>& GetFields() const { return m_fields; }
  const std::string& GetTargetName() const { return m_targetName; }
  // The target's categories; prediction positions index this list.
  const std::vector<std::string>& GetCategories() const { return m_categories; }
  // Identifiers of every rule, rule set after rule set, in document order.
  const std::vector<std::string>& GetRuleIds() const { return m_ruleIds; }
  // The column of each field in `header` (exact name match), -1 for none.
  // Throws ruleset_cli::LayoutError when two columns name one field.
  std::vector<int> MatchColumns(const std::vector<std::string>& header);
  // The diagnostic display text.
  std::string Display();

  // Scores `rows` cases; `columns` has one entry per field of GetFields().
  // Splits the rows into `threads` contiguous ranges scored in parallel.
  // Throws std::runtime_error when the engine reports a failed case.
  void Score(const std::vector<FieldColumn>& columns, std::size_t rows, int threads,
             ScoreOutput& out);

  // Translations of a document made by this process, copies included.
  static long GetTranslationCount();

 private:
  class Engine;
  std::unique_ptr<Engine> Translate() const;
  std::unique_ptr<Engine> Acquire();
  void Release(std::unique_ptr<Engine> engine);

  std::string m_text;
  std::string m_sourceName;
  Options m_options;
  std::vector<FieldInfo> m_fields;
  std::string m_targetName;
  std::vector<std::string> m_categories;
  std::vector<std::string> m_ruleIds;
  std::unordered_map<std::string, int> m_ruleIndex;  // first rule of each identifier
  std::mutex m_poolMutex;
  std::vector<std::unique_ptr<Engine>> m_pool;  // idle engines
};

}  // namespace rulesetmodel_py

#endif  // PYTHON_COMPILED_MODEL_H_
