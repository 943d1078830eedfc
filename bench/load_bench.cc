// Loading a document, step by step, against a bare DOM parse of the same
// file. One step per process, so that the peak memory of each (measured
// outside, by /usr/bin/time in scripts/bench) is its own:
//
//   load_bench parse FILE   Xerces-C's DOM parser on the file, nothing else
//                           (namespaces on, no validation): the floor
//   load_bench load FILE    what ruleset-score does before its first row:
//                           the host's parse (the shape scan, the parse,
//                           the checks, the line table), the translation,
//                           the release of the document, the engine build;
//                           the shape scan is also timed alone on the text
//                           first
//
// Prints one line of `name=seconds` figures, and the resident set and its
// peak (MiB) after each step.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "host/translation_framework.h"
#include "host/xml_document.h"
#include "host/xml_shape_scan.h"
#include "model/rule_set_model.h"
#include "translation/give_my_translator.h"

namespace {

using namespace KVZantor_931;
using Clock = std::chrono::steady_clock;

// The resident set now and at its peak, in MiB (Linux; 0 elsewhere).
std::string Memory() {
  std::ifstream status("/proc/self/status");
  std::string line;
  std::string rss = "0";
  std::string peak = "0";
  while (std::getline(status, line)) {
    const auto number = [&line]() {
      return std::to_string(std::strtoll(line.c_str() + line.find(':') + 1, nullptr, 10) / 1024);
    };
    if (line.rfind("VmRSS:", 0) == 0) rss = number();
    if (line.rfind("VmHWM:", 0) == 0) peak = number();
  }
  return rss + "/" + peak;
}

double Since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

int Parse(const char* path) {
  xercesc::XMLPlatformUtils::Initialize();
  {
    const Clock::time_point t0 = Clock::now();
    xercesc::XercesDOMParser parser;
    parser.setDoNamespaces(true);
    parser.setValidationScheme(xercesc::XercesDOMParser::Val_Never);
    parser.parse(path);
    if (parser.getErrorCount() != 0 || parser.getDocument() == nullptr) {
      std::fprintf(stderr, "load_bench: %s did not parse\n", path);
      return 1;
    }
    std::printf("parse=%.3f mib_rss/peak=%s\n", Since(t0), Memory().c_str());
  }
  xercesc::XMLPlatformUtils::Terminate();
  return 0;
}

int Load(const char* path) {
  try {
    Clock::time_point t0 = Clock::now();
    {
      std::ifstream in(path, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      t0 = Clock::now();
      ScanXmlShape(text, XmlLimits());
    }
    const double scan = Since(t0);
    t0 = Clock::now();
    std::unique_ptr<XmlDocument> document = XmlDocument::ParseFile(path);
    const double hostParse = Since(t0);
    const std::string parsed = Memory();
    std::unique_ptr<ScoreTranslator> translator(GiveMyTranslator());
    t0 = Clock::now();
    std::unique_ptr<ScoreModel> model(
        translator->ParseFromTree(document->GetDocument(), std::string("UTF-8")));
    const double translate = Since(t0);
    const std::string translated = Memory();
    auto* ruleSetModel = dynamic_cast<RuleSetModel*>(model.get());
    if (ruleSetModel == nullptr) {
      std::fprintf(stderr, "load_bench: %s holds no rule-set model\n", path);
      return 1;
    }
    // ruleset-score lets the document go before it builds the engine.
    t0 = Clock::now();
    document.reset();
    const double release = Since(t0);
    t0 = Clock::now();
    ruleSetModel->PrepareScoring();
    const double prepare = Since(t0);
    std::printf(
        "scan=%.3f host_parse=%.3f translate=%.3f release=%.3f prepare=%.3f total=%.3f "
        "mib_rss/peak: parsed=%s translated=%s prepared=%s\n",
        scan, hostParse, translate, release, prepare, hostParse + translate + release + prepare,
        parsed.c_str(),
        translated.c_str(), Memory().c_str());
  } catch (const ZTException& e) {
    std::fprintf(stderr, "load_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: load_bench parse|load FILE\n");
    return 2;
  }
  const std::string step = argv[1];
  if (step == "parse") return Parse(argv[2]);
  if (step == "load") return Load(argv[2]);
  std::fprintf(stderr, "usage: load_bench parse|load FILE\n");
  return 2;
}
