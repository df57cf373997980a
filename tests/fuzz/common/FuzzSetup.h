// One-time set-up shared by the fuzz targets. Outside libraries that keep
// state for the life of the process (fontconfig's configuration and match
// results, FreeType's library object) are brought up here, from
// LLVMFuzzerInitialize, so that the per-input leak check never counts their
// first allocations against whichever input happens to reach them first.
#pragma once

namespace fuzzsetup {

// Realises and draws with every face family the drawing layer maps to
// (sans, serif, mono, CJK and its sharp small sizes), in each weight and
// slant, so every fontconfig lookup the text path can make is already done.
void WarmUpFonts();

}  // namespace fuzzsetup
