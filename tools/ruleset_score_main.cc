// ruleset-score: scores the cases of a CSV file with a PMML rule-set model.
//
// It plays the part of a scoring engine: loads the plug-in library, asks it
// for a translator through GiveMyTranslator, parses the document with the
// hardened XML parser, translates it and calls GetScore once per row. With
// --threads N it translates N copies of the model; rows are read in blocks,
// each block is scored by one worker with its own model, and blocks are
// written in input order, so the output does not depend on N. At most
// 2 N blocks are in memory at any time.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "block_scorer.h"
#include "csv_reader.h"
#include "host/scoring_log.h"
#include "host/xml_document.h"
#include "host/zt_exception.h"
#include "output_format.h"
#include "plugin_loader.h"

namespace ruleset_cli {
namespace {

using KVZantor_931::ScoreModel;
using KVZantor_931::ScoringLog;
using KVZantor_931::XercesRuntime;
using KVZantor_931::XmlDocument;
using KVZantor_931::ZTException;

constexpr const char* kProgram = "ruleset-score";
constexpr std::size_t kBlockRows = 8192;
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

struct Options {
  std::string modelPath;
  std::string inputPath = "-";
  std::string outputPath = "-";
  std::string format = "csv";
  std::string pluginPath;
  bool display = false;
  bool trace = false;
  bool invalidAsMissing = false;
  bool quiet = false;
  int threads = 1;
};

// Ends the program with `status` after a message on standard error.
struct Exit {
  int status;
};

void Message(const std::string& text) {
  const std::string line = std::string(kProgram) + ": " + text + "\n";
  // Standard error may be gone too; nothing more can be done then.
  [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
}

// "error CODE: TEXT" for a translation error. The host's message already
// starts that way; a message that does not is given the prefix.
std::string DescribeZtException(const ZTException& e) {
  const std::string prefix = "error " + std::to_string(e.GetErrorCode());
  const std::string& text = e.GetMessage();
  if (text.compare(0, prefix.size(), prefix) == 0) return text;
  return prefix + ": " + text;
}

// Output through a file descriptor, checked on every write. A reader that
// has gone away (EPIPE) ends the program as SIGPIPE would, without a
// message: the usual end of a filter whose reader stopped early.
class OutputSink {
 public:
  OutputSink(int fd, std::string name, bool owned)
      : m_fd(fd), m_name(std::move(name)), m_owned(owned) {}
  ~OutputSink() {
    if (m_owned && m_fd >= 0) ::close(m_fd);
  }

  void Write(std::string_view text) {
    while (!text.empty()) {
      const ssize_t n = ::write(m_fd, text.data(), text.size());
      if (n >= 0) {
        text.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (errno == EINTR) continue;
      Fail(errno);
    }
  }

  // Closes an owned file, reporting a failed close (a full disk may only
  // show itself here).
  void Close() {
    if (!m_owned || m_fd < 0) return;
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) Fail(errno);
  }

 private:
  [[noreturn]] void Fail(int error) {
    if (error == EPIPE) {
      ::signal(SIGPIPE, SIG_DFL);
      ::raise(SIGPIPE);
      ::_exit(128 + SIGPIPE);
    }
    Message("cannot write " + m_name + ": " + std::strerror(error));
    throw Exit{kExitInput};
  }

  int m_fd;
  std::string m_name;
  bool m_owned;
};

// A block of rows on its way through the workers.
struct Block {
  CsvRows rows;
  std::string output;
  RowFailure failure;
  std::string readError;  // an input error met after the block's rows
  bool done = false;
};

// Worker threads, each with its own BlockScorer. Blocks are handed out in
// the order they are submitted; the caller waits for them in that order.
class WorkerPool {
 public:
  explicit WorkerPool(std::vector<std::unique_ptr<BlockScorer>>& scorers) {
    for (auto& scorer : scorers) {
      m_threads.emplace_back([this, s = scorer.get()] { Work(*s); });
    }
  }
  ~WorkerPool() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
  }

  void Submit(Block* block) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      block->done = false;
      m_queue.push_back(block);
    }
    m_wake.notify_one();
  }

  void Wait(Block* block) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_finished.wait(lock, [block] { return block->done; });
    if (m_error) std::rethrow_exception(m_error);
  }

 private:
  void Work(BlockScorer& scorer) {
    for (;;) {
      Block* block = nullptr;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping) return;
        block = m_queue.front();
        m_queue.pop_front();
      }
      try {
        scorer.ScoreBlock(block->rows, block->output, block->failure);
      } catch (...) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_error) m_error = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        block->done = true;
      }
      m_finished.notify_all();
    }
  }

  std::vector<std::thread> m_threads;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_finished;
  std::deque<Block*> m_queue;
  bool m_stopping = false;
  std::exception_ptr m_error;
};

