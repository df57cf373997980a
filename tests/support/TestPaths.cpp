#include "support/TestPaths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testsupport {
namespace {
// Zero-initialised before any constructor runs, so entries may register in
// any order during static initialisation.
const BuildPathEntry* g_first = nullptr;
} // namespace

BuildPathEntry::BuildPathEntry(const char* n, const char* v) : name(n), value(v), next(g_first) { g_first = this; }

const char* BuildPath(const char* name)
{
    for (const BuildPathEntry* e = g_first; e; e = e->next)
        if (std::strcmp(e->name, name) == 0) return e->value;
    std::fprintf(stderr, "test program built without a value for %s\n", name);
    std::abort();
}

} // namespace testsupport
