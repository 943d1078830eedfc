// Translation speed: ParseFromTree on generated documents of 1,000 to
// 100,000 rules whose predicates are and compounds of 2 to 8 members, on
// numeric fields (range splits) and on string fields (set predicates and
// discrete splits). The document is parsed once outside the timing; only
// ParseFromTree is timed, the deletion of the model is not. A second
// benchmark times the XML parse of the same text, for the share the host's
// parser takes of loading a model. Counters: ms_per_doc, us_per_rule,
// bytes_per_rule (size of the document text).
//
// BM_TranslateShape times translation and the engine build (PrepareScoring)
// together on two shapes whose cost once grew faster than the text: N
// RuleSetModel elements of one rule each on one shared field (x > i), and
// 100,000 rules under D nested CompoundRule elements.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "bench/pmml_generator.h"
#include "host/translation_framework.h"
#include "model/rule_set_engine.h"
#include "model/rule_set_model.h"
#include "translation/give_my_translator.h"

namespace {

using namespace KVZantor_931;
using rsbench::PredictorKind;
using Clock = std::chrono::steady_clock;

rsbench::ModelShape TranslationShape(int rules, PredictorKind kind, bool distinct = false) {
  rsbench::ModelShape shape;
  shape.distinctThresholds = distinct;
  shape.rules = rules;
  shape.method = rsbench::Method::kWeightedSum;
  shape.predictors = kind;
  shape.minMembers = 2;
  shape.maxMembers = 8;
  shape.seed = 77;
  return shape;
}

const std::string& DocumentText(int rules, PredictorKind kind, bool distinct = false) {
  static std::map<std::tuple<int, int, bool>, std::string> texts;
  auto key = std::make_tuple(rules, static_cast<int>(kind), distinct);
  auto it = texts.find(key);
  if (it == texts.end()) {
    it = texts
             .emplace(key, rsbench::PmmlText(
                               rsbench::GenerateModel(TranslationShape(rules, kind, distinct))))
             .first;
  }
  return it->second;
}

void SetCounters(benchmark::State& state, double seconds, int rules, size_t bytes) {
  const double iterations = static_cast<double>(state.iterations());
  if (iterations == 0) return;
  state.counters["ms_per_doc"] = seconds * 1e3 / iterations;
  state.counters["us_per_rule"] = seconds * 1e6 / (iterations * rules);
  state.counters["bytes_per_rule"] = static_cast<double>(bytes) / rules;
}

void BM_Translate(benchmark::State& state) {
  const int rules = static_cast<int>(state.range(0));
  const PredictorKind kind = static_cast<PredictorKind>(state.range(1));
  const std::string& text = DocumentText(rules, kind);
  std::unique_ptr<XmlDocument> document;
  try {
    document = XmlDocument::ParseText(text, "generated.pmml");
  } catch (const ZTException& e) {
    state.SkipWithError((std::string("the generated document did not parse: ") + e.what()).c_str());
    return;
  }
  std::unique_ptr<ScoreTranslator> translator(GiveMyTranslator());
  double seconds = 0.0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    std::unique_ptr<ScoreModel> model;
    try {
      model.reset(translator->ParseFromTree(document->GetDocument(), "UTF-8"));
    } catch (const ZTException& e) {
      state.SkipWithError((std::string("translation raised: ") + e.what()).c_str());
      return;
    }
    Clock::time_point t1 = Clock::now();
    if (!model) {
      state.SkipWithError("translation gave no model");
      return;
    }
    double s = std::chrono::duration<double>(t1 - t0).count();
    seconds += s;
    state.SetIterationTime(s);
  }
  SetCounters(state, seconds, rules, text.size());
  state.SetLabel(rsbench::KindName(kind));
}

void BM_ParseXml(benchmark::State& state) {
  const int rules = static_cast<int>(state.range(0));
  const PredictorKind kind = static_cast<PredictorKind>(state.range(1));
  const std::string& text = DocumentText(rules, kind);
  XercesRuntime runtime;  // keeps Xerces initialised between documents
  double seconds = 0.0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    std::unique_ptr<XmlDocument> document;
    try {
      document = XmlDocument::ParseText(text, "generated.pmml");
    } catch (const ZTException&) {
      state.SkipWithError("the generated document did not parse");
      return;
    }
    Clock::time_point t1 = Clock::now();
    benchmark::DoNotOptimize(document.get());
    double s = std::chrono::duration<double>(t1 - t0).count();
    seconds += s;
    state.SetIterationTime(s);
  }
  SetCounters(state, seconds, rules, text.size());
  state.SetLabel(rsbench::KindName(kind));
}