// The progress line on standard error, for a terminal only.
class Progress {
 public:
  explicit Progress(bool enabled) : m_enabled(enabled), m_start(Clock::now()) {}
  void Update(std::uint64_t rows) {
    if (!m_enabled) return;
    const Clock::time_point now = Clock::now();
    if (now - m_start < std::chrono::seconds(1) ||
        now - m_last < std::chrono::milliseconds(250)) {
      return;
    }
    m_last = now;
    m_shown = true;
    const std::string line = "\r" + std::string(kProgram) + ": " + std::to_string(rows) +
                             " rows scored";
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
  }
  void Finish() {
    if (!m_shown) return;
    m_shown = false;
    static const char kClear[] = "\r\033[K";
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, kClear, sizeof kClear - 1);
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool m_enabled;
  bool m_shown = false;
  Clock::time_point m_start;
  Clock::time_point m_last;
};

// Reads up to one block of rows. Returns false when the input had no row
// left; an input error ends the block and is kept in it.
bool ReadBlock(CsvReader& reader, Block& block) {
  block.rows.Clear();
  block.output.clear();
  block.failure = RowFailure();
  block.readError.clear();
  try {
    while (block.rows.GetRowCount() < kBlockRows && block.rows.GetDataBytes() < kBlockBytes) {
      if (!reader.ReadRow(block.rows)) break;
    }
  } catch (const CsvError& e) {
    block.readError = e.what();
  }
  return block.rows.GetRowCount() > 0 || !block.readError.empty();
}

std::vector<std::unique_ptr<ScoreModel>> TranslateModels(const PluginLibrary& plugin,
                                                         const Options& options, int copies) {
  std::vector<std::unique_ptr<ScoreModel>> models;
  try {
    std::unique_ptr<XmlDocument> document = XmlDocument::ParseFile(options.modelPath);
    std::unique_ptr<KVZantor_931::ScoreTranslator> translator = plugin.NewTranslator();
    for (int i = 0; i < copies; ++i) {
      std::unique_ptr<ScoreModel> model(
          translator->ParseFromTree(document->GetDocument(), std::string("UTF-8")));
      if (!model) {
        Message(options.modelPath + ": the document holds no rule-set model that can be scored");
        throw Exit{kExitModelRejected};
      }
      models.push_back(std::move(model));
    }
  } catch (const ZTException& e) {
    const std::string line = DescribeZtException(e) + "\n";
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    // A file that cannot be read or memory that ran out says nothing
    // about the model.
    const long code = e.GetErrorCode();
    throw Exit{code == KVZantor_931::kErrCannotRead || code == KVZantor_931::kErrOutOfMemory
                   ? kExitInput
                   : kExitModelRejected};
  } catch (const PluginError& e) {
    Message(e.what());
    throw Exit{kExitInput};
  }
  return models;
}

int OpenInput(const Options& options, std::string& name) {
  if (options.inputPath == "-") {
    name = "<stdin>";
    return STDIN_FILENO;
  }
  name = options.inputPath;
  const int fd = ::open(options.inputPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Message("cannot open " + options.inputPath + ": " + std::strerror(errno));
    throw Exit{kExitInput};
  }
  return fd;
}

std::unique_ptr<OutputSink> OpenOutput(const Options& options) {
  if (options.outputPath == "-") {
    return std::make_unique<OutputSink>(STDOUT_FILENO, "standard output", false);
  }
  const int fd =
      ::open(options.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    Message("cannot open " + options.outputPath + ": " + std::strerror(errno));
    throw Exit{kExitInput};
  }
  return std::make_unique<OutputSink>(fd, options.outputPath, true);
}

