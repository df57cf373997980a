#pragma once

// Where a test program finds the trees it was built from: the source folder,
// the build folder, helper programs built beside it. The build gives each path
// as a macro (OSTREL_SOURCE_DIR, HALL_INSTALL_DIR, ...) that calls BuildPath;
// the values themselves are linked into each test program, not compiled into
// every source file, so the same sources compile to the same objects in every
// checkout and a compiler cache can share them.
namespace testsupport {

// The value recorded for `name`; ends the program with a message when the
// test program has none (a build mistake, never a test outcome).
const char* BuildPath(const char* name);

// One recorded value; the build generates one static entry per value.
struct BuildPathEntry {
    BuildPathEntry(const char* name, const char* value);
    const char* name;
    const char* value;
    const BuildPathEntry* next;
};

} // namespace testsupport
