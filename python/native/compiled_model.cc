/*
 * Turns document text into a prepared rule-set model and scores ranges of rows with it. The
 * constructor parses the text, may rewrite the tree, translates it and derives tables by field and
 * by predictor, which scoring then only reads. ScoreRange takes the rows in blocks:
 * FillValueBlocks lays the columns out as one run of doubles per predictor, FindInvalidCases marks
 * rows if the standard mode is on, the engine scores the block and AppendBatchResult adds its
 * outputs to the caller's result. Fields and predictors are numbered separately, and
 * Predictor::field is the link between them.
 */
#include "python/native/compiled_model.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <xercesc/dom/DOM.hpp>

#include "frontend/batch_plan.h"
#include "frontend/compound_unwrap.h"
#include "frontend/pmml_standard.h"
#include "frontend/input_layout.h"
#include "host/model_framework.h"
#include "host/pmml_tags.h"
#include "host/score_value.h"
#include "host/translator.h"
#include "host/value_encoder.h"
#include "host/xml_document.h"
#include "model/rule_set_batch.h"
#include "model/rule_set_model.h"
#include "model/value_scale.h"
#include "translation/give_my_translator.h"

namespace rulesetmodel_py {

using KVZantor_931::BaseTranslator;
using KVZantor_931::kMissingStringCode;
using KVZantor_931::NumericValue;
using KVZantor_931::PMMLModelTags;
using KVZantor_931::RuleSetBatch;
using KVZantor_931::RuleSetModel;
using KVZantor_931::ScoreDictVar;
using KVZantor_931::ScoreModel;
using KVZantor_931::ScoreTranslator;
using KVZantor_931::ValueEncoder;
using KVZantor_931::XmlDocument;

// Where the engine's predictor p comes from: field `field` of GetFields()
// (-1 for a predictor that is no data-dictionary field, missing in every
// case), read through `encoder` when it stores strings.
struct CompiledModel::Predictor {
  int field = -1;
  const ValueEncoder* encoder = nullptr;
  bool isString = false;
  // The field's value treatment when the document writes one, and the
  // value of a case without one (the missing value or the replacement).
  const ruleset_frontend::FieldTreatment* treatment = nullptr;
  double missing = 0.0;
};

namespace {

std::atomic<long> gTranslations{0};

// Rows converted and scored at a time by one thread: the value block of a
// 10-predictor model stays in the first-level cache.
constexpr std::size_t kBlockRows = 512;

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
  std::unordered_map<std::string, std::string> types;
  XERCES_CPP_NAMESPACE::DOMNodeList* fields =
      BaseTranslator::GetElementsByTagName(document.GetDocument(), PMMLModelTags::XML_ELE_DATAFIELD);
  if (fields == nullptr) return types;
  for (XMLSize_t i = 0; i < fields->getLength(); ++i) {
    auto* field = dynamic_cast<XERCES_CPP_NAMESPACE::DOMElement*>(fields->item(i));
    if (field == nullptr) continue;
    const XMLCh* type = BaseTranslator::GetAttribute(field, PMMLModelTags::XML_ATT_DATATYPE);
    // A field without a type is left out, so the constructor falls back to the storage type.
    if (type == nullptr) continue;
    types.emplace(BaseTranslator::ToString(
                      BaseTranslator::GetAttribute(field, PMMLModelTags::XML_ATT_NAME)),
                  BaseTranslator::ToString(type));
  }
  return types;
}

}  // namespace

