#include "history/VersionListModel.h"

#include <QLocale>

namespace quillby {

namespace {

QString changedByText(const VersionSummary& version) {
    return version.changedBy ? QStringLiteral("Changed by ") + *version.changedBy : QString();
}

// The case and the number that tell a row apart from every other row of its list.
std::pair<size_t, int64_t> identity(const HistoryRow& row) {
    if (const auto* day = row.as<HistoryRow::Day>())
        return {row.value.index(), int64_t(day->day * 1000.0)};
    if (const auto* run = row.as<HistoryRow::Run>())
        return {row.value.index(), run->run.identity()};
    return {row.value.index(), row.versionID().value_or(0)};
}

} // namespace

VersionListModel::VersionListModel(QObject* parent) : RowListModel(parent) {}

bool VersionListModel::sameItem(const HistoryRow& a, const HistoryRow& b) const {
    return identity(a) == identity(b);
}

void VersionListModel::setPicked(std::optional<int64_t> versionID) {
    if (versionID == picked_)
        return;
    const std::optional<int64_t> old = std::exchange(picked_, versionID);
    for (const std::optional<int64_t>& id : {old, picked_}) {
        if (!id)
            continue;
        if (const auto row = rowOfVersion(*id))
            Q_EMIT dataChanged(index(*row), index(*row));
    }
}

std::optional<int> VersionListModel::rowOfVersion(int64_t versionID) const {
    for (int i = 0; i < rowCount(); ++i)
        if (row(i).versionID() == versionID)
            return i;
    return std::nullopt;
}

void VersionListModel::makeTexts(int index) const {
    VersionRowCache& texts = cache(index);
    if (texts.title)
        return;
    const HistoryRow& shown = row(index);
    const Calendar& with = calendar ? *calendar : Calendar::current();
    QString title;
    QString detail;
    if (const auto* now_ = shown.as<HistoryRow::Now>()) {
        title = nowTitle;
        detail = changedByText(now_->version);
    } else if (const auto* day = shown.as<HistoryRow::Day>()) {
        title = dayLabel(day->day, now, with);
    } else if (const auto* version = shown.as<HistoryRow::Version>()) {
        title = with.timeText(version->version.changed, version->inRun ? Calendar::TimeStyle::standard
                                                                       : Calendar::TimeStyle::shortened);
        detail = changedByText(version->version);
    } else if (const auto* run = shown.as<HistoryRow::Run>()) {
        title = runLabel(run->run, with);
        detail = QLocale().toString(qlonglong(run->run.versions.size())) + QStringLiteral(" versions");
    }
    texts.title = std::move(title);
    texts.detail = std::move(detail);
}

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
        const QString& more = detail(index.row());
        return more.isEmpty() ? title(index.row()) : title(index.row()) + QStringLiteral(", ") + more;
    }
    case Qt::AccessibleDescriptionRole:
        if (const auto* run = row(index.row()).as<HistoryRow::Run>())
            return run->open ? openRunHint : closedRunHint;
        return {};
    default:
        return {};
    }
}

} // namespace quillby
