// Unicode simple case folding of one character: what text is compared by
// when case is ignored (each character folds to one character, so "É" and
// "é" compare equal, and "Σ", "σ" and "ς" all fold to "σ").
#pragma once

#include <cstdint>

// The character a character folds to (itself when it has no case).
uint32_t FoldCase(uint32_t codepoint);
