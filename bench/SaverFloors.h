#pragma once

#include <QString>

namespace quillby::bench {

// What the Saver's passes cannot go below on this machine, timed with the bare SQLite C API.

// Milliseconds for the two statements an ordinary pass runs over the whole of Bear's database (the
// access check's count and the change scan's signature query), each on a fresh read-only handle inside
// its own read transaction, every row's values fetched as text: the median of `runs`.
double passStatementsMs(const QString& bearDatabase, int runs);

// Seconds to write a saved history's rows again into a fresh file at `target`, with the history's
// pragmas: one commit for each version with its note, attachments and files, as the first save commits
// them, then commits of one status row each up to `commits` in all. The first save's durable work without
// reading Bear, compressing or copying.
double replaySeconds(const QString& history, const QString& target, int commits);

} // namespace quillby::bench