int Score(const Options& options) {
  if (options.trace) {
    ScoringLog::GetInstance()->SetSink([](const std::string& line) {
      const std::string text = line + "\n";
      [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    });
    ScoringLog::GetInstance()->SetLevel(1);
  } else {
    ScoringLog::GetInstance()->SetLevel(0);
  }

  XercesRuntime xerces;  // one initialisation for the whole run
  std::unique_ptr<PluginLibrary> plugin;
  const std::string pluginPath =
      options.pluginPath.empty() ? PluginLibrary::DefaultPath() : options.pluginPath;
  try {
    plugin = std::make_unique<PluginLibrary>(pluginPath);
  } catch (const PluginError& e) {
    Message(e.what());
    return kExitInput;
  }

  const int copies = options.display ? 1 : options.threads;
  std::vector<std::unique_ptr<ScoreModel>> models = TranslateModels(*plugin, options, copies);

  if (options.display) {
    std::ostringstream text;
    models.front()->Display(text);
    std::unique_ptr<OutputSink> sink = OpenOutput(options);
    sink->Write(text.str());
    sink->Close();
    return kExitOk;
  }

  std::string inputName;
  const int inputFd = OpenInput(options, inputName);
  struct FdCloser {
    int fd;
    ~FdCloser() {
      if (fd != STDIN_FILENO) ::close(fd);
    }
  } closeInput{inputFd};

  CsvReader reader(inputFd, inputName);
  std::vector<std::string> header;
  try {
    CsvRows headerRows;
    if (!reader.ReadRow(headerRows)) {
      Message(inputName + ": no header row");
      return kExitInput;
    }
    header = headerRows.GetRowCells(0);
  } catch (const CsvError& e) {
    Message(e.what());
    return kExitInput;
  }

  InputLayout layout;
  try {
    layout = InputLayout::Build(models.front()->GetDictionary(), header);
  } catch (const LayoutError& e) {
    Message(inputName + ": " + e.what());
    return kExitInput;
  }

  const OutputFormat format =
      options.format == "jsonl" ? OutputFormat::kJsonLines : OutputFormat::kCsv;
  std::vector<std::unique_ptr<BlockScorer>> scorers;
  for (std::unique_ptr<ScoreModel>& model : models) {
    scorers.push_back(std::make_unique<BlockScorer>(std::move(model), layout, format,
                                                    options.invalidAsMissing, inputName));
  }
  models.clear();

  std::unique_ptr<OutputSink> sink = OpenOutput(options);
  if (format == OutputFormat::kCsv) {
    std::string line;
    for (const std::string& cell : header) {
      AppendCsvCell(line, cell);
      line.push_back(',');
    }
    line += "prediction,confidence,rule_ids\n";
    sink->Write(line);
  }

  const bool parallel = scorers.size() > 1;
  const std::size_t inFlight = parallel ? 2 * scorers.size() : 1;
  std::vector<std::unique_ptr<Block>> blocks;
  std::vector<Block*> idle;
  for (std::size_t i = 0; i < inFlight; ++i) {
    blocks.push_back(std::make_unique<Block>());
    idle.push_back(blocks.back().get());
  }

  Progress progress(!options.quiet && ::isatty(STDERR_FILENO) == 1);
  int status = kExitOk;
  std::uint64_t rowsWritten = 0;
  {
    std::unique_ptr<WorkerPool> pool;
    if (parallel) pool = std::make_unique<WorkerPool>(scorers);
    std::deque<Block*> pending;
    bool inputDone = false;
    for (;;) {
      while (!inputDone && !idle.empty()) {
        Block* block = idle.back();
        if (!ReadBlock(reader, *block)) {
          inputDone = true;
          break;
        }
        idle.pop_back();
        if (!block->readError.empty()) inputDone = true;
        if (pool) {
          pool->Submit(block);
        } else {
          scorers.front()->ScoreBlock(block->rows, block->output, block->failure);
          block->done = true;
        }
        pending.push_back(block);
      }
      if (pending.empty()) break;

      Block* block = pending.front();
      pending.pop_front();
      if (pool) pool->Wait(block);
      sink->Write(block->output);
      rowsWritten += block->failure.failed ? block->failure.row : block->rows.GetRowCount();
      progress.Update(rowsWritten);
      if (block->failure.failed) {
        progress.Finish();
        Message(block->failure.message);
        status = block->failure.exitStatus;
        break;
      }
      if (!block->readError.empty()) {
        progress.Finish();
        Message(block->readError);
        status = kExitInput;
        break;
      }
      idle.push_back(block);
    }
  }
  progress.Finish();
  sink->Close();
  return status;
}

int Run(int argc, char** argv) {
  // Writes to a closed pipe report EPIPE, which the output handles.
  ::signal(SIGPIPE, SIG_IGN);

  Options options;
  CLI::App app{"Scores the cases of a CSV file with a PMML rule-set model.", kProgram};
  app.add_option("MODEL", options.modelPath, "PMML file holding the rule-set model")
      ->required();
  app.add_option("INPUT", options.inputPath,
                 "CSV file with a header row; absent or - reads standard input");
  app.add_option("-o,--output", options.outputPath, "write to FILE instead of standard output")
      ->type_name("FILE");
  app.add_option("--format", options.format, "output format: csv (default) or jsonl")
      ->check(CLI::IsMember({"csv", "jsonl"}));
  app.add_flag("--display", options.display,
               "write the model's diagnostic display and exit without scoring");
  app.add_flag("--trace", options.trace, "write the host log's trace lines to standard error");
  app.add_option("--threads", options.threads,
                 "score with N translated copies of the model in parallel (1 to 128)")
      ->type_name("N")
      ->check(CLI::Range(1, 128));
  app.add_flag("--invalid-as-missing", options.invalidAsMissing,
               "score a numeric cell that is not a number as missing instead of stopping");
  CLI::Option* pluginOption = app.add_option("--plugin", options.pluginPath,
                 "the plug-in library to load (default: librulesetmodel.so beside the program)")
      ->type_name("PATH");
  app.add_flag("-q,--quiet", options.quiet, "no progress line on standard error");

  // The argument parser reads "--plugin=" as "--plugin" and takes the
  // next argument as the path.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strcmp(argv[i], "--plugin=") == 0) {
      Message("--plugin: the path is empty");
      return kExitUsage;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? kExitOk : kExitUsage;
  }
  // An empty path would mean the default library, which was not asked for.
  if (pluginOption->count() > 0 && options.pluginPath.empty()) {
    Message("--plugin: the path is empty");
    return kExitUsage;
  }

  try {
    return Score(options);
  } catch (const Exit& e) {
    return e.status;
  } catch (const std::bad_alloc&) {
    Message("out of memory");
    return kExitInput;
  } catch (const std::exception& e) {
    Message(e.what());
    return kExitModelRejected;
  }
}

}  // namespace
}  // namespace ruleset_cli

int main(int argc, char** argv) { return ruleset_cli::Run(argc, argv); }
