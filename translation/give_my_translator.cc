// The plug-in's exported entry point.
#include "translation/give_my_translator.h"

#include "translation/rule_set_translator.h"

extern "C" RULESET_API KVZantor_931::ScoreTranslator* GiveMyTranslator() {
  return new KVZantor_931::RuleSetTranslator();
}
