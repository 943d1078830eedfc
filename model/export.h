// Symbol export for the rule-set plug-in. The library is built with hidden
// visibility; only GiveMyTranslator and the classes marked RULESET_API are
// visible to the host. The same macro works for MSVC builds.
#ifndef RULESET_EXPORT_H_
#define RULESET_EXPORT_H_

#if defined(_WIN32)
#  if defined(RULESET_BUILDING)
#    define RULESET_API __declspec(dllexport)
#  else
#    define RULESET_API __declspec(dllimport)
#  endif
#else
#  define RULESET_API __attribute__((visibility("default")))
#endif

// RULESET_HIDDEN keeps a class out of the library's symbols where it would
// otherwise take them from the exported class it is nested in.
#if defined(_WIN32)
#  define RULESET_HIDDEN
#else
#  define RULESET_HIDDEN __attribute__((visibility("hidden")))
#endif

#endif  // RULESET_EXPORT_H_
