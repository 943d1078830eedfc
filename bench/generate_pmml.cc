// generate_pmml: writes a generated rule-set model, or input cases for it.
//
//   generate_pmml [SHAPE OPTIONS] [-o FILE]             the PMML document
//   generate_pmml --csv ROWS [SHAPE OPTIONS] [-o FILE]  a CSV of ROWS cases
//
// Shape options (defaults in brackets): --rules N [100],
// --method firstHit|weightedSum|weightedMax [firstHit],
// --predictors numeric|string [numeric], --fields N [10],
// --min-members N [2], --max-members N [8], --fire F [0.05],
// --categories N [4], --string-values N [8], --seed N [1],
// --value-treatments 0|1 [0], --derived-fields 0|1 [0],
// --distinct-thresholds 0|1 [0] (pmml_generator.h);
// for --csv also --case-seed N [7]. The CSV's columns are the model's
// fields, so give the same shape options as for the model.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "bench/pmml_generator.h"

namespace {

int Usage(const char* message) {
  std::cerr << "generate_pmml: " << message << "\n"
            << "usage: generate_pmml [--csv ROWS [--case-seed N]] [--rules N] [--method M]\n"
            << "         [--predictors numeric|string] [--fields N] [--min-members N]\n"
            << "         [--max-members N] [--fire F] [--categories N] [--string-values N]\n"
            << "         [--seed N] [--value-treatments 0|1] [--distinct-thresholds 0|1]\n"
            << "         [--derived-fields 0|1] [-o FILE]\n";
  return 2;
}

bool ToLong(const std::string& text, long long& out) {
  char* end = nullptr;
  out = std::strtoll(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  rsbench::ModelShape shape;
  long long csvRows = -1;
  long long caseSeed = 7;
  std::string output;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return Usage(("missing value after " + arg).c_str());
    std::string value = argv[++i];
    long long number = 0;
    bool isNumber = ToLong(value, number);
    if (arg == "-o" || arg == "--output") {
      output = value;
    } else if (arg == "--method") {
      if (!rsbench::ParseMethod(value, shape.method)) return Usage("unknown method");
    } else if (arg == "--predictors") {
      if (!rsbench::ParseKind(value, shape.predictors)) return Usage("unknown predictor kind");
    } else if (arg == "--fire") {
      char* end = nullptr;
      shape.fireFraction = std::strtod(value.c_str(), &end);
      if (*end != '\0') return Usage("--fire takes a number");
    } else if (!isNumber) {
      return Usage(("not a number after " + arg).c_str());
    } else if (arg == "--csv") {
      csvRows = number;
    } else if (arg == "--case-seed") {
      caseSeed = number;
    } else if (arg == "--rules") {
      shape.rules = static_cast<int>(number);
    } else if (arg == "--fields") {
      shape.fields = static_cast<int>(number);
    } else if (arg == "--min-members") {
      shape.minMembers = static_cast<int>(number);
    } else if (arg == "--max-members") {
      shape.maxMembers = static_cast<int>(number);
    } else if (arg == "--categories") {
      shape.categories = static_cast<int>(number);
    } else if (arg == "--string-values") {
      shape.stringValues = static_cast<int>(number);
    } else if (arg == "--seed") {
      shape.seed = static_cast<std::uint64_t>(number);
    } else if (arg == "--value-treatments") {
      shape.valueTreatments = number != 0;
    } else if (arg == "--derived-fields") {
      shape.derivedFields = number != 0;
    } else if (arg == "--distinct-thresholds") {
      shape.distinctThresholds = number != 0;
    } else {
      return Usage(("unknown option " + arg).c_str());
    }
  }

  rsbench::GeneratedModel model;
  try {
    model = rsbench::GenerateModel(shape);
  } catch (const std::invalid_argument& e) {
    return Usage(e.what());
  }

  std::ofstream file;
  if (!output.empty()) {
    file.open(output, std::ios::binary);
    if (!file) {
      std::cerr << "generate_pmml: cannot write " << output << "\n";
      return 1;
    }
  }
  std::ostream& out = output.empty() ? std::cout : file;
  if (csvRows >= 0) {
    rsbench::WriteCsv(model, csvRows, static_cast<std::uint64_t>(caseSeed), out);
  } else {
    rsbench::WritePmml(model, out);
  }
  out.flush();
  if (!out) {
    std::cerr << "generate_pmml: write failed\n";
    return 1;
  }
  return 0;
}
