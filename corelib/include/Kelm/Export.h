#ifndef KELM_EXPORT_H
#define KELM_EXPORT_H

// Tessik is a shared library of its own; its classes and functions cross the boundary.
#if defined(_WIN32)
#  if defined(KELM_BUILDING_TESSIK)
#    define KELM_API __declspec(dllexport)
#  else
#    define KELM_API __declspec(dllimport)
#  endif
#else
#  define KELM_API __attribute__((visibility("default")))
#endif

#endif
