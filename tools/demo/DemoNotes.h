#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The demo library's notes: what they say when seeded, and the lines a person adds to them later.

namespace quillby::demo {

// One text per note, its title on the first line. Tags stand in the text as Bear keeps them ("#home/garden"),
// and several notes carry structure for the history to render: headings, lists, a checklist, a code block,
// a quote and a link.
std::vector<QString> seedTexts();

// The index, in seedTexts(), of the note the demo locks; it carries a tag too.
constexpr size_t lockedNote = 7;

// Short lines that the demo's edits add to notes.
const QStringList& everydayLines();

// One element of the list, chosen at random.
QString pick(const QStringList& list);

} // namespace quillby::demo
