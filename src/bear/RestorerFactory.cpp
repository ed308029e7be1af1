/*
 * Wires a Restorer to a Saver's open history and its save queue, and runs one chosen operation on
 * it. A history that cannot be opened ends as a historyUnreadable outcome before any call to Bear
 * is made.
 */
#include "RestorerFactory.h"

#include "bear/BearLibrary.h"

namespace quillby {

namespace {

constexpr double bearPatience = 15.0;
constexpr double importPatience = 15.0;

} // namespace

std::optional<Restorer> makeRestorer(const std::shared_ptr<Saver>& saver) {
    auto store = saver->storeOrLog();
    if (!store)
        return std::nullopt;
    // The values follow the field order of Restorer. The save callback holds the shared_ptr
    // itself, so the Saver lives at least as long as the Restorer.
    return Restorer{std::move(store),
                    std::make_shared<BearTool>(bearPatience),
                    [saver] { return saveNowAndWait(*saver); },
                    [] { return BearLibrary().allNoteIDs(); },
                    [](const std::set<QString>& ids) { return BearLibrary().lockedNoteData(ids); },
                    importPatience};
}

RestoreOutcome withRestorer(const std::shared_ptr<Saver>& saver, int64_t versionID,
                            RestoreOperation operation) {
    const auto restorer = makeRestorer(saver);
    if (!restorer)
        return RestoreOutcome::failed(
            RestoreFailure::historyUnreadable(QStringLiteral("It could not be opened.")));
    return ((*restorer).*operation)(versionID);
}

} // namespace quillby
