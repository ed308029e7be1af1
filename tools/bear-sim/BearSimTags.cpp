#include "BearSim.h"
#include "SimTags.h"

namespace quillby {

// A locked note keeps the tags it had; the encrypted text is not read for them.
void BearSim::tagFromText(int64_t key, const QString& text) {
    if (isLocked(key))
        return;
    std::vector<std::optional<QString>> titles;
    for (const QString& tag : tagsInText(text))
        titles.emplace_back(tag);
    inTransaction([&] { linkTags(*connection, key, titles, bearNow()); });
}

void BearSim::setTags(const QString& id, const std::vector<std::optional<QString>>& titles) {
    const int64_t key = pk(id);
    inTransaction([&] { linkTags(*connection, key, titles, bearNow()); });
}

std::vector<std::optional<QString>> BearSim::tags(const QString& id) {
    return linkedTags(*connection, pk(id));
}

void BearSim::renameTag(const QString& from, const QString& to) {
    renameTagRows(*connection, from, to);
}

} // namespace quillby
