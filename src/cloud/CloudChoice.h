#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace quillby {

// The mark of one tag in the choice; no mark means neither.
enum class CloudMark { sync, exclude };

// The user's choice of notes by tag: two lists of tag paths as the user marked them, in the order they were
// added. Its JSON form, an object with the lists "sync" and "exclude", is stored in the user defaults and
// sent to the service.
struct CloudChoice {
    QStringList sync;
    QStringList exclude;

    // The tag's own mark, compared in lower case: only whole entries count; a tag in both lists is `sync`.
    std::optional<CloudMark> markFor(const QString& tag) const;

    QByteArray json() const;
    // Absent unless the data is an object holding both keys as lists of texts.
    static std::optional<CloudChoice> fromJSON(const QByteArray& data);

    bool operator==(const CloudChoice&) const = default;
};

} // namespace quillby
