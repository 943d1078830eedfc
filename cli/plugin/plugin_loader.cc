/*
 * Brings a plug-in library up in a fixed order: the file is checked, then loaded, then its symbols
 * are resolved, and a failure at one of these steps becomes a PluginError that names the path.
 * Resolve returns a refusal as text, so that the constructor can close the handle before it
 * throws. After construction the handle and the translator entry are set, and NewTranslator and
 * BatchEntry use the stored pointers without another lookup.
 */
#include "cli/plugin/plugin_loader.h"

#include <cstring>
#include <string>

#include "cli/plugin/library_image.h"
#include "cli/port/port.h"

namespace ruleset_cli {

using ruleset_port::CloseLibrary;
using ruleset_port::FindLibrarySymbol;
using ruleset_port::LastLoaderError;
using ruleset_port::LoadLibraryFile;
using ruleset_port::ProgramDirectory;
using ruleset_port::kPathSeparator;

PluginLibrary::PluginLibrary(const std::string& path) {
  if (path.empty()) throw PluginError("the plug-in path is empty");
  const std::string damaged = CheckLibraryImage(path);
  if (!damaged.empty()) throw PluginError("cannot load the plug-in " + path + ": " + damaged);
  m_handle = LoadLibraryFile(path);
  if (m_handle == nullptr) {
    throw PluginError("cannot load the plug-in " + path + ": " + LastLoaderError());
  }
  const std::string refused = Resolve();
  if (!refused.empty()) {
    // The destructor does not run for an object whose constructor throws, so the handle is closed
    // here.
    CloseLibrary(m_handle);
    m_handle = nullptr;
    throw PluginError("the library " + path + " is not a rule-set plug-in: " + refused);
  }
}

std::string PluginLibrary::Resolve() {
  // The interface record first: nothing of a foreign library is called.
  const auto* record = static_cast<const RulesetPluginInterfaceRecord*>(
      FindLibrarySymbol(m_handle, "RulesetPluginInterface"));
  if (record == nullptr) return "it has no RulesetPluginInterface record";
  // The array has the size of the record's field, so memcmp covers the whole field and does not
  // stop at a zero byte.
  static const char kMagic[sizeof record->magic] = RULESET_PLUGIN_MAGIC;
  if (std::memcmp(record->magic, kMagic, sizeof kMagic) != 0) {
    return "its RulesetPluginInterface record is not the plug-in's";
  }
  // With 8-byte pointers, pointerBits must be 64. Version and width are both checked before the
  // entry is read from the record.
  if (record->version != kRulesetPluginInterfaceVersion ||
      record->pointerBits != 8 * sizeof(void*)) {
    return "it implements interface version " + std::to_string(record->version) + " (" +
           std::to_string(record->pointerBits) + "-bit), this program version " +
           std::to_string(kRulesetPluginInterfaceVersion) + " (" +
           std::to_string(8 * sizeof(void*)) + "-bit)";
  }
  void* symbol = FindLibrarySymbol(m_handle, "GiveMyTranslator");
  if (symbol == nullptr) return "it has no GiveMyTranslator entry: " + LastLoaderError();
  // The entry the record names is the function the library is known by;
  // a GiveMyTranslator that is anything else is not called.
  if (reinterpret_cast<void*>(record->entry) != symbol) {
    return "its GiveMyTranslator is not the entry its interface record names";
  }
  m_giveMyTranslator = record->entry;
  // The batch entry is optional here; BatchEntry reports its absence.
  if (void* batch = FindLibrarySymbol(m_handle, "GiveMyBatchEntry")) {
    // The symbol is a function that returns the entry's address. It is called once, and a null
    // result counts as no entry.
    m_batchEntry = reinterpret_cast<GiveMyBatchEntryFunction>(batch)();
  }
  return std::string();
}

const RuleSetBatchEntry& PluginLibrary::BatchEntry() const {
  if (m_batchEntry == nullptr) throw PluginError("the plug-in has no GiveMyBatchEntry entry");
  return *m_batchEntry;
}

PluginLibrary::~PluginLibrary() {
  if (m_handle != nullptr) CloseLibrary(m_handle);
}

std::unique_ptr<KVZantor_931::ScoreTranslator> PluginLibrary::NewTranslator() const {
  std::unique_ptr<KVZantor_931::ScoreTranslator> translator(m_giveMyTranslator());
  if (!translator) throw PluginError("the plug-in gave no translator");
  return translator;
}

std::string PluginLibrary::DefaultPath() {
  return ProgramDirectory() + kPathSeparator + RULESET_PLUGIN_FILE_NAME;
}

}  // namespace ruleset_cli
