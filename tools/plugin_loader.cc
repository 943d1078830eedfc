#include "plugin_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace ruleset_cli {

PluginLibrary::PluginLibrary(const std::string& path) {
  // dlopen searches the library path for a bare name; a name without a
  // slash is meant as a file here.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NODELETE: type information of the plug-in's exceptions and
  // objects stays valid even if something outlives this object.
  m_handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (m_handle == nullptr) {
    const char* why = ::dlerror();
    throw PluginError("cannot load the plug-in " + path + ": " + (why ? why : "unknown error"));
  }
  ::dlerror();
  void* symbol = ::dlsym(m_handle, "GiveMyTranslator");
  if (symbol == nullptr) {
    const char* why = ::dlerror();
    ::dlclose(m_handle);
    m_handle = nullptr;
    throw PluginError("the library " + path + " has no GiveMyTranslator entry" +
                      (why ? std::string(": ") + why : std::string()));
  }
  m_giveMyTranslator = reinterpret_cast<GiveMyTranslatorFunction>(symbol);
  // The batch entry is optional here; BatchEntry reports its absence.
  ::dlerror();
  symbol = ::dlsym(m_handle, "GiveMyBatchEntry");
  if (symbol != nullptr) {
    m_batchEntry = reinterpret_cast<GiveMyBatchEntryFunction>(symbol)();
  }
}

const RuleSetBatchEntry& PluginLibrary::BatchEntry() const {
  if (m_batchEntry == nullptr) throw PluginError("the plug-in has no GiveMyBatchEntry entry");
  return *m_batchEntry;
}

PluginLibrary::~PluginLibrary() {
  if (m_handle != nullptr) ::dlclose(m_handle);
}

std::unique_ptr<KVZantor_931::ScoreTranslator> PluginLibrary::NewTranslator() const {
  std::unique_ptr<KVZantor_931::ScoreTranslator> translator(m_giveMyTranslator());
  if (!translator) throw PluginError("the plug-in gave no translator");
  return translator;
}

std::string PluginLibrary::DefaultPath() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = ".";
  if (n > 0) {
    const std::string exe(self, static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    if (slash != std::string::npos) dir = exe.substr(0, slash == 0 ? 1 : slash);
  }
  return dir + "/librulesetmodel.so";
}

}  // namespace ruleset_cli