// The tree is rewritten before anything reads it, because the translator, the output fields, the
// treatments and the declared types must all see the same document. The tree is local and is
// released when the constructor returns.
CompiledModel::CompiledModel(const std::string& text, const std::string& sourceName,
                             bool unwrapCompounds, bool pmmlStandard, bool decodedText) {
  std::unique_ptr<XmlDocument> document = decodedText
                                              ? XmlDocument::ParseUtf8Text(text, sourceName)
                                              : XmlDocument::ParseText(text, sourceName);
  // pmmlStandard wins: with both flags set, unwrapCompounds has no effect of its own here.
  if (pmmlStandard) {
    ruleset_frontend::ApplyPmmlStandard(document->GetDocument());
  } else if (unwrapCompounds) {
    ruleset_frontend::UnwrapCompounds(document->GetDocument());
  }
  std::unique_ptr<ScoreTranslator> translator(GiveMyTranslator());
  // Texts reach the model as UTF-8, the encoding of Python's strings.
  m_model.reset(translator->ParseFromTree(document->GetDocument(), std::string("UTF-8")));
  // Counted before the check below, so a document that translates into another kind of model still
  // counts, while one whose parsing or translation throws does not.
  ++gTranslations;
  auto* ruleSetModel = dynamic_cast<RuleSetModel*>(m_model.get());
  if (ruleSetModel == nullptr) {
    throw NoModelError(sourceName + ": the document holds no rule-set model that can be scored");
  }
  // Has to happen here, through the non-const pointer: scoring holds the model as const, and
  // ScoreRange throws if the engine reports that it is not prepared.
  ruleSetModel->PrepareScoring();
  m_ruleSetModel = ruleSetModel;
  m_outputFields = ruleset_frontend::OutputFields::Read(document->GetDocument(), *ruleSetModel);

  m_treatments =
      ruleset_frontend::ValueTreatments::Read(document->GetDocument(), m_model->GetDictionary());
  m_standard = ruleset_frontend::StandardResult::Read(document->GetDocument(), pmmlStandard);
  const std::unordered_map<std::string, std::string> dataTypes = DeclaredDataTypes(*document);
  if (const KVZantor_931::ScoreDictionary* dictionary = m_model->GetDictionary()) {
    for (const ScoreDictVar* var : dictionary->GetVariables()) {
      if (var == nullptr) continue;
      FieldInfo info;
      info.name = var->GetName();
      info.optype = OptypeName(var->GetMeasureLevel());
      info.isString = var->IsStringStorage();
      info.isBoolean = var->IsBoolean();
      auto type = dataTypes.find(info.name);
      info.dataType = type != dataTypes.end() ? type->second
                                              : (info.isString ? "string" : "double");
      for (const ScoreDictVar::ValueLabel& label : var->GetValueLabels()) {
        info.values.push_back(label.GetValue() != nullptr ? label.GetValue()->GetString()
                                                          : label.GetDisplayValue());
      }
      // m_fields.size() is the index this field will get, since the push comes last; moving the
      // push up would look up the next field's treatment.
      info.treatment = m_treatments.GetActive(m_fields.size());
      if (const ruleset_frontend::FieldTreatment* treatment = m_treatments.Get(m_fields.size())) {
        info.nonNumberInvalid =
            m_standard.MakesInvalid(*treatment, ruleset_frontend::ValueClass::kInvalid);
        // A field whose non-numbers invalidate a case must be listed even if Looks declines it,
        // because only FindInvalidCases turns a mark of 2 into an invalid row. The list holds just
        // fields with a treatment, which lets that method dereference Get without a test.
        if (info.nonNumberInvalid || m_standard.Looks(*treatment)) {
          m_invalidLooks.push_back(m_fields.size());
        }
      }
      m_fields.push_back(std::move(info));
    }
  }
  if (const ScoreDictVar* target = m_model->GetTargetVar()) m_targetName = target->GetName();

  // ruleset-score's plan for the same model: which field feeds each
  // predictor, the encoders, the category and rule texts. The layout is the
  // dictionary's own, so layout field f is GetFields()[f].
  std::vector<std::string> fieldNames;
  for (const FieldInfo& field : m_fields) fieldNames.push_back(field.name);
  const ruleset_frontend::BatchPlan plan = ruleset_frontend::BatchPlan::Build(
      *ruleSetModel, ruleset_frontend::InputLayout::Build(m_model->GetDictionary(), fieldNames));
  m_predictors.resize(plan.isString.size());
  for (std::size_t p = 0; p < plan.isString.size(); ++p) {
    m_predictors[p].isString = plan.isString[p];
    m_predictors[p].encoder = plan.encoders[p];
  }
  // Inverts the plan's map from field to predictor. With predictorOfField {-1, 1, 0}, field 0
  // feeds nothing, predictor 1 reads field 1 and predictor 0 reads field 2; a predictor that no
  // field feeds keeps -1.
  for (std::size_t f = 0; f < plan.predictorOfField.size(); ++f) {
    const int p = plan.predictorOfField[f];
    if (p >= 0) m_predictors[static_cast<std::size_t>(p)].field = static_cast<int>(f);
  }
  for (Predictor& predictor : m_predictors) {
    predictor.missing = predictor.isString ? kMissingStringCode : NumericValue::GetSysmisValue();
    if (predictor.field < 0) continue;
    predictor.treatment = m_fields[static_cast<std::size_t>(predictor.field)].treatment;
    if (predictor.treatment == nullptr || !predictor.treatment->HasMissingReplacement()) continue;
    if (!predictor.isString) {
      predictor.missing = predictor.treatment->GetMissingNumber();
    } else if (predictor.encoder != nullptr) {
      // The replacement text is encoded once here, so the row loops only store a ready number.
      // Without an encoder the missing code stays.
      const std::string& text = predictor.treatment->GetMissingText();
      predictor.missing =
          static_cast<double>(predictor.encoder->EncodeText(text.data(), text.size()));
    }
  }
  m_categories = plan.categoryTexts;
  for (const std::string* id : plan.ruleIds) m_ruleIds.push_back(*id);
}

