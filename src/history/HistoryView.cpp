/*
 * Lays out the history page and keeps it in step with its model: a header above the text or a
 * message, the versions on the right, and a notice bar below. Data flows one way: clicks and keys
 * call the model, its changed signal queues a single refresh, and refresh reads the model again
 * and sets the parts from it. The list, its delegate and the notice bar must exist before the
 * first refresh at the end of the constructor. The view keeps little state of its own, chiefly
 * which pick it last scrolled to and which notice last gave its Undo the keys.
 */
#include "history/HistoryView.h"

#include "history/FindNoteModel.h"
#include "history/HistoryModel.h"
#include "history/HistoryViewParts.h"
#include "history/NoteText.h"
#include "history/VersionListModel.h"
#include "history/VersionListView.h"
#include "ui/Hairline.h"
#include "ui/ViewLook.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quillby {

namespace {

// The least height of the bar; arrangeHeader makes it taller when the text wraps or the controls
// move below it.
constexpr int headerHeight = 37;
constexpr int headerLeading = 44;
constexpr int headerTrailing = 16;
constexpr int headerSpacing = 12;
// Above and below the header's text when it takes more than one line, and between its rows.
constexpr int headerEnds = 8;
constexpr int headerRowSpacing = 6;

// Gives the words that stand before the date in the header, so each one ends in a space. A place
// label, when the note has one, goes in front of the words for a past version.
QString headerLeadIn(const HistoryModel& model) {
    if (model.nowIsPicked())
        return QStringLiteral("As it is in Bear now, last changed ");
    if (model.note())
        if (const auto place = placeLabel(*model.note()))
            return *place + QStringLiteral(", as it was ");
    return QStringLiteral("As it was ");
}

QString lockedTitle(const VersionSummary& version) {
    if (version.title.isEmpty())
        return QStringLiteral("This note is locked in Bear.");
    return u'\u201C' + version.title + QStringLiteral("\u201D is locked in Bear.");
}

} // namespace

// Starting scrolledFor at the present pick means the first refresh does not move the list's
// current row; a later pick does.
HistoryView::HistoryView(HistoryModel& model, QWidget* parent)
    : QWidget(parent), model(model), scrolledFor(model.picked()) {
    setAutoFillBackground(true);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(0);
    page->addLayout(columns, 1);

    auto* column = new QWidget(this);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    buildHeader();
    columnLayout->addWidget(header_);
    detail = new QStackedWidget(column);
    detail->setObjectName(QStringLiteral("detail"));
    message_ = new MessageView(detail);
    message_->setObjectName(QStringLiteral("message"));
    // The first widget added to a stack becomes its current one, so the message stands there until
    // a text is shown.
    detail->addWidget(message_);
    columnLayout->addWidget(detail, 1);
    columns->addWidget(column, 1);
    columns->addWidget(new Hairline(Qt::Vertical, this));

    list = new VersionListView(this);
    list->setObjectName(QStringLiteral("versionList"));
    list->setAccessibleName(QStringLiteral("Versions"));
    list->setFixedWidth(versionRowSize::width);
    rows = new VersionListModel(this);
    list->setModel(rows);
    delegate = new VersionListDelegate(*rows, *list);
    list->setItemDelegate(delegate);
    columns->addWidget(list);

    noticeBar_ = new NoticeBar(this);
    noticeBar_->setObjectName(QStringLiteral("noticeBar"));
    noticeBar_->hide();
    page->addWidget(noticeBar_);

    connect(&model, &HistoryModel::changed, this, &HistoryView::scheduleRefresh);
    // Colours are taken as the parts are drawn: a redraw is all a new appearance needs.
    connect(&AppearanceWatcher::shared(), &AppearanceWatcher::appearanceChanged, this, [this] {
        refresh();
        list->viewport()->update();
    });
    // The keys move over the versions and runs: a version reached is picked, a run opens and closes.
    connect(list, &LazyListView::currentRowMoved, this, [this](const QModelIndex& index) {
        // this->model names the member, since the constructor's parameter of the same name hides
        // it and is not captured. Rows without a version id, such as day headings, leave the pick
        // as it is.
        if (const auto id = rows->row(index.row()).versionID())
            this->model.pick(*id);
    });
    connect(list, &LazyListView::rowPressed, this,
            [this](const QModelIndex& index) { rowClicked(index.row()); });
    connect(list, &LazyListView::rowStepped, this, [this](const QModelIndex& index, int direction) {
        const HistoryRow& row = rows->row(index.row());
        // A step with a positive direction asks for an open run, any other for a closed one.
        // Toggling happens just when the run is not yet in that state, so stepping forward on an
        // open run does nothing.
        if (row.is(HistoryRow::Kind::run) && row.open != (direction > 0))
            this->model.toggleRun(row.group);
    });
    connect(list, &LazyListView::rowClicked, this, [this](const QModelIndex& index, const QPoint& position) {
        // A click counts only inside the rectangle the delegate gives as the row's button; a press
        // through rowPressed has no such test.
        if (delegate->buttonRect(list->visualRect(index), index.row()).contains(position))
            rowClicked(index.row());
    });
    connect(&noticeBar_->undoButton(), &QAbstractButton::clicked, this, [this] { this->model.undo(); });
    refresh();
}

