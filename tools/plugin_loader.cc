#include "plugin_loader.h"

#include <string>

#include "platform.h"

namespace ruleset_cli {

PluginLibrary::PluginLibrary(const std::string& path) {
  m_handle = LoadLibraryFile(path);
  if (m_handle == nullptr) {
    throw PluginError("cannot load the plug-in " + path + ": " + LastLoaderError());
  }
  void* symbol = FindLibrarySymbol(m_handle, "GiveMyTranslator");
  if (symbol == nullptr) {
    const std::string why = LastLoaderError();
    CloseLibrary(m_handle);
    m_handle = nullptr;
    throw PluginError("the library " + path + " has no GiveMyTranslator entry: " + why);
  }
  m_giveMyTranslator = reinterpret_cast<GiveMyTranslatorFunction>(symbol);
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
