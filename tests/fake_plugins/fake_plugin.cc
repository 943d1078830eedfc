// Libraries that a careless user might give as the plug-in, each built from
// this file with one FAKE_* macro: their GiveMyTranslator must never be
// called (each one would crash if it were).
#include <cstdint>

namespace {

struct Translator;
using Entry = Translator* (*)();

// The interface record's layout, as a foreign library would copy it.
struct Record {
  char magic[16];
  std::uint32_t version;
  std::uint32_t pointerBits;
  Entry entry;
};

[[maybe_unused]] Translator* Crash() { return reinterpret_cast<Translator*>(std::uintptr_t{16}); }

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

#if defined(FAKE_DATA_ENTRY)
// GiveMyTranslator is a data object, and there is no record.
EXPORT const unsigned char GiveMyTranslator[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
#elif defined(FAKE_WRONG_VERSION)
EXPORT Translator* GiveMyTranslator() { return Crash(); }
EXPORT const Record RulesetPluginInterface = {"rulesetmodel", 99, 8 * sizeof(void*),
                                              &GiveMyTranslator};
#elif defined(FAKE_ENTRY_MISMATCH)
// The record is right, but GiveMyTranslator is not the entry it names.
EXPORT const unsigned char GiveMyTranslator[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
EXPORT const Record RulesetPluginInterface = {"rulesetmodel", 1, 8 * sizeof(void*), &Crash};
#elif defined(FAKE_FOREIGN_RECORD)
EXPORT Translator* GiveMyTranslator() { return Crash(); }
EXPORT const Record RulesetPluginInterface = {"othermodel", 1, 8 * sizeof(void*),
                                              &GiveMyTranslator};
#endif
