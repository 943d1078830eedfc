#include "plugin_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "library_image.h"

namespace ruleset_cli {

namespace {

// The loader's latest message, copied: the text dlerror() returns belongs
// to the loader and may be freed by the next dlclose.
std::string LoaderMessage() {
  const char* why = ::dlerror();
  return why != nullptr ? std::string(why) : std::string("unknown error");
}

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path) {
  if (path.empty()) throw PluginError("the plug-in path is empty");
  const std::string damaged = CheckLibraryImage(path);
  if (!damaged.empty()) throw PluginError("cannot load the plug-in " + path + ": " + damaged);
  // dlopen searches the library path for a bare name; a name without a
  // slash is meant as a file here.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NODELETE: type information of the plug-in's exceptions and
  // objects stays valid even if something outlives this object.
  m_handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (m_handle == nullptr) {
    throw PluginError("cannot load the plug-in " + path + ": " + LoaderMessage());
  }
  const std::string refused = Resolve();
  if (!refused.empty()) {
    ::dlclose(m_handle);
    m_handle = nullptr;
    throw PluginError("the library " + path + " is not a rule-set plug-in: " + refused);
  }
}

std::string PluginLibrary::Resolve() {
  // The interface record first: nothing of a foreign library is called.
  ::dlerror();
  const auto* record = static_cast<const RulesetPluginInterfaceRecord*>(
      ::dlsym(m_handle, "RulesetPluginInterface"));
  if (record == nullptr) return "it has no RulesetPluginInterface record";
  static const char kMagic[sizeof record->magic] = RULESET_PLUGIN_MAGIC;
  if (std::memcmp(record->magic, kMagic, sizeof kMagic) != 0) {
    return "its RulesetPluginInterface record is not the plug-in's";
  }
  if (record->version != kRulesetPluginInterfaceVersion ||
      record->pointerBits != 8 * sizeof(void*)) {
    return "it implements interface version " + std::to_string(record->version) + " (" +
           std::to_string(record->pointerBits) + "-bit), this program version " +
           std::to_string(kRulesetPluginInterfaceVersion) + " (" +
           std::to_string(8 * sizeof(void*)) + "-bit)";
  }
  ::dlerror();
  void* symbol = ::dlsym(m_handle, "GiveMyTranslator");
  if (symbol == nullptr) return "it has no GiveMyTranslator entry: " + LoaderMessage();
  // The entry the record names is the function the library is known by;
  // a GiveMyTranslator that is anything else is not called.
  if (reinterpret_cast<void*>(record->entry) != symbol) {
    return "its GiveMyTranslator is not the entry its interface record names";
  }
  m_giveMyTranslator = record->entry;
  return std::string();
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
