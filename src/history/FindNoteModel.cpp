/*
 * Holds a note list's place, search and results, and refills the results from the store. Published
 * values are set through publish, which emits only when the value differs.
 */
#include "FindNoteModel.h"

#include "platform/Failure.h"
#include "store/HistoryStore.h"
#include "ui/UnicodeText.h"

namespace quillby {

std::optional<QString> placeLabel(const NoteSummary& note) {
    if (note.gone)
        return QStringLiteral("No longer in Bear");
    if (note.trashed)
        return QStringLiteral("In Bear\u2019s trash");
    return std::nullopt;
}

QString trimBlanks(const QString& text) {
    return trimmedWhiteSpace(text).toString();
}

FindNoteModel::FindNoteModel(QObject* parent) : QObject(parent) {}

template <typename T> void FindNoteModel::publish(T& field, T value) {
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT changed();
}

void FindNoteModel::setPlace(NotePlace place) {
    // Unlike setSearch, this does not reload: notes_ keeps the earlier place's notes until reload
    // is called.
    publish(place_, place);
}

void FindNoteModel::setSearch(const QString& text) {
    if (text == search_)
        return;
    publish(search_, text);
    reload();
}

void FindNoteModel::reload() {
    if (!store_)
        return;
    try {
        // Each publish emits at once, so a directly connected slot can see the new notes beside
        // the old problem.
        publish(notes_, store_->searchNotes(place_, trimmedSearch()));
        publish(problem_, std::optional<QString>());
    } catch (const std::exception& error) {
        publish(notes_, std::vector<NoteSummary>());
        publish(problem_, std::optional(describe(error)));
    }
}

} // namespace quillby
