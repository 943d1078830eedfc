// The plug-in's entry point. A host loads the library, looks up the
// undecorated symbol GiveMyTranslator and calls it for a new translator,
// which the host owns and deletes through its virtual destructor. Each
// call makes an independent translator, so calls may run on any thread.
#ifndef RULESET_GIVE_MY_TRANSLATOR_H_
#define RULESET_GIVE_MY_TRANSLATOR_H_

#include "host/translator.h"
#include "model/export.h"

extern "C" RULESET_API KVZantor_931::ScoreTranslator* GiveMyTranslator();

// The signature a host resolves with dlsym/GetProcAddress.
using GiveMyTranslatorFunction = KVZantor_931::ScoreTranslator* (*)();

#endif  // RULESET_GIVE_MY_TRANSLATOR_H_