// Defined here because the header only declares Predictor and ScoreModel, and destroying the
// vector and the unique_ptr needs their full definitions.
CompiledModel::~CompiledModel() = default;

std::vector<int> CompiledModel::MatchColumns(const std::vector<std::string>& header,
                                            std::vector<std::string>& unnamed) const {
  ruleset_frontend::InputLayout layout =
      ruleset_frontend::InputLayout::Build(m_model->GetDictionary(), header);
  unnamed = ruleset_frontend::UnnamedPredictors(*m_model, layout);
  // layout.columns is a member of a local, which a plain return would copy. The move comes after
  // UnnamedPredictors has read the layout.
  return std::move(layout.columns);
}

std::string CompiledModel::Display() const {
  std::ostringstream text;
  m_model->Display(text);
  return text.str();
}

// Predictor p starts at p * kBlockRows, so predictor 2 begins at 1024 even when count is small;
// ScoreRange sets its column pointers with the same stride. Entries past count keep old values and
// must not be read.
void CompiledModel::FillValueBlocks(const std::vector<FieldColumn>& columns, std::size_t start,
                                    std::size_t count, double* values) const {
  const double sysmis = NumericValue::GetSysmisValue();
  for (std::size_t p = 0; p < m_predictors.size(); ++p) {
    const Predictor& predictor = m_predictors[p];
    double* block = values + p * kBlockRows;
    const double missing = predictor.missing;
    const FieldColumn* column =
        predictor.field < 0 ? nullptr : &columns[static_cast<std::size_t>(predictor.field)];
    // A treatment that only replaces missing values needs no call per cell, because
    // predictor.missing already holds its replacement; such predictors take the plain loops.
    const ruleset_frontend::FieldTreatment* treatment =
        predictor.treatment != nullptr && predictor.treatment->TreatsPresentValues()
            ? predictor.treatment
            : nullptr;
    // The column's kind must match the predictor's storage. Texts for a numeric predictor, for
    // instance, fall through to the last branch and score as missing in every row.
    if (column != nullptr && column->kind == FieldColumn::kNumbers && !predictor.isString) {
      const double* numbers = column->numbers + start;
      if (treatment != nullptr) {
        const std::uint8_t* done = column->treated != nullptr ? column->treated + start : nullptr;
        for (std::size_t i = 0; i < count; ++i) {
          // A marked row was settled during conversion, so it is not treated again; a NaN there
          // still takes the missing replacement.
          if (done != nullptr && done[i] != 0) {
            block[i] = std::isnan(numbers[i]) ? missing : numbers[i];
            continue;
          }
          const double treated = treatment->TreatNumber(numbers[i]);
          // TreatNumber sees the NaN cells too, so a NaN it returns is its final answer and
          // becomes the system-missing value, not the replacement held in missing.
          block[i] = std::isnan(treated) ? sysmis : treated;
        }
      } else {
        for (std::size_t i = 0; i < count; ++i) {
          block[i] = std::isnan(numbers[i]) ? missing : numbers[i];
        }
      }
    } else if (column != nullptr && column->kind == FieldColumn::kTexts && predictor.isString &&
               predictor.encoder != nullptr) {
      const TextCell* cells = column->texts + start;
      if (treatment != nullptr) {
        for (std::size_t i = 0; i < count; ++i) {
          if (cells[i].data == nullptr) {
            block[i] = missing;
            continue;
          }
          // A declared valid value's code is kept; others take the
          // treatment.
          const int code = predictor.encoder->EncodeText(cells[i].data, cells[i].size);
          std::string_view text;
          if (treatment->KeepsCode(code)) {
            block[i] = static_cast<double>(code);
          } else if (treatment->TreatText(std::string_view(cells[i].data, cells[i].size), text)) {
            block[i] = static_cast<double>(predictor.encoder->EncodeText(text.data(), text.size()));
          } else {
            // As with numbers, a text the treatment turns into missing gets the plain missing
            // code; the replacement held in missing serves only null cells.
            block[i] = kMissingStringCode;
          }
        }
      } else {
        for (std::size_t i = 0; i < count; ++i) {
          block[i] = cells[i].data == nullptr ? missing
                                              : static_cast<double>(predictor.encoder->EncodeText(
                                                    cells[i].data, cells[i].size));
        }
      }
    } else {
      // Reached for a predictor without a field, an absent or mismatched column, and a string
      // predictor without an encoder.
      std::fill(block, block + count, missing);
    }
  }
}