HistoryView::~HistoryView() = default;

void HistoryView::buildHeader() {
    header_ = new HeaderBar(this);
    header_->setObjectName(QStringLiteral("header"));
    header_->setFixedHeight(headerHeight);
    headerLayout = new QGridLayout(header_);
    headerLayout->setContentsMargins(headerLeading, 0, headerTrailing, 0);
    headerLayout->setHorizontalSpacing(headerSpacing);
    headerLayout->setVerticalSpacing(headerRowSpacing);

    headerText_ = new HeaderText(header_);
    headerText_->setObjectName(QStringLiteral("headerText"));
    headerLayout->addWidget(headerText_, 0, 0);
    headerLayout->setColumnStretch(0, 1);

    // The controls stand beside the text while both fit, under it otherwise.
    headerControls = new QWidget(header_);
    auto* layout = new QHBoxLayout(headerControls);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(headerSpacing);
    headerLayout->addWidget(headerControls, 0, 1, Qt::AlignVCenter);
    // Installed after the text and the controls exist, because arrangeHeader, which the filter
    // calls on a resize, reads both.
    header_->installEventFilter(this);

    spacingNote_ = new QLabel(headerControls);
    spacingNote_->setObjectName(QStringLiteral("spacingNote"));
    spacingNote_->setFont(viewFont(FontWeight::regular, 13));
    spacingNote_->setTextFormat(Qt::PlainText);
    layout->addWidget(spacingNote_, 0, Qt::AlignVCenter);

    showChanges_ = new RingCheckBox(showChangesLabel, headerControls);
    showChanges_->setObjectName(QStringLiteral("showChanges"));
    showChanges_->setFont(viewFont(FontWeight::regular, 13));
    showChanges_->setAccessibleDescription(showChangesHint);
    // The box can be reached with Tab, but a click on it does not take the keys away from the
    // list.
    showChanges_->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(showChanges_, 0, Qt::AlignVCenter);
    // Only a click writes the model: the page setting the box to the model's value writes nothing.
    connect(showChanges_, &QCheckBox::clicked, this, [this](bool on) { model.setShowsChanges(on); });

    const QFont buttonFont = viewFont(FontWeight::demiBold, 13);
    // Restore and put back are never visible together: canRestore needs a note that is neither
    // trashed nor gone, canPutBack one that is either.
    restoreButton_ = new PlainButton(restoreLabel, buttonFont, Palette::warning, true, headerControls);
    restoreButton_->setObjectName(QStringLiteral("restoreButton"));
    restoreButton_->setAccessibleDescription(restoreHint);
    layout->addWidget(restoreButton_, 0, Qt::AlignVCenter);
    connect(restoreButton_, &QAbstractButton::clicked, this, [this] { model.restore(); });

    putBackButton_ = new PlainButton(putBackLabel, buttonFont, Palette::warning, true, headerControls);
    putBackButton_->setObjectName(QStringLiteral("putBackButton"));
    putBackButton_->setAccessibleDescription(putBackHint);
    layout->addWidget(putBackButton_, 0, Qt::AlignVCenter);
    connect(putBackButton_, &QAbstractButton::clicked, this, [this] { model.putBack(); });
}

bool HistoryView::listHasKeys() const {
    return list->hasFocus();
}

void HistoryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The arrow keys reach the list as soon as the page is on screen.
    list->setFocus(Qt::OtherFocusReason);
}

void HistoryView::scheduleRefresh() {
    if (refreshPending)
        return;
    refreshPending = true;
    // Opening a note publishes several values in a row, and the flag folds them into one refresh.
    // Queuing it also lets the model finish first: a restore's notice is published just before
    // noticeCount goes up, and refreshNotice compares that count.
    QMetaObject::invokeMethod(this, &HistoryView::refresh, Qt::QueuedConnection);
}

void HistoryView::refresh() {
    // Cleared before the work, so a change announced while refreshing queues another pass instead
    // of being lost.
    refreshPending = false;
    applyColours();
    refreshHeader();
    refreshDetail();
    refreshList();
    refreshNotice();
}

