#pragma once

#include "store/HistoryRecords.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace quillby {

class HistoryStore;

// Where a note is, as a short text: "No longer in Bear", "In Bear’s trash", or nothing while it is in Bear.
std::optional<QString> placeLabel(const NoteSummary& note);

// The text without the spaces, tabs and other space separators at its ends; line breaks stay.
QString trimBlanks(const QString& text);

// One of the main window's note lists: the notes of a place whose titles hold the search text, the most
// recently changed first. Lives on the main thread; `changed` follows every change of a published value.
class FindNoteModel : public QObject {
    Q_OBJECT

public:
    explicit FindNoteModel(QObject* parent = nullptr);

    NotePlace place() const { return place_; }
    void setPlace(NotePlace place);
    const std::vector<NoteSummary>& notes() const { return notes_; }
    const std::optional<QString>& problem() const { return problem_; }
    const QString& search() const { return search_; }
    // A different text reloads the list.
    void setSearch(const QString& text);
    // The search as it is asked of the history.
    QString trimmedSearch() const { return trimBlanks(search_); }

    const std::shared_ptr<HistoryStore>& store() const { return store_; }
    void setStore(std::shared_ptr<HistoryStore> store) { store_ = std::move(store); }

    // Asks the history again; does nothing without a store. Never throws: a failure empties the list and
    // sets `problem`.
    void reload();

Q_SIGNALS:
    void changed();

private:
    template <typename T> void publish(T& field, T value);

    NotePlace place_ = NotePlace::inBear;
    std::vector<NoteSummary> notes_;
    std::optional<QString> problem_;
    QString search_;
    std::shared_ptr<HistoryStore> store_;
};

} // namespace quillby