namespace {

// Appends the outputs of the batch's last call, `count` cases, to `result`
// at row `first` of the range: a position outside the `categoryCount`
// categories is no prediction; the positions and confidences as
// `standard` reports them.
void AppendBatchResult(const RuleSetBatch& batch, std::size_t count, std::int32_t categoryCount,
                       const ruleset_frontend::StandardResult& standard, std::size_t first,
                       BlockResult& result) {
  const int* positions = batch.GetPositions();
  const double* confidences = batch.GetConfidences();
  const std::uint32_t* offsets = batch.GetFiredOffsets();
  const std::uint32_t* fired = batch.GetFiredRules();
  if (!result.invalid.empty()) {
    // Row by row: an invalid row keeps no result.
    for (std::size_t i = 0; i < count; ++i) {
      const int position = standard.Position(positions[i], offsets[i + 1] - offsets[i]);
      const bool valid = result.invalid[first + i] < 0;
      result.prediction[first + i] =
          valid && position >= 0 && position < categoryCount ? position : -1;
      result.confidence[first + i] =
          valid ? standard.Confidence(confidences[i], offsets[i + 1] - offsets[i])
                : ruleset_frontend::kConfidenceNotSet;
      // Dropped rules make the batch's offsets unusable, so each offset is taken from the size of
      // result.rules. Three rows firing 2, 3 and 1 rules, the second invalid, add 2 and 1 rules
      // and, from an empty list, give the offsets 2, 2, 3.
      if (valid) result.rules.insert(result.rules.end(), fired + offsets[i], fired + offsets[i + 1]);
      result.ruleOffsets.push_back(static_cast<std::uint32_t>(result.rules.size()));
    }
    return;
  }
  // Taken before the insert at the end, as it shifts the batch's offsets to the place where its
  // rules will land: with 7 rules already held and batch offsets 0, 2, 5, the new entries are 9
  // and 12.
  const auto base = static_cast<std::uint32_t>(result.rules.size());
  for (std::size_t i = 0; i < count; ++i) {
    const int position = standard.Enabled()
                             ? standard.Position(positions[i], offsets[i + 1] - offsets[i])
                             : positions[i];
    result.prediction[first + i] = position >= 0 && position < categoryCount ? position : -1;
    result.confidence[first + i] =
        standard.Enabled() ? standard.Confidence(confidences[i], offsets[i + 1] - offsets[i])
                           : confidences[i];
    result.ruleOffsets.push_back(base + (offsets[i + 1] - offsets[0]));
  }
  result.rules.insert(result.rules.end(), fired + offsets[0], fired + offsets[count]);
}

}  // namespace

