// Symbol export for the host framework library. Everything in libkvhost is
// hidden unless marked KVHOST_API; the same macro works for MSVC builds.
#ifndef KVHOST_EXPORT_H_
#define KVHOST_EXPORT_H_

#if defined(_WIN32)
#  if defined(KVHOST_BUILDING)
#    define KVHOST_API __declspec(dllexport)
#  else
#    define KVHOST_API __declspec(dllimport)
#  endif
#else
#  define KVHOST_API __attribute__((visibility("default")))
#endif

#endif  // KVHOST_EXPORT_H_
