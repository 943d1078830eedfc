// PluginLibrary: the rule-set plug-in loaded at run time, the way a
// scoring engine loads a model plug-in: the library is opened at run time
// and its undecorated entry GiveMyTranslator is looked up and called for
// translators. The library stays loaded for the life of the object; every
// translator, model and result made through it must be deleted before.
#ifndef CLI_PLUGIN_PLUGIN_LOADER_H_
#define CLI_PLUGIN_PLUGIN_LOADER_H_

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
  // Opens the library at `path`, checks its interface record and
  // resolves GiveMyTranslator; throws PluginError with the reason (a
  // damaged file, the loader's message, a foreign library, another
  // interface version) before anything of the library is called.
  explicit PluginLibrary(const std::string& path);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // A new translator; the caller owns it.
  std::unique_ptr<KVZantor_931::ScoreTranslator> NewTranslator() const;

  // The plug-in's batch entry (GiveMyBatchEntry); throws PluginError when
  // the library has none.
  const RuleSetBatchEntry& BatchEntry() const;

  // The plug-in's file (librulesetmodel.so, or .dll on Windows) in the
  // directory of the running program.
  static std::string DefaultPath();

 private:
  // Checks the interface record and finds the entry; the reason when the
  // library is not the plug-in, else empty.
  std::string Resolve();

  void* m_handle = nullptr;
  GiveMyTranslatorFunction m_giveMyTranslator = nullptr;
  const RuleSetBatchEntry* m_batchEntry = nullptr;
};

}  // namespace ruleset_cli

#endif  // CLI_PLUGIN_PLUGIN_LOADER_H_