void HistoryView::applyColours() {
    const QColor background = Palette::background.current();
    setColours(*this, Palette::text.current(), background);
    list->setBackground(background);
    message_->applyColours();
    noticeBar_->applyColours();
}

// Without content the bar is hidden and its parts keep their old values, which the next content
// replaces before the bar is read again.
void HistoryView::refreshHeader() {
    const std::optional<VersionContent>& content = model.content();
    header_->setVisible(content.has_value());
    if (!content)
        return;
    const bool now = model.nowIsPicked();
    header_->setPast(!now);
    const QColor colour = (now ? Palette::secondaryText : Palette::warning).current();
    const QColor background = (now ? Palette::background : Palette::pastFill).current();
    headerText_->setText(headerLeadIn(model),
                         dayAndTimeLabel(content->version.changed, model.clock(), model.calendar()), colour);

    const std::optional<QString> spacing = model.spacingOnlyNote();
    spacingNote_->setVisible(spacing.has_value());
    spacingNote_->setText(spacing.value_or(QString()));
    setColours(*spacingNote_, Palette::secondaryText.current(), background);

    // The spacing note takes the place of the box. The box does not depend on showsChanges, so it
    // stays on screen while changes are off and can switch them on again.
    showChanges_->setVisible(!spacing && model.canShowChanges());
    showChanges_->setChecked(model.showsChanges());
    setColours(*showChanges_, colour, Palette::background.current());
    // The box's outline is drawn a shade darker than the window colour, which in the dark would vanish.
    if (currentAppearance() == Appearance::dark) {
        QPalette box = showChanges_->palette();
        box.setColor(QPalette::Window, Palette::secondaryText.current());
        showChanges_->setPalette(box);
    }

    const bool restoring = model.restoring();
    restoreButton_->setVisible(model.canRestore());
    // While a job runs the button is greyed rather than hidden, so the header keeps its
    // arrangement.
    restoreButton_->setEnabled(!restoring);
    putBackButton_->setVisible(model.canPutBack());
    putBackButton_->setEnabled(!restoring);
    // Comes after the texts and visibilities are set, because the size hints measured there depend
    // on them.
    arrangeHeader();
    header_->update();
}

// Picks one of three arrangements by width. In a header 600 wide the room is 600 - 44 - 16 = 540;
// with controls 150 wide they stay beside the text while its two-line width is at most 540 - 12 -
// 150 = 378. With no visible control the width hint is 0 and no second row is made.
void HistoryView::arrangeHeader() {
    const int room = header_->width() - headerLeading - headerTrailing;
    const int controls = headerControls->sizeHint().width();
    const int lineHeight = headerText_->sizeHint().height();
    // One line beside the controls; the time on a line of its own; or the controls on a row below.
    const bool beside = controls == 0 || headerText_->twoLineWidth() + headerSpacing + controls <= room;
    const int textWidth = beside ? room - headerSpacing - controls : room;
    const int lines = headerText_->linesAt(textWidth);
    // A single line beside the controls needs no margins, as the least height already leaves space
    // around it. Two lines of height 17 would give 2 * 17 + 2 * 8 = 50, above the least height of
    // 37.
    const int ends = beside && lines == 1 ? 0 : headerEnds;
    headerLayout->setContentsMargins(headerLeading, ends, headerTrailing, ends);
    int height = lines * lineHeight + 2 * ends;
    if (!beside)
        height += headerRowSpacing + headerControls->sizeHint().height();
    const int row = beside ? 0 : 1;
    const int column = beside ? 1 : 0;
    // The controls move only when they are not yet in the wanted cell, so a resize that keeps the
    // arrangement leaves the grid's items alone.
    if (headerLayout->itemAtPosition(row, column) == nullptr ||
        headerLayout->itemAtPosition(row, column)->widget() != headerControls) {
        headerLayout->removeWidget(headerControls);
        headerLayout->addWidget(headerControls, row, column, beside ? Qt::AlignVCenter : Qt::AlignLeft);
    }
    // A new height causes another resize event and so another call through the event filter. The
    // height follows from the width and the contents, not from the old height, so the second pass
    // finds the same value and it ends there.
    header_->setFixedHeight(std::max(headerHeight, height));
}

bool HistoryView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == header_ && event->type() == QEvent::Resize)
        arrangeHeader();
    // The resize is only observed here; the header still receives it.
    return QWidget::eventFilter(watched, event);
}

