// An empty C++ program: the cost of starting any process that links the
// C++ runtime (scripts/bench startup).
#include <cstdio>

int main() { return std::fflush(stdout); }
