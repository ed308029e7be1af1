/*
 * Swaps the change mark characters for a bracket notation and back, so that tests can write inputs
 * and compare results as plain text.
 */
#pragma once

#include "history/NoteChanges.h"

#include <QString>

namespace quillby::test {

// Change marks written readably in tests: "{+added+}" and "[-removed-]".
inline QString withMarks(QString notation) {
    return notation.replace(QStringLiteral("{+"), QString(addedOpen))
        .replace(QStringLiteral("+}"), QString(addedClose))
        .replace(QStringLiteral("[-"), QString(removedOpen))
        .replace(QStringLiteral("-]"), QString(removedClose));
}

// Undoes withMarks for failure output; the copy taken by value is what replace changes in place.
inline QString notation(QString marked) {
    return marked.replace(addedOpen, QStringLiteral("{+"))
        .replace(addedClose, QStringLiteral("+}"))
        .replace(removedOpen, QStringLiteral("[-"))
        .replace(removedClose, QStringLiteral("-]"));
}

} // namespace quillby::test
