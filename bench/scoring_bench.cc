// Scoring speed: GetScore per case with a reused result object through the
// engine's row tables, the same model evaluating every rule on its own (the
// evaluation before the tables, kept as the reference), the batch entry on
// a block of cases, and a hand-written evaluator of the same conditions on
// a plain array of doubles, all measured in the same benchmark iteration so
// they see the same machine state.
//
// Each benchmark translates one generated model (10 to 10,000 rules, one
// selection method, numeric or string predictors, optionally every
// threshold distinct) twice, fills a pool of case records once, checks
// that every way agrees with the baseline on every case of the pool
// (category, value and number of fired rules), and then times batches over
// the pool. Counters:
//   ns_per_case       GetScore with tables (the records are filled up front)
//   ref_ns_per_case   GetScore with every rule on its own
//   batch_ns_per_case ScoreRows on the whole pool, values prepared up front
//   base_ns_per_case  the hand-written baseline on the same cases
//   speedup           ref_ns_per_case / ns_per_case
//   batch_speedup     ref_ns_per_case / batch_ns_per_case
//   ratio             ns_per_case / base_ns_per_case
//   table_kib, per_rule  the engine's row tables and rules left per rule
//   allocs_per_case   heap allocations inside GetScore, counted by the
//                     replaced global operator new below
//   fired_per_case, rules_eval_per_case   work done per case
//   ns_per_rule_eval  ns_per_case / rules_eval_per_case
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bench/pmml_generator.h"
#include "host/translation_framework.h"
#include "model/rule_set_batch.h"
#include "model/rule_set_engine.h"
#include "model/rule_set_model.h"
#include "model/rule_set_result.h"
#include "translation/give_my_translator.h"

