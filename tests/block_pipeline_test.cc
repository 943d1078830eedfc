// The block pipeline of ruleset-score in process: blocks scored by worker
// threads, what happens when the threads cannot all be started, and the
// bounds on a block.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/descriptor_source.h"
#include "cli/exit_status.h"
#include "cli/pipeline/block.h"
#include "cli/pipeline/block_pipeline.h"
#include "cli/pipeline/scoring_plan.h"
#include "cli/port/port.h"
#include "csv/memory_source.h"
#include "frontend/input_layout.h"
#include "model/batch_entry.h"
#include "tests/support/pmml_test_support.h"

namespace {

using namespace ruleset_cli;
using ruleset_csv::CsvReader;
using ruleset_csv::CsvRows;
using ruleset_csv::MemorySource;
using ruleset_frontend::InputLayout;
using ruleset_port::CloseFile;
using ruleset_port::OpenForReading;
using ruleset_port::OpenForWriting;
using testing_support::PmmlDocument;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A model on `x` with rules R1 (x > 3, score a) and R2 (x > 5, score b),
// scored by weighted sum so that both fire.
std::string Model() {
  return PmmlDocument(
      "<DataField name=\"x\" optype=\"continuous\" dataType=\"double\"/>"
      "<DataField name=\"t\" optype=\"categorical\" dataType=\"string\">"
      "<Value value=\"a\"/><Value value=\"b\"/></DataField>",
      "<RuleSetModel functionName=\"classification\"><MiningSchema><MiningField name=\"x\"/>"
      "<MiningField name=\"t\" usageType=\"predicted\"/></MiningSchema>"
      "<RuleSet defaultScore=\"b\" defaultConfidence=\"0.5\">"
      "<RuleSelectionMethod criterion=\"weightedSum\"/>"
      "<SimpleRule id=\"R1\" score=\"a\" confidence=\"0.9\" weight=\"1\">"
      "<SimplePredicate field=\"x\" operator=\"greaterThan\" value=\"3\"/></SimpleRule>"
      "<SimpleRule id=\"R2\" score=\"b\" confidence=\"0.8\" weight=\"1\">"
      "<SimplePredicate field=\"x\" operator=\"greaterThan\" value=\"5\"/></SimpleRule>"
      "</RuleSet></RuleSetModel>");
}

// One run of ScoreBlocks over `csv` (a header row and rows) with
// `threads` scorers; the output lines land in a file.
class PipelineRun {
 public:
  // The files are named after the test: ctest runs tests in parallel.
  PipelineRun(const std::string& csv, int threads) {
    const std::string name = testing::TempDir() + "block_pipeline_" +
                             testing::UnitTest::GetInstance()->current_test_info()->name();
    m_in = name + "_in.csv";
    m_out = name + "_out.csv";
    std::ofstream(m_in, std::ios::binary) << csv;
    m_model = testing_support::Translate(Model());
    m_threads = threads;
  }

  ExitStatus Go(const ThreadStarter& start = StartThread) {
    const int in = OpenForReading(m_in);
    const int out = OpenForWriting(m_out);
    DescriptorSource source(in);
    CsvReader reader(source, "in.csv");
    CsvRows header;
    reader.ReadRow(header);
    const InputLayout layout =
        InputLayout::Build(m_model->GetDictionary(), header.GetRowCells(0));
    // The scorers share the one model, as ruleset-score's workers do.
    const RuleSetBatchEntry& entry = *GiveMyBatchEntry();
    EXPECT_TRUE(entry.prepare(m_model.get()));
    const ScoringPlan plan = ScoringPlan::Build(*m_model, layout);
    std::vector<std::unique_ptr<BlockScorer>> scorers;
    for (int i = 0; i < m_threads; ++i) {
      scorers.push_back(std::make_unique<BlockScorer>(*m_model, entry, plan, layout,
                                                      OutputFormat::kCsv, false, "in.csv"));
    }
    OutputSink sink(out, "out.csv", true);
    Progress progress(false);
    ExitStatus status = kExitOk;
    try {
      status = ScoreBlocks(reader, scorers, sink, progress, start);
    } catch (const ExitRequest& e) {
      status = e.status;
    }
    sink.Close();
    CloseFile(in);
    return status;
  }

  std::string Output() const { return ReadFile(m_out); }

