// The floor of ruleset-score's start-up: a program that does nothing but
// is linked against the libraries ruleset-score and its plug-in load, so
// the loader maps and relocates the same set (scripts/bench startup).
int main() { return 0; }
