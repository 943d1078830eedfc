// ruleset-score: scores CSV data with a PMML rule-set model (being written).
#include <cstdio>

int main() {
  std::fprintf(stderr, "ruleset-score: not built yet\n");
  return 2;
}