 private:
  std::string m_in;
  std::string m_out;
  std::unique_ptr<KVZantor_931::RuleSetModel> m_model;
  int m_threads = 1;
};

std::string Rows(int n) {
  std::string csv = "x\n";
  for (int i = 0; i < n; ++i) csv += std::to_string(i % 10) + "\n";
  return csv;
}

// A thread that cannot be started ends the run with status 3 before any
// row, and every thread started before it is stopped and joined: the run
// neither hangs on the workers' condition variable nor ends the process
// through a joinable std::thread destroyed.
TEST(BlockPipeline, ThreadThatCannotStartStopsTheRunCleanly) {
  const int threads = 8;
  for (int failAt : {0, 1, threads - 1}) {
    SCOPED_TRACE("the start of thread " + std::to_string(failAt) + " fails");
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    ThreadStarter start = [&](std::function<void()> work) {
      if (started == failAt) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      ++started;
      return std::thread([work = std::move(work), &ended] {
        work();
        ++ended;
      });
    };
    PipelineRun run(Rows(100), threads);
    EXPECT_EQ(run.Go(start), kExitInput);
    EXPECT_EQ(ended.load(), started.load());
    EXPECT_EQ(run.Output(), "");
  }
}

TEST(BlockPipeline, OutputDoesNotDependOnTheThreadCount) {
  const std::string csv = Rows(20000);
  PipelineRun one(csv, 1);
  ASSERT_EQ(one.Go(), kExitOk);
  const std::string expected = one.Output();
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 20000);
  EXPECT_EQ(expected.compare(0, 18, "0,b,0.5,\n1,b,0.5,\n"), 0) << expected.substr(0, 18);
  EXPECT_NE(expected.find(",R1;R2\n"), std::string::npos);
  PipelineRun four(csv, 4);
  ASSERT_EQ(four.Go(), kExitOk);
  EXPECT_EQ(four.Output(), expected);
}

