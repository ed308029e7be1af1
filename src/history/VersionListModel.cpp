/*
 * Supplies the words of the version list's rows and keeps the picked version. A row's texts are
 * made on the first request and then kept in its cache entry, which painting, measuring and
 * accessibility share. A change of pick signals the rows that lose and gain it, and leaves their
 * texts alone.
 */
#include "history/VersionListModel.h"

#include <QLocale>

namespace quillby {

namespace {

QString changedByText(const VersionSummary& version) {
    return version.changedBy ? QStringLiteral("Changed by ") + *version.changedBy : QString();
}

// The case and the number that tell a row apart from every other row of its list.
std::pair<HistoryRow::Kind, int64_t> identity(const HistoryRow& row) {
    if (row.is(HistoryRow::Kind::day))
        return {row.kind, int64_t(row.dayStart * 1000.0)};
    // A run is known by its newest version, so opening or closing it leaves it the same item,
    // while a newer version at its front makes it another one.
    if (row.is(HistoryRow::Kind::run))
        return {row.kind, row.group.identity()};
    return {row.kind, row.versionID().value_or(0)};
}

} // namespace

VersionListModel::VersionListModel(QObject* parent) : RowListModel(parent) {}

bool VersionListModel::sameItem(const HistoryRow& a, const HistoryRow& b) const {
    return identity(a) == identity(b);
}

void VersionListModel::setPicked(std::optional<int64_t> versionID) {
    if (versionID == picked_)
        return;
    // The new pick is stored before the signals go out, so a slot that asks for picked() already
    // sees it.
    const std::optional<int64_t> old = std::exchange(picked_, versionID);
    for (const std::optional<int64_t>& id : {old, picked_}) {
        if (!id)
            continue;
        // A version that has no row of its own in the list has nothing to redraw.
        if (const auto row = rowOfVersion(*id))
            Q_EMIT dataChanged(index(*row), index(*row));
    }
}

std::optional<int> VersionListModel::rowOfVersion(int64_t versionID) const {
    // Day and run rows answer without an id, which compares unequal to a number, so they are
    // passed over.
    for (int i = 0; i < rowCount(); ++i)
        if (row(i).versionID() == versionID)
            return i;
    return std::nullopt;
}

void VersionListModel::makeTexts(int index) const {
    VersionRowCache& texts = cache(index);
    // The title stands for both texts: the two are stored together, and the detail may be empty.
    if (texts.title)
        return;
    const HistoryRow& shown = row(index);
    const Calendar& with = calendar ? *calendar : Calendar::current();
    QString title;
    QString detail;
    switch (shown.kind) {
    case HistoryRow::Kind::now:
        title = nowTitle;
        detail = changedByText(shown.summary);
        break;
    case HistoryRow::Kind::day:
        title = dayLabel(shown.dayStart, now, with);
        break;
    case HistoryRow::Kind::version:
        title = with.timeText(shown.summary.changed,
                              shown.inRun ? Calendar::TimeStyle::standard : Calendar::TimeStyle::shortened);
        detail = changedByText(shown.summary);
        break;
    case HistoryRow::Kind::run:
        title = runLabel(shown.group, with);
        detail = QLocale().toString(qlonglong(shown.group.versions.size())) + QStringLiteral(" versions");
        break;
    }
    texts.title = std::move(title);
    texts.detail = std::move(detail);
}

// The reference points into the row's cache entry, so it lasts no longer than that entry.
const QString& VersionListModel::title(int index) const {
    makeTexts(index);
    return *cache(index).title;
}

const QString& VersionListModel::detail(int index) const {
    makeTexts(index);
    return *cache(index).detail;
}

QVariant VersionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        // A run row reads "10:01 to 10:04 AM, 3 versions"; a row without a detail reads as its
        // title alone.
        const QString& more = detail(index.row());
        return more.isEmpty() ? title(index.row()) : title(index.row()) + QStringLiteral(", ") + more;
    }
    case Qt::AccessibleDescriptionRole:
        if (const HistoryRow& shown = row(index.row()); shown.is(HistoryRow::Kind::run))
            return shown.open ? openRunHint : closedRunHint;
        return {};
    default:
        return {};
    }
}

} // namespace quillby
