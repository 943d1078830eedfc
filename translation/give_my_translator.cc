// The plug-in's exported entry point and its interface record.
#include "translation/give_my_translator.h"

#include "translation/rule_set_translator.h"

extern "C" RULESET_API KVZantor_931::ScoreTranslator* GiveMyTranslator() {
  return new KVZantor_931::RuleSetTranslator();
}

extern "C" RULESET_API const RulesetPluginInterfaceRecord RulesetPluginInterface = {
    RULESET_PLUGIN_MAGIC, kRulesetPluginInterfaceVersion, 8 * sizeof(void*), &GiveMyTranslator};