// Each worker takes the blocks meant for it first. A worker that has not
// begun leaves its blocks to the others: here the first worker waits until
// the run's whole output is in the file, so the run ends only when the
// other workers score its blocks too. The output, the status and the
// message of a bad row in one of those blocks are those of one thread.
TEST(BlockPipeline, BlocksOfAWorkerThatWaitsAreScoredByTheOthers) {
  struct Case {
    const char* name;
    int badRow;  // -1: none
    ExitStatus status;
  };
  const Case cases[] = {
      {"every row good", -1, kExitOk},
      {"a bad row late in the input", 17000, kExitInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string csv = "x\n";
    for (int i = 0; i < 20000; ++i) csv += (i == c.badRow ? "oops" : std::to_string(i % 10)) + "\n";
    PipelineRun one(csv, 1);
    testing::internal::CaptureStderr();
    const ExitStatus oneStatus = one.Go();
    const std::string oneMessage = testing::internal::GetCapturedStderr();
    const std::string expected = one.Output();
    EXPECT_EQ(oneStatus, c.status);
    EXPECT_EQ(oneMessage.empty(), c.badRow < 0) << oneMessage;

    PipelineRun four(csv, 4);
    std::atomic<int> started{0};
    std::atomic<bool> waitedInVain{false};
    const ThreadStarter start = [&](std::function<void()> work) {
      const bool first = started++ == 0;
      return std::thread([&four, &expected, &waitedInVain, first, work = std::move(work)] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (first && four.Output().size() < expected.size()) {
          if (std::chrono::steady_clock::now() > giveUp) {
            waitedInVain = true;
            break;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        work();
      });
    };
    testing::internal::CaptureStderr();
    const ExitStatus fourStatus = four.Go(start);
    const std::string fourMessage = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(waitedInVain) << "the other workers left the first worker's blocks";
    EXPECT_EQ(fourStatus, oneStatus);
    EXPECT_EQ(fourMessage, oneMessage);
    EXPECT_TRUE(four.Output() == expected) << "output differs";
  }
}

// Rows whose output is far larger than their input (a wide header pads
// every row) are written in pieces of a bounded size; scoring goes on where
// it stopped, so the output is whole and in order for any thread count.
TEST(BlockPipeline, WideOutputIsWrittenInBoundedPiecesAndStaysWhole) {
  const std::size_t columns = 100000;
  std::string csv = "x";
  for (std::size_t i = 1; i < columns; ++i) csv += ",c" + std::to_string(i);
  csv += "\n";
  const int rows = 300;  // about 30 MB of output from 3 MB of input
  for (int i = 0; i < rows; ++i) csv += std::to_string(i % 10) + "\n";
  std::string expected;
  for (int i = 0; i < rows; ++i) {
    const int x = i % 10;
    expected += std::to_string(x) + std::string(columns - 1, ',') +
                (x > 5 ? ",a,0.5,R1;R2\n" : x > 3 ? ",a,1,R1\n" : ",b,0.5,\n");
  }
  for (int threads : {1, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    PipelineRun run(csv, threads);
    ASSERT_EQ(run.Go(), kExitOk);
    EXPECT_TRUE(run.Output() == expected) << "output differs";
  }
}

// Blocks grow from kFirstBlockRows by doubling up to kBlockRows, and shrink
// to the rows whose output fits in one piece, so that wide rows are spread
// over the workers instead of being scored piece after piece in one block.
TEST(BlockPipeline, NextBlockRowsFollowsTheOutputOfTheRows) {
  struct Case {
    const char* name;
    std::size_t rows, pieceRows, pieceBytes, next;
  };
  const Case cases[] = {
      {"narrow rows double", kFirstBlockRows, kFirstBlockRows, kFirstBlockRows * 120,
       2 * kFirstBlockRows},
      {"up to the most rows", kBlockRows / 2 + 1, 100, 12000, kBlockRows},
      {"and stay there", kBlockRows, kBlockRows, kBlockRows * 120, kBlockRows},
      {"wide rows: what one piece holds", kBlockRows, 120, 120 * 35000,
       kBlockOutputBytes / 35000},
      {"a row wider than a piece: one row", kBlockRows, 1, kBlockOutputBytes * 3, 1},
      {"nothing written yet: doubles", 300, 0, 0, 600},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextBlockRows(c.rows, c.pieceRows, c.pieceBytes), c.next) << c.name;
  }
}

TEST(BlockPipeline, ScoreRowsStopsOnceTheOutputReachesTheBound) {
  std::unique_ptr<KVZantor_931::RuleSetModel> model = testing_support::Translate(Model());
  const InputLayout layout = InputLayout::Build(model->GetDictionary(), {"x"});
  const RuleSetBatchEntry& entry = *GiveMyBatchEntry();
  ASSERT_TRUE(entry.prepare(model.get()));
  const ScoringPlan plan = ScoringPlan::Build(*model, layout);
  BlockScorer scorer(*model, entry, plan, layout, OutputFormat::kCsv, false, "in.csv");
  CsvRows rows;
  MemorySource source("1\n4\n7\n2\n");
  CsvReader reader(source, "rows.csv");
  while (reader.ReadRow(rows)) {
  }
  std::string out;
  RowFailure failure;
  // The first call stops after the row that passes the bound; each later
  // one scores at least one row.
  EXPECT_EQ(scorer.ScoreRows(rows, 0, 12, out, failure), 2u);
  EXPECT_EQ(out, "1,b,0.5,\n4,a,1,R1\n");
  EXPECT_EQ(scorer.ScoreRows(rows, 2, 1, out, failure), 3u);
  EXPECT_EQ(scorer.ScoreRows(rows, 3, std::size_t{1} << 20, out, failure), 4u);
  EXPECT_EQ(out, "1,b,0.5,\n4,a,1,R1\n7,a,0.5,R1;R2\n2,b,0.5,\n");
  EXPECT_EQ(failure.cause, RowFailure::kNone);
}

// Memory that runs out while a chunk is scored stops at the chunk's first
// row, named with its line; the lines before it stay, nothing after.
bool ScoreRowsWithoutMemory(const KVZantor_931::ScoreModel*, const double*, std::size_t,
                            std::size_t, std::size_t, KVZantor_931::RuleSetBatch*) {
  throw std::bad_alloc();
}

TEST(BlockPipeline, MemoryThatRunsOutNamesTheRow) {
  std::unique_ptr<KVZantor_931::RuleSetModel> model = testing_support::Translate(Model());
  const InputLayout layout = InputLayout::Build(model->GetDictionary(), {"x"});
  const RuleSetBatchEntry& entry = *GiveMyBatchEntry();
  ASSERT_TRUE(entry.prepare(model.get()));
  RuleSetBatchEntry withoutMemory = entry;
  withoutMemory.scoreRows = ScoreRowsWithoutMemory;
  const ScoringPlan plan = ScoringPlan::Build(*model, layout);
  BlockScorer scorer(*model, entry, plan, layout, OutputFormat::kCsv, false, "in.csv");
  BlockScorer starved(*model, withoutMemory, plan, layout, OutputFormat::kCsv, false, "in.csv");
  CsvRows rows;
  MemorySource source("1\n4\n7\n2\n");
  CsvReader reader(source, "rows.csv");
  while (reader.ReadRow(rows)) {
  }
  std::string out;
  RowFailure failure;
  EXPECT_EQ(scorer.ScoreRows(rows, 0, 12, out, failure), 2u);
  EXPECT_EQ(starved.ScoreRows(rows, 2, std::size_t{1} << 20, out, failure), 2u);
  EXPECT_EQ(out, "1,b,0.5,\n4,a,1,R1\n");
  EXPECT_EQ(failure.cause, RowFailure::kOutOfMemory);
  EXPECT_EQ(failure.row, 2u);
  EXPECT_EQ(failure.message,
            "in.csv:3: out of memory while scoring (the rows before this line are written)");
}

}  // namespace
