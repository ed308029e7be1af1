#pragma once

#include "history/VersionList.h"
#include "ui/DateLabels.h"
#include "ui/LazyList.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace quillby {

// What a row of the version list says, made when the row is first drawn or measured.
struct VersionRowCache {
    std::optional<QString> title;  // the now row's words, the day, the time, or the run's time range
    std::optional<QString> detail; // "Changed by …" or the run's count; empty when there is none
    int height = -1;               // at `heightWidth`, as the last row or not
    int heightWidth = -1;
    bool heightLast = false;
    bool oneLine = true; // a run's or a version's texts on one line, measured with the height
};

// The rows of the history page's version list, with the picked version. Main thread only.
class VersionListModel : public RowListModel<HistoryRow, VersionRowCache> {
    Q_OBJECT

public:
    static inline const QString nowTitle = QStringLiteral("Now, in Bear");
    static inline const QString openRunHint = QStringLiteral("Hides these versions");
    static inline const QString closedRunHint = QStringLiteral("Shows each of these versions");

    explicit VersionListModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;

    std::optional<int64_t> picked() const { return picked_; }
    void setPicked(std::optional<int64_t> versionID);

    // The row of a version or now row, by its version id.
    std::optional<int> rowOfVersion(int64_t versionID) const;

    const QString& title(int row) const;
    const QString& detail(int row) const;

protected:
    bool sameItem(const HistoryRow& a, const HistoryRow& b) const override;
    bool pressable(const HistoryRow& row) const override { return !row.is(HistoryRow::Kind::day); }

private:
    void makeTexts(int row) const;

    std::optional<int64_t> picked_;
};

} // namespace quillby
