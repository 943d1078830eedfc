// PluginLibrary: the rule-set plug-in loaded with dlopen, the way a
// scoring engine loads a model plug-in: the library is opened at run time
// and its undecorated entry GiveMyTranslator is looked up and called for
// translators. The library stays loaded for the life of the object; every
// translator, model and result made through it must be deleted before.
#ifndef TOOLS_PLUGIN_LOADER_H_
#define TOOLS_PLUGIN_LOADER_H_

#include <memory>
#include <stdexcept>
#include <string>

#include "model/batch_entry.h"
#include "translation/give_my_translator.h"

namespace ruleset_cli {

class PluginError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PluginLibrary {
 public:
  // Opens the library at `path` and resolves GiveMyTranslator; throws
  // PluginError with the loader's message.
  explicit PluginLibrary(const std::string& path);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // A new translator; the caller owns it.
  std::unique_ptr<KVZantor_931::ScoreTranslator> NewTranslator() const;

  // The plug-in's batch entry (GiveMyBatchEntry); throws PluginError when
  // the library has none.
  const RuleSetBatchEntry& BatchEntry() const;

  // librulesetmodel.so in the directory of the running program.
  static std::string DefaultPath();

 private:
  void* m_handle = nullptr;
  GiveMyTranslatorFunction m_giveMyTranslator = nullptr;
  const RuleSetBatchEntry* m_batchEntry = nullptr;
};

}  // namespace ruleset_cli

#endif  // TOOLS_PLUGIN_LOADER_H_
