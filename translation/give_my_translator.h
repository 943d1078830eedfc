// The plug-in's entry point. A host loads the library, looks up the
// undecorated symbol GiveMyTranslator and calls it for a new translator,
// which the host owns and deletes through its virtual destructor. Each
// call makes an independent translator, so calls may run on any thread.
//
// Beside it the library exports the data record RulesetPluginInterface,
// which a host reads before it calls anything: a library without it is not
// this plug-in, one with another version was built against another layout
// of the host's classes, and its entry field names the GiveMyTranslator
// the host must find under that name.
#ifndef RULESET_GIVE_MY_TRANSLATOR_H_
#define RULESET_GIVE_MY_TRANSLATOR_H_

#include <cstdint>

#include "host/translator.h"
#include "model/export.h"

extern "C" RULESET_API KVZantor_931::ScoreTranslator* GiveMyTranslator();

// The signature a host resolves with dlsym/GetProcAddress.
using GiveMyTranslatorFunction = KVZantor_931::ScoreTranslator* (*)();

// Raised whenever the classes the host and the plug-in share change layout.
constexpr std::uint32_t kRulesetPluginInterfaceVersion = 1;

// C layout, so that a host can read it whatever compiled the plug-in.
struct RulesetPluginInterfaceRecord {
  char magic[16];                  // RULESET_PLUGIN_MAGIC, NUL-padded
  std::uint32_t version;           // kRulesetPluginInterfaceVersion
  std::uint32_t pointerBits;       // 8 * sizeof(void*)
  GiveMyTranslatorFunction entry;  // GiveMyTranslator itself
};

#define RULESET_PLUGIN_MAGIC "rulesetmodel"

extern "C" RULESET_API const RulesetPluginInterfaceRecord RulesetPluginInterface;

#endif  // RULESET_GIVE_MY_TRANSLATOR_H_