void HistoryView::showDetail(QWidget* part) {
    // The new part becomes current before the old text view is taken out, so the stack does not
    // fall back to some other page in between.
    detail->setCurrentWidget(part);
    // A text view that gives way to a message is let go: a later text starts afresh.
    if (noteText_ && part != noteText_) {
        detail->removeWidget(noteText_);
        // Deleted from the event loop rather than at once, so that any event handling still under
        // way in the view can end. The pointer is cleared now, which makes refreshDetail build a
        // new view for the next text.
        noteText_->deleteLater();
        noteText_ = nullptr;
    }
}

void HistoryView::refreshDetail() {
    const std::optional<VersionContent>& content = model.content();
    // A problem comes before everything else, even when content from an earlier read is still
    // held, as after a failed reload of the note.
    if (const std::optional<QString>& problem = model.problem()) {
        message_->setText(QStringLiteral("The history could not be read."),
                          QStringLiteral("Your computer answered: ") + *problem);
        showDetail(message_);
    } else if (content && content->text) {
        if (!noteText_) {
            noteText_ = new NoteText(detail);
            noteText_->setObjectName(QStringLiteral("noteText"));
            detail->addWidget(noteText_);
            // Tab follows the page from left to right: the header's controls, the text, the versions.
            QWidget::setTabOrder(putBackButton_, noteText_);
            QWidget::setTabOrder(noteText_, list);
            // The new view takes the full area of the stack at once, so it already has that size
            // when updateText runs.
            noteText_->setGeometry(detail->contentsRect());
        }
        showDetail(noteText_);
        // before and marked are present or absent together, since markedText gives nothing without
        // a base. With changes switched off, the view gets the plain text alone.
        noteText_->updateText(NoteText::Value{
            .version = content->version.id,
            .text = *content->text,
            .before = model.changesBase(),
            .attachments = content->attachments,
            .marked = model.markedText(),
        });
    } else if (content) {
        // Content without text is a locked version, so its title is all there is to show.
        message_->setText(lockedTitle(content->version),
                          QStringLiteral("Its saved versions are kept locked too, so their text is never "
                                         "shown here."));
        showDetail(message_);
    } else {
        message_->setText(QStringLiteral("No saved version to show."), std::nullopt);
        showDetail(message_);
    }
}

void HistoryView::refreshList() {
    rows->setClock(model.clock(), model.calendar());
    // The rows must be in place before rowOfVersion is asked, as it looks the picked version up
    // among them. It finds none when the version is not listed, and the selection is then cleared.
    rows->setRows(model.rows());
    const std::optional<int64_t> picked = model.picked();
    rows->setPicked(picked);
    const std::optional<int> pickedRow = picked ? rows->rowOfVersion(*picked) : std::nullopt;
    // Assistive technology hears the picked row as the selected one.
    if (pickedRow)
        list->selectionModel()->select(rows->index(*pickedRow), QItemSelectionModel::ClearAndSelect);
    else
        list->selectionModel()->clearSelection();
    // The current row moves just when the pick has changed, so a refresh for another reason, such
    // as a new notice, does not pull back a list the user has scrolled. The pick is noted even
    // when no row was found for it.
    if (picked != scrolledFor) {
        scrolledFor = picked;
        if (pickedRow)
            list->setCurrentRow(rows->index(*pickedRow));
    }
}

void HistoryView::refreshNotice() {
    const std::optional<RestoreNotice>& notice = model.notice();
    PlainButton& undo = noticeBar_->undoButton();
    // Read before the bar can be hidden, because hiding a widget takes the focus from it and the
    // answer would be lost.
    const bool undoHadKeys = undo.hasFocus();
    noticeBar_->setVisible(notice.has_value());
    if (notice)
        noticeBar_->setNotice(notice->message(), notice->offersUndo());
    // A restore hands the keys to its Undo; when Undo goes, they return to the versions.
    if (notice && notice->offersUndo()) {
        // Each notice hands over the keys once. If notice 3 has done so and the user moves on to
        // the list, further refreshes with the count still at 3 leave the focus there.
        if (model.noticeCount() != undoOfferedFor) {
            undoOfferedFor = model.noticeCount();
            undo.setFocus(Qt::OtherFocusReason);
        }
    } else if (undoHadKeys) {
        list->setFocus(Qt::OtherFocusReason);
    }
}

// Shared by the keys and the mouse. A version is picked and the list takes the keys, so the arrows
// go on from there; a run opens or closes; a day heading does nothing.
void HistoryView::rowClicked(int row) {
    const HistoryRow clicked = rows->row(row);
    if (const auto id = clicked.versionID()) {
        model.pick(*id);
        list->setFocus(Qt::MouseFocusReason);
    } else if (clicked.is(HistoryRow::Kind::run)) {
        model.toggleRun(clicked.group);
    }
}

} // namespace quillby
