// Leak-check suppressions for programs built with AddressSanitizer.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define NORVI_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NORVI_LEAK_CHECKED 1
#endif
#endif

#ifdef NORVI_LEAK_CHECKED
//
// fontconfig keeps a few bytes from parsing its configuration that it never
// frees (the stack ends inside it: it has no frame pointers).  Everything of
// ours, Pango's font caches included, is freed at exit.  Include this header
// in exactly one file of a program that may draw text (the filter loads the
// cover renderer; the tests draw covers themselves; norvi-print).
//
// A program may name more libraries in NORVI_EXTRA_LEAK_SUPPRESSIONS
// (defined before this header is included), a "leak:<library>\n" line each.
//
#ifndef NORVI_EXTRA_LEAK_SUPPRESSIONS
#define NORVI_EXTRA_LEAK_SUPPRESSIONS ""
#endif
extern "C" __attribute__((visibility("default"))) const char*
__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n" NORVI_EXTRA_LEAK_SUPPRESSIONS;
}
#endif