// The engine build alone (PrepareScoring on a translated model; the
// translation is not timed), numeric weightedSum rules with thresholds
// shared (distinct 0: about a thousand values per field) or all distinct
// (distinct 1). Counters as above, per rule of the model, the size of its
// row tables and the rules left per rule.
void BM_Prepare(benchmark::State& state) {
  const int rules = static_cast<int>(state.range(0));
  const bool distinct = state.range(1) != 0;
  const std::string& text = DocumentText(rules, PredictorKind::kNumeric, distinct);
  std::unique_ptr<XmlDocument> document;
  std::unique_ptr<ScoreTranslator> translator(GiveMyTranslator());
  std::unique_ptr<ScoreModel> model;
  try {
    document = XmlDocument::ParseText(text, "generated.pmml");
    model.reset(translator->ParseFromTree(document->GetDocument(), "UTF-8"));
  } catch (const ZTException& e) {
    state.SkipWithError((std::string("the generated document did not load: ") + e.what()).c_str());
    return;
  }
  auto* ruleSetModel = dynamic_cast<RuleSetModel*>(model.get());
  if (ruleSetModel == nullptr) {
    state.SkipWithError("translation gave no rule-set model");
    return;
  }
  double seconds = 0.0;
  for (auto _ : state) {
    // Each call builds the engine again (and frees the one before).
    Clock::time_point t0 = Clock::now();
    ruleSetModel->PrepareScoring();
    Clock::time_point t1 = Clock::now();
    double s = std::chrono::duration<double>(t1 - t0).count();
    seconds += s;
    state.SetIterationTime(s);
  }
  SetCounters(state, seconds, rules, text.size());
  const RuleSetEngine* engine = ruleSetModel->GetScoringEngine();
  state.counters["table_kib"] =
      engine != nullptr ? static_cast<double>(engine->GetTableBytes()) / 1024.0 : 0.0;
  state.counters["per_rule"] =
      engine != nullptr ? static_cast<double>(engine->GetPerRuleCount()) : 0.0;
  state.SetLabel(distinct ? "numeric/distinct" : "numeric");
}

void TranslationArguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"rules", "string"});
  for (int kind : {0, 1}) {
    for (int rules : {1000, 10000, 100000}) b->Args({rules, kind});
  }
}

const char kShapeHead[] =
    "<?xml version=\"1.0\"?>\n<PMML xmlns=\"http://www.dmg.org/PMML-4_4\" version=\"4.4\">"
    "<Header/>\n<DataDictionary numberOfFields=\"2\">"
    "<DataField name=\"x\" optype=\"continuous\" dataType=\"double\"/>"
    "<DataField name=\"y\" optype=\"categorical\" dataType=\"string\">"
    "<Value value=\"a\"/><Value value=\"b\"/></DataField></DataDictionary>\n";
const char kShapeSchema[] =
    "<MiningSchema><MiningField name=\"x\"/>"
    "<MiningField name=\"y\" usageType=\"predicted\"/></MiningSchema>";

// shape 0: `count` rule sets of one rule; shape 1: 100,000 weightedSum
// rules under `count` nested compound rules.
std::string ShapeText(int shape, int count, int& rules) {
  std::string text = kShapeHead;
  if (shape == 0) {
    rules = count;
    for (int i = 0; i < count; ++i) {
      text += std::string("<RuleSetModel functionName=\"classification\">") + kShapeSchema +
              "<RuleSet defaultScore=\"b\"><RuleSelectionMethod criterion=\"firstHit\"/>"
              "<SimpleRule id=\"r" + std::to_string(i) + "\" score=\"a\" confidence=\"0.9\">"
              "<SimplePredicate field=\"x\" operator=\"greaterThan\" value=\"" +
              std::to_string(i) + "\"/></SimpleRule></RuleSet></RuleSetModel>\n";
    }
  } else {
    rules = 100000;
    text += std::string("<RuleSetModel functionName=\"classification\">") + kShapeSchema +
            "<RuleSet defaultScore=\"b\"><RuleSelectionMethod criterion=\"weightedSum\"/>\n";
    for (int d = 0; d < count; ++d) {
      text += "<CompoundRule><SimplePredicate field=\"x\" operator=\"greaterThan\" value=\"" +
              std::to_string(-d - 1) + "\"/>\n";
    }
    for (int i = 0; i < rules; ++i) {
      text += "<SimpleRule id=\"r" + std::to_string(i) +
              "\" score=\"a\" weight=\"1\"><SimplePredicate field=\"x\" operator=\"greaterThan\" "
              "value=\"" + std::to_string(i % 100) + "\"/></SimpleRule>\n";
    }
    for (int d = 0; d < count; ++d) text += "</CompoundRule>\n";
    text += "</RuleSet></RuleSetModel>\n";
  }
  return text + "</PMML>\n";
}

void BM_TranslateShape(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  int rules = 0;
  const std::string text = ShapeText(shape, count, rules);
  std::unique_ptr<XmlDocument> document;
  try {
    document = XmlDocument::ParseText(text, "shape.pmml");
  } catch (const ZTException& e) {
    state.SkipWithError((std::string("the shape did not parse: ") + e.what()).c_str());
    return;
  }
  std::unique_ptr<ScoreTranslator> translator(GiveMyTranslator());
  double seconds = 0.0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    std::unique_ptr<ScoreModel> model;
    try {
      model.reset(translator->ParseFromTree(document->GetDocument(), "UTF-8"));
      auto* ruleSetModel = dynamic_cast<RuleSetModel*>(model.get());
      if (ruleSetModel == nullptr) {
        state.SkipWithError("translation gave no rule-set model");
        return;
      }
      ruleSetModel->PrepareScoring();
    } catch (const ZTException& e) {
      state.SkipWithError((std::string("translation raised: ") + e.what()).c_str());
      return;
    }
    Clock::time_point t1 = Clock::now();
    double s = std::chrono::duration<double>(t1 - t0).count();
    seconds += s;
    state.SetIterationTime(s);
  }
  SetCounters(state, seconds, rules, text.size());
  state.SetLabel(shape == 0 ? "rule sets" : "compound depth");
}

BENCHMARK(BM_Translate)
    ->Apply(TranslationArguments)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TranslateShape)
    ->ArgNames({"shape", "n"})
    ->Args({0, 1000})
    ->Args({0, 10000})
    ->Args({0, 100000})
    ->Args({1, 0})
    ->Args({1, 100})
    ->Args({1, 200})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Prepare)
    ->ArgNames({"rules", "distinct"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({30000, 0})
    ->Args({100000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({30000, 1})
    ->Args({100000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseXml)
    ->Apply(TranslationArguments)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
