#pragma once

#include "history/IcuRegex.h"
#include "store/HistoryRecords.h"
#include "ui/Palette.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QSet>
#include <QString>
#include <QTextCharFormat>
#include <memory>
#include <vector>

class QTextCursor;
class QTextDocument;

namespace quillby {

// Attachment file name → the path of its saved copy.
using AttachmentMap = QHash<QString, QString>;

struct AttachmentFiles {
    AttachmentMap files;
    double widestImage = 460; // logical pixels
};

// The saved copies of a version's attachments by file name; a later name replaces an earlier one.
AttachmentFiles attachmentFiles(const std::vector<SavedAttachment>& attachments);

// A note's text as a styled document, one block after another, in the colours of the appearance.
std::unique_ptr<QTextDocument> renderNote(const QString& text, const AttachmentMap& files, double widestImage,
                                          Appearance appearance = currentAppearance());

// Appends one block's or cell's text at the cursor with its inline styles; extra is laid over font and
// colour.
void renderInline(QTextCursor& cursor, const QString& text, const QFont& font, const QColor& colour,
                  const QTextCharFormat& extra, const AttachmentMap& files, double widestImage,
                  Appearance appearance = currentAppearance());

const IcuRegex& inlinePattern();
const IcuRegex& commentPattern();
const QSet<QString>& imageExtensions();

} // namespace quillby
