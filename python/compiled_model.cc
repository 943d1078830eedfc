/*
 * Turns a PMML text into scoring engines and runs blocks of cases through them. The constructor
 * translates once, copies the fields, categories and rule identifiers out of that engine and puts
 * it in a pool. Score takes one engine per contiguous range of rows, scores the ranges in
 * parallel, returns the engines and then joins the fired rules of the ranges in row order. Engines
 * carry mutable scratch, so one must be held by a single thread between Acquire and Release. Only
 * the pool is locked; the lists filled by the constructor are read without a lock.
 */
#include "compiled_model.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <sstream>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

#include <xercesc/dom/DOM.hpp>

#include "host/case_record.h"
#include "host/model_framework.h"
#include "host/pmml_tags.h"
#include "host/translator.h"
#include "host/xml_document.h"
#include "input_layout.h"
#include "model/rule_set_model.h"
#include "model/rule_set_result.h"
#include "translation/give_my_translator.h"

namespace rulesetmodel_py {

using KVZantor_931::BaseTranslator;
using KVZantor_931::PMMLModelTags;
using KVZantor_931::RuleSetModel;
using KVZantor_931::RuleSetResult;
using KVZantor_931::ScoreCaseRecord;
using KVZantor_931::ScoreDictVar;
using KVZantor_931::ScoreModel;
using KVZantor_931::ScoreResult;
using KVZantor_931::ScoreTranslator;
using KVZantor_931::ScoreValue;
using KVZantor_931::XmlDocument;

namespace {

// Atomic because callers of Score on different threads may translate at the same moment, outside
// the pool lock.
std::atomic<long> gTranslations{0};

const char* OptypeName(ScoreDictVar::MeasureLevel level) {
  switch (level) {
    case ScoreDictVar::kContinuous:
      return "continuous";
    case ScoreDictVar::kOrdinal:
      return "ordinal";
    case ScoreDictVar::kNominal:
      break;
  }
  return "categorical";
}

// The dataType attribute of every DataField, by field name.
std::unordered_map<std::string, std::string> DeclaredDataTypes(const XmlDocument& document) {
  // A field without a dataType gets no entry, which lets the constructor fall back to the storage
  // type. When two fields share a name, emplace keeps the first.
  std::unordered_map<std::string, std::string> types;
  XERCES_CPP_NAMESPACE::DOMNodeList* fields =
      BaseTranslator::GetElementsByTagName(document.GetDocument(), PMMLModelTags::XML_ELE_DATAFIELD);
  if (fields == nullptr) return types;
  for (XMLSize_t i = 0; i < fields->getLength(); ++i) {
    auto* field = dynamic_cast<XERCES_CPP_NAMESPACE::DOMElement*>(fields->item(i));
    if (field == nullptr) continue;
    const XMLCh* type = BaseTranslator::GetAttribute(field, PMMLModelTags::XML_ATT_DATATYPE);
    if (type == nullptr) continue;
    types.emplace(BaseTranslator::ToString(
                      BaseTranslator::GetAttribute(field, PMMLModelTags::XML_ATT_NAME)),
                  BaseTranslator::ToString(type));
  }
  return types;
}

}  // namespace

// One translated copy with the scratch a thread scores it with: the case
// record in dictionary order and the reused result.
class CompiledModel::Engine {
 public:
  // Null dictionary entries are skipped here and in the CompiledModel constructor alike, so index
  // i means the same field in the record, in GetFields() and in the columns given to Score.
  explicit Engine(std::unique_ptr<ScoreModel> model) : m_model(std::move(model)) {
    m_ruleSetModel = dynamic_cast<RuleSetModel*>(m_model.get());
    std::vector<std::string> names;
    if (const KVZantor_931::ScoreDictionary* dictionary = m_model->GetDictionary()) {
      for (const ScoreDictVar* var : dictionary->GetVariables()) {
        if (var != nullptr) names.push_back(var->GetName());
      }
    }
    m_record.SetLayout(names);
    if (m_ruleSetModel != nullptr) {
      for (const ScoreValue* value : m_ruleSetModel->GetCategoryValues()) {
        m_categoryValues.push_back(value);
      }
    }
  }
  ~Engine() {
    // The result belongs to this caller of GetScore; it goes before the model.
    delete m_result;
    m_model.reset();
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  const ScoreModel& GetModel() const { return *m_model; }
  const RuleSetModel* GetRuleSetModel() const { return m_ruleSetModel; }

  // Scores rows [begin, end) into the slots of `out` and appends their fired
  // rules to `rules`, with per-row counts in `ruleCounts`.
  void ScoreRange(const std::vector<FieldColumn>& columns, std::size_t begin, std::size_t end,
                  const std::unordered_map<std::string, int>& ruleIndex,
                  const std::vector<std::string>& categories, ScoreOutput& out,
                  std::vector<std::int32_t>& rules, std::vector<std::size_t>& ruleCounts) {
    const int fieldCount = static_cast<int>(columns.size());
    for (std::size_t row = begin; row < end; ++row) {
      for (int field = 0; field < fieldCount; ++field) {
        const FieldColumn& column = columns[static_cast<std::size_t>(field)];
        switch (column.kind) {
          case FieldColumn::kNumbers: {
            const double value = column.numbers[row];
            // NaN is how a numeric column marks a missing value; it is turned into the record's
            // own missing state instead of being passed on as a number.
            if (std::isnan(value)) {
              m_record.SetNoValue(field);
            } else {
              m_record.SetNumber(field, value);
            }
            break;
          }
          case FieldColumn::kTexts: {
            const TextCell& cell = column.texts[row];
            if (cell.data == nullptr) {
              m_record.SetNoValue(field);
            } else {
              m_record.SetText(field, std::string_view(cell.data, cell.size));
            }
            break;
          }
          // A field the caller has no column for scores as missing in each row. It must still be
          // set, since the record is reused and may hold values from an earlier call.
          case FieldColumn::kAbsent:
            m_record.SetNoValue(field);
            break;
        }
      }
      // A reused result keeps the last case's prediction and confidence
      // until the model sets them again; start every case from none.
      if (m_result != nullptr) {
        m_result->SetPrediction(nullptr);
        // FillRuleSetScoreResult sets no confidence for a decision list, so without this reset a
        // row could report the confidence of the row before it.
        m_result->SetConfidence(-1.0);
      }
      // The result is passed by reference: it is null before the engine's first case, and
      // SetUpScoreResult either clears and reuses a rule-set result or deletes it and stores a new
      // one. The pointer must therefore be read again after the call.
      const KVScore::KVStatus status = m_model->GetScore(&m_record, m_result, false);
      if (status.IsError()) {
        throw std::runtime_error("scoring row " + std::to_string(row) +
                                 " failed with status code " +
                                 std::to_string(status.GetErrorCode()));
      }
      std::int32_t position = -1;
      double confidence = -1.0;
      std::size_t fired = 0;
      if (m_result != nullptr) {
        if (const ScoreValue* prediction = m_result->GetPrediction()) {
          position = FindCategory(prediction, categories);
        }
        confidence = m_result->GetConfidence();
        if (m_result->GetScoreResultType() == ScoreResult::kRuleSetResult) {
          for (const std::string& id :
               static_cast<const RuleSetResult*>(m_result)->GetRuleIDFireList()) {
            // Maps the identifier to its position in GetRuleIds(). Rules sharing an identifier all
            // report the position of the first one.
            auto it = ruleIndex.find(id);
            if (it == ruleIndex.end()) throw std::logic_error("fired rule " + id + " is unknown");
            rules.push_back(it->second);
            ++fired;
          }
        }
      }
      // Ranges do not overlap and the vectors were sized beforehand, so threads write to separate
      // elements here without a lock.
      out.prediction[row] = position;
      out.confidence[row] = confidence;
      ruleCounts[row] = fired;
    }
  }

 private:
  std::int32_t FindCategory(const ScoreValue* prediction,
                            const std::vector<std::string>& categories) const {
    // The quick path compares addresses, which works when the prediction is one of this model's
    // own category objects, as FillRuleSetScoreResult sets it. Otherwise the text is looked up,
    // and the first equal category wins. Positions agree with GetCategories() because both lists
    // follow the order of GetCategoryValues().
    for (std::size_t i = 0; i < m_categoryValues.size(); ++i) {
      if (m_categoryValues[i] == prediction) return static_cast<std::int32_t>(i);
    }
    const std::string text = prediction->GetString();
    auto it = std::find(categories.begin(), categories.end(), text);
    if (it == categories.end()) throw std::logic_error("prediction " + text + " is no category");
    return static_cast<std::int32_t>(it - categories.begin());
  }

  std::unique_ptr<ScoreModel> m_model;
  // The same object as m_model, not a second owner; null when the model is of another kind, in
  // which case there are no categories.
  RuleSetModel* m_ruleSetModel = nullptr;
  // Borrowed from the model, so valid only as long as m_model lives.
  std::vector<const ScoreValue*> m_categoryValues;
  ScoreCaseRecord m_record;
  ScoreResult* m_result = nullptr;  // owned
};

CompiledModel::CompiledModel(const std::string& text, const std::string& sourceName,
                             const Options& options)
    : m_text(text), m_sourceName(sourceName), m_options(options) {
  // This parse serves only to read the declared data types; Translate parses the text again for
  // itself and drops its tree on return.
  std::unique_ptr<XmlDocument> document = XmlDocument::ParseText(m_text, m_sourceName);
  const std::unordered_map<std::string, std::string> dataTypes = DeclaredDataTypes(*document);
  std::unique_ptr<Engine> engine = Translate();

  const ScoreModel& model = engine->GetModel();
  if (const KVZantor_931::ScoreDictionary* dictionary = model.GetDictionary()) {
    for (const ScoreDictVar* var : dictionary->GetVariables()) {
      if (var == nullptr) continue;
      FieldInfo info;
      info.name = var->GetName();
      info.optype = OptypeName(var->GetMeasureLevel());
      info.isString = var->IsStringStorage();
      auto type = dataTypes.find(info.name);
      // The declared type wins; without one, the storage decides between string and double.
      info.dataType = type != dataTypes.end() ? type->second
                                              : (info.isString ? "string" : "double");
      for (const ScoreDictVar::ValueLabel& label : var->GetValueLabels()) {
        info.values.push_back(label.GetValue() != nullptr ? label.GetValue()->GetString()
                                                          : label.GetDisplayValue());
      }
      m_fields.push_back(std::move(info));
    }
  }
  if (const ScoreDictVar* target = model.GetTargetVar()) m_targetName = target->GetName();
  if (const RuleSetModel* ruleSet = engine->GetRuleSetModel()) {
    for (const ScoreValue* value : ruleSet->GetCategoryValues()) {
      // A null category still takes a slot, as an empty text, so that later positions do not
      // shift.
      m_categories.push_back(value != nullptr ? value->GetString() : std::string());
    }
    for (const RuleSetModel::ST_RuleSet* compiled : ruleSet->GetCompiledRuleSets()) {
      if (compiled == nullptr) continue;
      // Rule sets are laid end to end: with sets of 3 and 2 rules, the second set's first rule
      // gets index 3.
      for (const RuleSetModel::ST_Rule& rule : compiled->rules) m_ruleIds.push_back(rule.ruleID);
    }
  }
  for (std::size_t i = 0; i < m_ruleIds.size(); ++i) {
    // emplace ignores a repeated key: for identifiers A, B, A the index holds A at 0 and B at 1,
    // and position 2 is not reported for a fired rule.
    m_ruleIndex.emplace(m_ruleIds[i], static_cast<int>(i));
  }
  m_pool.push_back(std::move(engine));
}

CompiledModel::~CompiledModel() = default;

std::unique_ptr<CompiledModel::Engine> CompiledModel::Translate() const {
  std::unique_ptr<XmlDocument> document = XmlDocument::ParseText(m_text, m_sourceName);
  std::unique_ptr<ScoreTranslator> translator(GiveMyTranslator());
  // Texts reach the model as UTF-8, the encoding of Python's strings.
  std::unique_ptr<ScoreModel> model(
      translator->ParseFromTree(document->GetDocument(), std::string("UTF-8")));
  // Counted before the null check, so a document that yields no model counts too, while one that
  // fails with an exception during parsing does not.
  ++gTranslations;
  if (!model) {
    throw NoModelError(m_sourceName + ": the document holds no rule-set model that can be scored");
  }
  return std::make_unique<Engine>(std::move(model));
}

std::unique_ptr<CompiledModel::Engine> CompiledModel::Acquire() {
  {
    // The lock covers only the pool access. Translation below runs after it is released, so a slow
    // one does not hold up threads that take or return engines.
    std::lock_guard<std::mutex> lock(m_poolMutex);
    if (!m_pool.empty()) {
      std::unique_ptr<Engine> engine = std::move(m_pool.back());
      m_pool.pop_back();
      return engine;
    }
  }
  return Translate();
}

void CompiledModel::Release(std::unique_ptr<Engine> engine) {
  std::lock_guard<std::mutex> lock(m_poolMutex);
  // Nothing trims the pool, so it keeps as many idle engines as were in use at once.
  m_pool.push_back(std::move(engine));
}

std::vector<int> CompiledModel::MatchColumns(const std::vector<std::string>& header) {
  std::unique_ptr<Engine> engine = Acquire();
  std::vector<int> columns;
  try {
    // Build throws when two header columns name one field; the engine is then put back before the
    // error goes on, which saves a later translation.
    columns = ruleset_cli::InputLayout::Build(engine->GetModel().GetDictionary(), header).columns;
  } catch (...) {
    Release(std::move(engine));
    throw;
  }
  Release(std::move(engine));
  return columns;
}

std::string CompiledModel::Display() {
  std::unique_ptr<Engine> engine = Acquire();
  std::ostringstream text;
  engine->GetModel().Display(text);
  Release(std::move(engine));
  return text.str();
}

void CompiledModel::Score(const std::vector<FieldColumn>& columns, std::size_t rows, int threads,
                          ScoreOutput& out) {
  // ScoreRange uses the field index for both the columns and the record, so the counts must match;
  // a field without data is passed as kAbsent, not left out.
  if (columns.size() != m_fields.size()) {
    throw std::invalid_argument("one column per field is needed");
  }
  out.prediction.assign(rows, -1);
  out.confidence.assign(rows, -1.0);
  // One entry more than rows, so the last row also has an end offset; zero rows give the single
  // entry 0.
  out.ruleOffsets.assign(rows + 1, 0);
  out.rules.clear();

  // At least one part and at most one per row: 8 threads for 3 rows give 3 parts, and zero rows or
  // a thread count of 0 or less give 1.
  const std::size_t parts =
      std::max<std::size_t>(1, std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)),
                                                     rows));
  std::vector<std::unique_ptr<Engine>> engines;
  for (std::size_t i = 0; i < parts; ++i) engines.push_back(Acquire());

  // How many rules fire is unknown until scoring, so each part appends to a list of its own and
  // the lists are joined afterwards.
  std::vector<std::vector<std::int32_t>> rules(parts);
  std::vector<std::size_t> counts(rows, 0);
  std::vector<std::exception_ptr> errors(parts);
  auto work = [&](std::size_t part) {
    // Neighbouring parts share a bound, so no row is skipped or scored twice: 10 rows in 3 parts
    // give [0, 3), [3, 6) and [6, 10).
    const std::size_t begin = rows * part / parts;
    const std::size_t end = rows * (part + 1) / parts;
    try {
      engines[part]->ScoreRange(columns, begin, end, m_ruleIndex, m_categories, out, rules[part],
                                counts);
    } catch (...) {
      // An exception leaving a thread's function would end the process, so it is kept here and
      // rethrown on the calling thread. The other parts still run to their end.
      errors[part] = std::current_exception();
    }
  };
  if (parts == 1) {
    work(0);
  } else {
    std::vector<std::thread> workers;
    // The calling thread takes part 0 itself, so one thread fewer than parts is started.
    for (std::size_t part = 1; part < parts; ++part) workers.emplace_back(work, part);
    work(0);
    for (std::thread& worker : workers) worker.join();
  }
  // Engines go back before an error is rethrown, so a failed call does not cost the pool its
  // copies.
  for (std::unique_ptr<Engine>& engine : engines) Release(std::move(engine));
  // Parts are in row order and each stops at its first failure, so the error thrown is that of the
  // earliest failing row, whichever thread failed first.
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }

  for (std::size_t row = 0; row < rows; ++row) {
    // Running sum of the counts: 2, 0 and 1 fired rules give offsets 0, 2, 2, 3, so the middle row
    // has an empty range.
    out.ruleOffsets[row + 1] = out.ruleOffsets[row] + counts[row];
  }
  out.rules.reserve(out.ruleOffsets[rows]);
  // Must follow part order, which is row order; otherwise the offsets would point at other rows'
  // rules.
  for (const std::vector<std::int32_t>& part : rules) {
    out.rules.insert(out.rules.end(), part.begin(), part.end());
  }
}

long CompiledModel::GetTranslationCount() { return gTranslations.load(); }

}  // namespace rulesetmodel_py
