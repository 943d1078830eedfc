// Translation speed: ParseFromTree on generated documents of 1,000 to
// 100,000 rules whose predicates are and compounds of 2 to 8 members, on
// numeric fields (range splits) and on string fields (set predicates and
// discrete splits). The document is parsed once outside the timing; only
// ParseFromTree is timed, the deletion of the model is not. A second
// benchmark times the XML parse of the same text, for the share the host's
// parser takes of loading a model. Counters: ms_per_doc, us_per_rule,
// bytes_per_rule (size of the document text).
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "bench/pmml_generator.h"
#include "host/translation_framework.h"
#include "model/rule_set_model.h"
#include "translation/give_my_translator.h"

namespace {

using namespace KVZantor_931;
using rsbench::PredictorKind;
using Clock = std::chrono::steady_clock;

rsbench::ModelShape TranslationShape(int rules, PredictorKind kind) {
  rsbench::ModelShape shape;
  shape.rules = rules;
  shape.method = rsbench::Method::kWeightedSum;
  shape.predictors = kind;
  shape.minMembers = 2;
  shape.maxMembers = 8;
  shape.seed = 77;
  return shape;
}

const std::string& DocumentText(int rules, PredictorKind kind) {
  static std::map<std::pair<int, int>, std::string> texts;
  auto key = std::make_pair(rules, static_cast<int>(kind));
  auto it = texts.find(key);
  if (it == texts.end()) {
    it = texts.emplace(key, rsbench::PmmlText(rsbench::GenerateModel(TranslationShape(rules, kind))))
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

void TranslationArguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"rules", "string"});
  for (int kind : {0, 1}) {
    for (int rules : {1000, 10000, 100000}) b->Args({rules, kind});
  }
}

BENCHMARK(BM_Translate)
    ->Apply(TranslationArguments)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseXml)
    ->Apply(TranslationArguments)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