void CompiledModel::ScoreRange(const std::vector<FieldColumn>& columns, std::size_t begin,
                               std::size_t end, BlockResult& result) const {
  // The helpers index columns by field number without checking, so the length is tested once here.
  if (columns.size() != m_fields.size()) {
    throw std::invalid_argument("one column per field is needed");
  }
  const std::size_t predictorCount = m_predictors.size();
  // The sizes are unsigned, so an end before begin would wrap to a huge count; it gives zero rows
  // instead, and the loop below does not run.
  const std::size_t rows = end > begin ? end - begin : 0;
  result.prediction.resize(rows);
  result.confidence.resize(rows);
  result.ruleOffsets.assign(1, 0);
  result.ruleOffsets.reserve(rows + 1);
  result.rules.clear();
  result.invalid.assign(m_standard.Enabled() ? rows : 0, -1);
  std::vector<double> values(predictorCount * kBlockRows);
  std::vector<const double*> valueColumns(predictorCount);
  for (std::size_t p = 0; p < predictorCount; ++p) valueColumns[p] = &values[p * kBlockRows];
  RuleSetBatch batch;

  for (std::size_t start = begin; start < end; start += kBlockRows) {
    // Rows 1000 to 2200 are taken as 512, 512 and 176, stored in result from indexes 0, 512 and
    // 1024.
    const std::size_t n = std::min(kBlockRows, end - start);
    FillValueBlocks(columns, start, n, values.data());
    // Has to precede AppendBatchResult, which reads the marks to drop results. Invalid rows still
    // pass through the engine, which keeps its rows aligned with the block.
    if (!result.invalid.empty()) FindInvalidCases(columns, start, n, &result.invalid[start - begin]);
    if (!KVZantor_931::ScoreColumns(*m_ruleSetModel, valueColumns.data(), predictorCount, n,
                                    batch)) {
      throw std::logic_error("the model is not prepared for batch scoring");
    }
    AppendBatchResult(batch, n, static_cast<std::int32_t>(m_categories.size()), m_standard,
                      start - begin, result);
  }
}

// Writes only the rows it finds invalid, so the caller must have filled invalid with -1, as
// ScoreRange does.
void CompiledModel::FindInvalidCases(const std::vector<FieldColumn>& columns, std::size_t start,
                                     std::size_t count, std::int32_t* invalid) const {
  using ruleset_frontend::ValueClass;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t row = start + i;
    for (std::size_t field : m_invalidLooks) {
      const FieldInfo& info = m_fields[field];
      const ruleset_frontend::FieldTreatment& treatment = *m_treatments.Get(field);
      const FieldColumn& column = columns[field];
      // A treated field: whether its value is missing after the
      // treatment; any other: the class of the value as given.
      const bool treats = info.treatment != nullptr && info.treatment->TreatsPresentValues();
      // An absent column and a null cell keep this class and still go to MakesInvalid, which
      // decides on missing values too.
      ValueClass valueClass = ValueClass::kMissing;
      if (column.kind == FieldColumn::kNumbers) {
        const std::uint8_t mark = column.treated != nullptr ? column.treated[row] : 0;
        const double number = column.numbers[row];
        if (mark == 2) {
          valueClass = ValueClass::kInvalid;
        } else if (mark == 1 || treats) {
          // A number marked 1 is used as it is, since a second treatment would judge the
          // replacement rather than the original cell.
          const double treated = mark == 1 ? number : treatment.TreatNumber(number);
          valueClass = std::isnan(treated) ? ValueClass::kMissing : ValueClass::kValid;
        } else {
          valueClass = treatment.ClassifyNumber(number);
        }
      } else if (column.kind == FieldColumn::kTexts && column.texts[row].data != nullptr) {
        const std::string_view cell(column.texts[row].data, column.texts[row].size);
        std::string_view text;
        valueClass = !treats                           ? treatment.ClassifyText(cell)
                     : treatment.TreatText(cell, text) ? ValueClass::kValid
                                                       : ValueClass::kMissing;
      }
      if (m_standard.MakesInvalid(treatment, valueClass)) {
        invalid[i] = static_cast<std::int32_t>(field);
        break;
      }
    }
  }
}

long CompiledModel::GetTranslationCount() { return gTranslations.load(); }

}  // namespace rulesetmodel_py
