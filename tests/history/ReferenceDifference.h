#pragma once

#include "history/NoteChanges.h"

namespace quillby::test {

// Myers' shortest edit script in linear space, as the difference was first written: a reference that the
// faster difference must match in length.
OffsetSets myersDifference(std::span<const int> oldSymbols, std::span<const int> newSymbols);

} // namespace quillby::test