// ---------------------------------------------------------------------------
// Allocation counting: every global operator new of the process (the
// plug-in's included) goes through these.
namespace {
std::atomic<long long> g_allocations{0};

void* CountedAlloc(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* CountedAlignedAlloc(std::size_t size, std::align_val_t align) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  std::size_t a = static_cast<std::size_t>(align);
  std::size_t rounded = (size + a - 1) / a * a;
  void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
}  // namespace

void* operator new(std::size_t size) { return CountedAlloc(size); }
void* operator new[](std::size_t size) { return CountedAlloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return CountedAlloc(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return CountedAlloc(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t align) {
  return CountedAlignedAlloc(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return CountedAlignedAlloc(size, align);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

using namespace KVZantor_931;
using rsbench::Method;
using rsbench::Op;
using rsbench::PredictorKind;

// ---------------------------------------------------------------------------
// The baseline: the generated rules flattened into arrays, evaluated the
// way a developer would write it by hand for exactly these conditions.
class Baseline {
 public:
  struct Result {
    int category = 0;
    double value = 0.0;
    int fired = 0;
    int evaluated = 0;
  };

  explicit Baseline(const rsbench::GeneratedModel& model)
      : m_method(model.shape.method),
        m_defaultCategory(model.defaultCategory),
        m_defaultConfidence(model.defaultConfidence),
        m_sysmis(NumericValue::GetSysmisValue()),
        m_totals(static_cast<size_t>(model.shape.categories), 0.0) {
    for (const rsbench::Rule& rule : model.rules) {
      FlatRule flat;
      flat.begin = static_cast<int>(m_members.size());
      for (const rsbench::Member& m : rule.members) {
        FlatMember fm;
        fm.field = m.field;
        fm.op = m.op;
        fm.value = m.value;
        fm.setBegin = static_cast<int>(m_setValues.size());
        m_setValues.insert(m_setValues.end(), m.values.begin(), m.values.end());
        fm.setEnd = static_cast<int>(m_setValues.size());
        m_members.push_back(fm);
      }
      flat.end = static_cast<int>(m_members.size());
      flat.category = rule.category;
      flat.weight = rule.weight;
      flat.confidence = rule.confidence;
      m_rules.push_back(flat);
    }
    m_fired.reserve(m_rules.size());
  }

  // Scores one case given as one double per field.
  template <bool kCountEvaluated>
  Result Score(const double* x) {
    Result r;
    m_fired.clear();
    const int n = static_cast<int>(m_rules.size());
    switch (m_method) {
      case Method::kFirstHit:
        for (int k = 0; k < n; ++k) {
          if (kCountEvaluated) ++r.evaluated;
          if (Fires(m_rules[k], x)) {
            m_fired.push_back(k);
            r.category = m_rules[k].category;
            r.value = m_rules[k].confidence;
            break;
          }
        }
        break;
      case Method::kWeightedSum: {
        for (double& t : m_totals) t = 0.0;
        double best = 0.0;
        int bestCategory = 0;
        for (int k = 0; k < n; ++k) {
          if (kCountEvaluated) ++r.evaluated;
          const FlatRule& rule = m_rules[k];
          if (Fires(rule, x)) {
            m_fired.push_back(k);
            double total = m_totals[rule.category] += rule.weight;
            if (total > best) {
              best = total;
              bestCategory = rule.category;
            }
          }
        }
        if (!m_fired.empty()) {
          r.category = bestCategory;
          r.value = m_totals[bestCategory] / static_cast<double>(m_fired.size());
        }
        break;
      }
      case Method::kWeightedMax: {
        double best = 0.0;
        for (int k = 0; k < n; ++k) {
          if (kCountEvaluated) ++r.evaluated;
          const FlatRule& rule = m_rules[k];
          if (Fires(rule, x)) {
            m_fired.push_back(k);
            if (m_fired.size() == 1 || rule.weight > best) {
              best = rule.weight;
              r.category = rule.category;
              r.value = rule.confidence;
            }
          }
        }
        break;
      }
    }
    r.fired = static_cast<int>(m_fired.size());
    if (r.fired == 0) {
      r.category = m_defaultCategory;
      r.value = m_defaultConfidence;
    }
    return r;
  }

 private:
  struct FlatMember {
    int field;
    Op op;
    double value;
    int setBegin;
    int setEnd;
  };
  struct FlatRule {
    int begin;
    int end;
    int category;
    double weight;
    double confidence;
  };

  bool Holds(const FlatMember& m, const double* x) const {
    const double v = x[m.field];
    switch (m.op) {
      case Op::kEqual: return v == m.value;
      case Op::kNotEqual: return !(v == m.value);
      case Op::kLessThan: return v < m.value && v != m_sysmis;
      case Op::kLessOrEqual: return v <= m.value && v != m_sysmis;
      case Op::kGreaterThan: return v > m.value;
      case Op::kGreaterOrEqual: return v >= m.value;
      case Op::kIsIn:
        for (int i = m.setBegin; i < m.setEnd; ++i) {
          if (v == m_setValues[i]) return true;
        }
        return false;
      case Op::kIsNotIn:
        for (int i = m.setBegin; i < m.setEnd; ++i) {
          if (v == m_setValues[i]) return false;
        }
        return true;
    }
    return false;
  }

  bool Fires(const FlatRule& rule, const double* x) const {
    for (int i = rule.begin; i < rule.end; ++i) {
      if (!Holds(m_members[i], x)) return false;
    }
    return true;
  }

  Method m_method;
  int m_defaultCategory;
  double m_defaultConfidence;
  double m_sysmis;
  std::vector<FlatMember> m_members;
  std::vector<double> m_setValues;
  std::vector<FlatRule> m_rules;
  std::vector<double> m_totals;
  std::vector<int> m_fired;
};

// ---------------------------------------------------------------------------
constexpr int kCases = 1024;

struct Fixture {
  rsbench::GeneratedModel generated;
  std::unique_ptr<XmlDocument> document;
  std::unique_ptr<RuleSetModel> model;
  std::unique_ptr<XmlDocument> referenceDocument;
  std::unique_ptr<RuleSetModel> reference;  // every rule on its own
  std::vector<std::unique_ptr<ScoreCaseRecord>> records;
  std::vector<double> rows;  // kCases x predictors, in predictor order, for the batch
  std::unique_ptr<RuleSetBatch> batch;
  ScoreResult* referenceResult = nullptr;
  std::vector<double> values;  // kCases x fields
  std::unique_ptr<Baseline> baseline;
  ScoreResult* result = nullptr;
  double firedPerCase = 0.0;
  double evaluatedPerCase = 0.0;
  std::string error;

  ~Fixture() {
    delete result;
    delete referenceResult;
  }
};

std::string Describe(const char* what, int c, const std::string& got, const std::string& want) {
  std::ostringstream out;
  out << what << " differs at case " << c << ": model " << got << ", baseline " << want;
  return out.str();
}

// Translates, fills the records and checks the model against the baseline.
void SetUpFixture(Fixture& f, const rsbench::ModelShape& shape, std::size_t tableBudget) {
  f.generated = rsbench::GenerateModel(shape);
  try {
    const std::string text = rsbench::PmmlText(f.generated);
    f.document = XmlDocument::ParseText(text, "generated.pmml");
    std::unique_ptr<ScoreTranslator> translator(GiveMyTranslator());
    ScoreModel* model = translator->ParseFromTree(f.document->GetDocument(), "UTF-8");
    f.model.reset(static_cast<RuleSetModel*>(model));
    f.referenceDocument = XmlDocument::ParseText(text, "generated.pmml");
    model = translator->ParseFromTree(f.referenceDocument->GetDocument(), "UTF-8");
    f.reference.reset(static_cast<RuleSetModel*>(model));
  } catch (const ZTException& e) {
    f.error = std::string("translation raised: ") + e.what();
    return;
  }
  if (!f.model || !f.reference) {
    f.error = "translation gave no model";
    return;
  }
  f.model->SetEvaluationOptions(true, tableBudget, std::size_t{256} << 20);
  f.model->PrepareScoring();
  f.reference->SetEvaluationOptions(false, 0, 0);
  f.reference->PrepareScoring();

  const int fields = shape.fields;
  const bool strings = shape.predictors == PredictorKind::kString;
  rsbench::CaseGenerator cases(f.generated, 12345);
  std::vector<double> values;
  std::vector<std::string> texts;
  f.values.resize(static_cast<size_t>(kCases) * fields);
  for (int c = 0; c < kCases; ++c) {
    cases.Next(values, texts);
    auto record = std::make_unique<ScoreCaseRecord>(f.generated.fieldNames);
    for (int i = 0; i < fields; ++i) {
      if (strings) {
        record->SetText(i, texts[i]);
      } else {
        record->SetNumber(i, values[i]);
      }
      f.values[static_cast<size_t>(c) * fields + i] = values[i];
    }
    f.records.push_back(std::move(record));
  }
  // The batch takes values on the model's scale in predictor order: the
  // number, or the encoder's code of the text.
  const std::vector<const ScoreDictVar*>& predictors = f.model->GetPredictorVars();
  const size_t width = predictors.size();
  f.rows.assign(static_cast<size_t>(kCases) * width, 0.0);
  for (size_t p = 0; p < width; ++p) {
    const int field = f.records[0]->GetFieldIndex(predictors[p]->GetName());
    for (int c = 0; c < kCases; ++c) {
      const ScoreCaseRecord& record = *f.records[static_cast<size_t>(c)];
      f.rows[static_cast<size_t>(c) * width + p] =
          strings ? predictors[p]->GetValueEncoder()->Encode(record.GetSlotText(field))
                  : record.GetSlotNumber(field);
    }
  }
  f.batch = std::make_unique<RuleSetBatch>();
  if (!ScoreRows(*f.model, f.rows.data(), width, width, kCases, *f.batch)) {
    f.error = "ScoreRows refused the cases";
    return;
  }

  f.baseline = std::make_unique<Baseline>(f.generated);
  long long fired = 0;
  long long evaluated = 0;
  for (int c = 0; c < kCases; ++c) {
    KVScore::KVStatus status = f.model->GetScore(f.records[c].get(), f.result, false);
    Baseline::Result want = f.baseline->Score<true>(&f.values[static_cast<size_t>(c) * fields]);
    fired += want.fired;
    evaluated += want.evaluated;
    if (status.IsError()) {
      f.error = "GetScore returned error " + std::to_string(status.GetErrorCode());
      return;
    }
    if (f.result == nullptr || f.result->GetScoreResultType() != ScoreResult::kRuleSetResult) {
      f.error = "GetScore gave no rule-set result";
      return;
    }
    const ScoreValue* prediction = f.result->GetPrediction();
    std::string got = prediction ? prediction->GetString() : std::string("(none)");
    const std::string& wantCategory = f.generated.categoryNames[want.category];
    if (got != wantCategory) {
      f.error = Describe("prediction", c, got, wantCategory);
      return;
    }
    if (f.result->GetConfidence() != want.value) {
      f.error = Describe("confidence", c, std::to_string(f.result->GetConfidence()),
                         std::to_string(want.value));
      return;
    }
    const auto& ids = static_cast<RuleSetResult*>(f.result)->GetRuleIDFireList();
    if (static_cast<int>(ids.size()) != want.fired) {
      f.error = Describe("fired rule count", c, std::to_string(ids.size()),
                         std::to_string(want.fired));
      return;
    }
    f.reference->GetScore(f.records[c].get(), f.referenceResult, false);
    const auto* reference = static_cast<RuleSetResult*>(f.referenceResult);
    if (reference->GetPrediction() == nullptr || reference->GetPrediction()->GetString() != got ||
        reference->GetConfidence() != f.result->GetConfidence() ||
        reference->GetRuleIDFireList() != ids) {
      f.error = "per-rule evaluation differs at case " + std::to_string(c);
      return;
    }
    const uint32_t* offsets = f.batch->GetFiredOffsets();
    if (f.batch->GetPositions()[c] != want.category ||
        f.batch->GetConfidences()[c] != want.value ||
        static_cast<int>(offsets[c + 1] - offsets[c]) != want.fired) {
      f.error = "batch differs at case " + std::to_string(c);
      return;
    }
  }
  f.firedPerCase = static_cast<double>(fired) / kCases;
  f.evaluatedPerCase = static_cast<double>(evaluated) / kCases;
}

// One fixture per shape for the whole run, so repetitions reuse it.
Fixture& GetFixture(int rules, Method method, PredictorKind kind, int distinct) {
  static std::map<std::tuple<int, int, int, int>, std::unique_ptr<Fixture>> fixtures;
  auto key = std::make_tuple(rules, static_cast<int>(method), static_cast<int>(kind), distinct);
  auto it = fixtures.find(key);
  if (it != fixtures.end()) return *it->second;
  auto f = std::make_unique<Fixture>();
  rsbench::ModelShape shape;
  shape.rules = rules;
  shape.method = method;
  shape.predictors = kind;
  shape.fireFraction = 0.05;
  shape.seed = 1000 + static_cast<std::uint64_t>(rules);
  shape.distinctThresholds = distinct != 0;
  // distinct 2: tables of at most 1 MiB per predictor, so that the rules
  // of predictors past it stay per rule.
  SetUpFixture(*f, shape, distinct == 2 ? std::size_t{1} << 20 : std::size_t{16} << 20);
  return *fixtures.emplace(key, std::move(f)).first->second;
}

using Clock = std::chrono::steady_clock;

void BM_Score(benchmark::State& state) {
  const int rules = static_cast<int>(state.range(0));
  const Method method = static_cast<Method>(state.range(1));
  const PredictorKind kind = static_cast<PredictorKind>(state.range(2));
  const int distinct = static_cast<int>(state.range(3));
  Fixture& f = GetFixture(rules, method, kind, distinct);
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  const int fields = f.generated.shape.fields;
  double modelSeconds = 0.0;
  double referenceSeconds = 0.0;
  double batchSeconds = 0.0;
  double baseSeconds = 0.0;
  long long allocations = 0;
  int turn = 0;

  auto runModel = [&] {
    long long before = g_allocations.load(std::memory_order_relaxed);
    Clock::time_point t0 = Clock::now();
    for (int c = 0; c < kCases; ++c) {
      f.model->GetScore(f.records[c].get(), f.result, false);
      benchmark::DoNotOptimize(f.result);
    }
    Clock::time_point t1 = Clock::now();
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
    double s = std::chrono::duration<double>(t1 - t0).count();
    modelSeconds += s;
    return s;
  };
  auto runReference = [&] {
    Clock::time_point t0 = Clock::now();
    for (int c = 0; c < kCases; ++c) {
      f.reference->GetScore(f.records[c].get(), f.referenceResult, false);
      benchmark::DoNotOptimize(f.referenceResult);
    }
    referenceSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
  };
  const size_t width = f.model->GetPredictorVars().size();
  auto runBatch = [&] {
    Clock::time_point t0 = Clock::now();
    ScoreRows(*f.model, f.rows.data(), width, width, kCases, *f.batch);
    benchmark::DoNotOptimize(f.batch->GetPositions());
    batchSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
  };
  auto runBaseline = [&] {
    Clock::time_point t0 = Clock::now();
    for (int c = 0; c < kCases; ++c) {
      Baseline::Result r = f.baseline->Score<false>(&f.values[static_cast<size_t>(c) * fields]);
      benchmark::DoNotOptimize(r);
    }
    Clock::time_point t1 = Clock::now();
    baseSeconds += std::chrono::duration<double>(t1 - t0).count();
  };

  for (auto _ : state) {
    double s = 0.0;
    // Rotate the order so no way always runs on a cache another has just
    // warmed or cooled.
    for (int i = 0; i < 4; ++i) {
      switch ((turn + i) % 4) {
        case 0: s = runModel(); break;
        case 1: runReference(); break;
        case 2: runBatch(); break;
        default: runBaseline(); break;
      }
    }
    ++turn;
    state.SetIterationTime(s);
  }

  const double cases = static_cast<double>(state.iterations()) * kCases;
  if (cases == 0) return;
  const double modelNs = modelSeconds * 1e9 / cases;
  const double baseNs = baseSeconds * 1e9 / cases;
  const double referenceNs = referenceSeconds * 1e9 / cases;
  const double batchNs = batchSeconds * 1e9 / cases;
  state.SetItemsProcessed(static_cast<int64_t>(cases));
  state.counters["ns_per_case"] = modelNs;
  state.counters["ref_ns_per_case"] = referenceNs;
  state.counters["batch_ns_per_case"] = batchNs;
  state.counters["speedup"] = modelNs > 0 ? referenceNs / modelNs : 0.0;
  state.counters["batch_speedup"] = batchNs > 0 ? referenceNs / batchNs : 0.0;
  const RuleSetEngine* engine = f.model->GetScoringEngine();
  state.counters["table_kib"] = static_cast<double>(engine->GetTableBytes()) / 1024.0;
  state.counters["per_rule"] = static_cast<double>(engine->GetPerRuleCount());
  state.counters["base_ns_per_case"] = baseNs;
  state.counters["ratio"] = baseNs > 0 ? modelNs / baseNs : 0.0;
  state.counters["allocs_per_case"] = static_cast<double>(allocations) / cases;
  state.counters["fired_per_case"] = f.firedPerCase;
  state.counters["rules_eval_per_case"] = f.evaluatedPerCase;
  state.counters["ns_per_rule_eval"] =
      f.evaluatedPerCase > 0 ? modelNs / f.evaluatedPerCase : 0.0;
  state.SetLabel(std::string(rsbench::MethodName(method)) + "/" + rsbench::KindName(kind) +
                 (distinct == 1 ? "/distinct" : distinct == 2 ? "/distinct-1MiB" : ""));
}

void ScoreArguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"rules", "method", "string", "distinct"});
  for (int kind : {0, 1}) {
    for (int method : {0, 1, 2}) {
      for (int rules : {10, 100, 1000, 10000}) b->Args({rules, method, kind, 0});
    }
  }
  // Every threshold distinct: the tables grow with rules x thresholds; with
  // a table budget of 1 MiB (distinct 2) a table past it in the form it
  // takes (rows per location up to the dense budget, else blocks and
  // flips) is not built and its predictor's rules stay per rule.
  for (int method : {0, 1, 2}) {
    for (int rules : {100, 1000, 3000, 10000}) b->Args({rules, method, 0, 1});
  }
  for (int rules : {3000, 10000}) b->Args({rules, 1, 0, 2});
  // Past the dense budget the tables keep a row per block of locations and
  // the flips between; the same models with shared thresholds beside them.
  for (int method : {0, 1}) {
    for (int distinct : {0, 1}) b->Args({30000, method, 0, distinct});
  }
}

BENCHMARK(BM_Score)->Apply(ScoreArguments)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The share of a string predictor in the per-case cost: one look-up of a
// case text in the field's value encoder, as the model makes it for every
// string predictor of every case. Texts are those of the generated string
// fields ("v0" to "v7"), drawn at random. Look-ups per second are the
// items per second (no user counter: the CSV report wants the same counters
// in every run, and these are the scoring benchmarks').
void BM_EncodeText(benchmark::State& state) {
  ScoreDictVar var("f0", ScoreDictVar::kStringStorage, ScoreDictVar::kNominal);
  for (int i = 0; i < 8; ++i) {
    var.AddValue(new StringValue("v" + std::to_string(i)), ScoreDictVar::kValid);
  }
  const ValueEncoder* encoder = var.GetValueEncoder();
  std::vector<std::string> texts;
  std::uint64_t seed = 99;
  for (int i = 0; i < kCases; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    texts.push_back("v" + std::to_string((seed >> 33) % 8));
  }
  for (auto _ : state) {
    int sum = 0;
    for (const std::string& text : texts) sum += encoder->Encode(text);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCases);
}

BENCHMARK(BM_EncodeText);

}  // namespace

BENCHMARK_MAIN();
