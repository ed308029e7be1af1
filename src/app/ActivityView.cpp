/*
 * Builds the page's widgets once, in the constructor, and afterwards only refills them: refresh()
 * pulls the texts, colours and rows from the model. The lower part is a stack of a message and the
 * day list, and refresh() decides which of the two shows. Input goes the other way through the
 * model alone, by its seeWhy function and openChange(). The page does not listen to the model's
 * changed signal itself, so it stays as it was until its owner calls refresh().
 */
#include "app/ActivityView.h"

#include "app/ActivityList.h"
#include "app/AppModel.h"
#include "ui/AccessibleParts.h"
#include "ui/Hairline.h"
#include "ui/PlainButton.h"
#include "ui/ViewLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quillby {

namespace {

constexpr int headerSides = 24;
constexpr int headerTop = 20;
constexpr int headerBottom = 16;
constexpr int headerSpacing = 3;
constexpr int statusSpacing = 12;
constexpr int messagePadding = 44;

// Plain text matters because some labels show text from elsewhere, such as the error in the
// message; Qt would otherwise take a text that looks like HTML for markup.
QLabel* plainLabel(const QFont& font, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// refresh() shows the "See why" button for the same two states, so the warning colour and the
// button appear together.
bool savingIsAProblem(const SavingState& state) {
    return state.is(SavingState::Kind::cannotReadBear) || state.is(SavingState::Kind::stopped);
}

} // namespace

ActivityView::ActivityView(AppModel& model, QWidget* parent) : QWidget(parent), model(model) {
    setAutoFillBackground(true);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(headerSides, headerTop, headerSides, headerBottom);
    header->setSpacing(headerSpacing);
    auto* statusLine = new QHBoxLayout;
    statusLine->setSpacing(statusSpacing);
    status = plainLabel(viewFont(FontWeight::demiBold, 19), this);
    status->setObjectName(QStringLiteral("status"));
    // The page's title: how saving goes.
    hearAsHeading(*status);
    // The line takes the room its text needs and wraps only when the page is narrower than that.
    status->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    statusLine->addWidget(status, 1, Qt::AlignVCenter);
    seeWhy = new PlainButton(seeWhyLabel, viewFont(FontWeight::demiBold, 13), Palette::accent, false, this);
    seeWhy->setObjectName(QStringLiteral("seeWhy"));
    statusLine->addWidget(seeWhy, 0, Qt::AlignVCenter);
    statusLine->addStretch(0);
    header->addLayout(statusLine);
    kept = plainLabel(viewFont(FontWeight::regular, 13), this);
    kept->setObjectName(QStringLiteral("kept"));
    header->addWidget(kept);
    page->addLayout(header);
    page->addWidget(new Hairline(Qt::Horizontal, this));

    body = new QStackedWidget(this);
    message_ = plainLabel(viewFont(FontWeight::regular, 14), body);
    message_->setObjectName(QStringLiteral("message"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setContentsMargins(messagePadding, messagePadding, messagePadding, messagePadding);
    body->addWidget(message_);
    list = new LazyListView(body);
    list->setObjectName(QStringLiteral("dayList"));
    list->setAccessibleName(QStringLiteral("Activity"));
    rows = new ActivityListModel(this);
    list->setModel(rows);
    list->setItemDelegate(new ActivityListDelegate(*rows, list));
    body->addWidget(list);
    page->addWidget(body, 1);

    // The function may still be empty, and calling an empty std::function throws. The member is
    // reached through this because the constructor's parameter has the same name and is not
    // captured.
    connect(seeWhy, &QAbstractButton::clicked, this, [this] {
        if (this->model.seeWhy)
            this->model.seeWhy();
    });
    // Only rows that stand for a change open a note; a press on a row of another kind does
    // nothing.
    const auto openRow = [this](const QModelIndex& index) {
        const ActivityRow& row = rows->row(index.row());
        if (row.kind != ActivityRow::Kind::change)
            return;
        // A copy: opening may change the rows under it.
        const DayChange change = row.change;
        this->model.openChange(change);
    };
    connect(list, &LazyListView::rowClicked, this, openRow);
    connect(list, &LazyListView::rowPressed, this, openRow);
    refresh();
}

// Asks the stack rather than the list's visibility, so the answer holds even while the page is not
// on screen.
bool ActivityView::showsList() const {
    return body->currentWidget() == list;
}

void ActivityView::refresh() {
    // The status colour depends on the saving state, so the colours are set again with each
    // refresh, not only when the appearance changes.
    applyColours();
    status->setText(model.statusLine());
    // Caps the label near its one-line width, so the button stands right after the text instead of
    // at the page's far edge. It has to follow setText(), since it measures the new text.
    status->setMaximumWidth(QFontMetrics(status->font()).horizontalAdvance(status->text()) + 1);
    // Why saving stopped is told where a problem of Bear's is: in the setup window.
    seeWhy->setVisible(model.saving().is(SavingState::Kind::cannotReadBear) ||
                       model.saving().is(SavingState::Kind::stopped));
    const std::optional<QString> keptLine = model.keptLine();
    kept->setVisible(keptLine.has_value());
    kept->setText(keptLine.value_or(QString()));

    // The clock is called here, so the rows get the moment of this refresh and not a running
    // clock.
    rows->setClock(model.clock(), model.calendar());
    rows->setRows(activityRows(model.days()));
    // The problem is tested before the days because a failed read can leave earlier days in the
    // model: with a problem set and three days still held, the message shows and the list stays
    // hidden.
    if (const std::optional<QString>& problem = model.problem()) {
        message_->setText(problemLead + *problem);
        body->setCurrentWidget(message_);
    } else if (model.days().empty()) {
        message_->setText(noChanges);
        body->setCurrentWidget(message_);
    } else {
        body->setCurrentWidget(list);
    }
}

void ActivityView::applyColours() {
    const QColor background = Palette::background.current();
    setColours(*this, Palette::text.current(), background);
    setColours(*status, (savingIsAProblem(model.saving()) ? Palette::warning : Palette::text).current(),
               background);
    setColours(*kept, Palette::secondaryText.current(), background);
    setColours(*message_, Palette::secondaryText.current(), background);
    list->setBackground(background);
    list->viewport()->update();
    update();
}

} // namespace quillby
