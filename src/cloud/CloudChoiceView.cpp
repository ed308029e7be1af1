/*
 * Builds the signed-in page once and afterwards only updates it: the constructor makes all the
 * parts, and follow writes the model's present state into them at each change signal. The parts
 * are never rebuilt; blocks are shown or hidden instead, so pointers to them stay good for the
 * life of the page. What the user does goes to the model, whose change signal brings the result
 * back through follow, while the page's own flags are set here and followed by a direct call.
 * Deletions pass through a dialog made by confirm, which the caller connects and then opens.
 */
#include "cloud/CloudChoiceView.h"

#include "cloud/CloudFormats.h"
#include "cloud/CloudLook.h"
#include "cloud/CloudPageText.h"
#include "cloud/CloudTagList.h"
#include "ui/AccessibleParts.h"
#include "ui/Hairline.h"
#include "ui/LazyList.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace quillby {

namespace {

constexpr int shortListLength = 6;
// Added above and below the text, so it counts twice: a font 17 high gives rows of 17 + 2 * 7 =
// 31.
constexpr int noteRowPadding = 7;

struct NoCache {};

QString noteTitle(const CaughtNote& note) {
    return note.title.isEmpty() ? QStringLiteral("Untitled") : note.title;
}

// The model's size hint, the delegate's size hint and the fixed height of the short list all come
// from here; if they differed, the short list would cut a row or leave a gap.
int noteRowHeight() {
    return QFontMetrics(viewFont(FontWeight::regular, 14)).height() + 2 * noteRowPadding;
}

// A free coroutine with the pointer as a parameter, so its frame holds what it needs even if the
// page goes while the account is being deleted. Unlike the subscription actions it passes no
// token.
QCoro::Task<> deleteAccountTask(QPointer<CloudModel> model) {
    if (model)
        co_await model->deleteAccount();
}

} // namespace

// Declared outside the unnamed namespace because the view's header names this class in its forward
// declarations and holds a pointer to it.
class NoteRowsModel : public RowListModel<CaughtNote, NoCache> {
public:
    using RowListModel::RowListModel;

    QVariant data(const QModelIndex& index, int role) const override {
        // An index can outlive the rows it was made for, so the row is checked against the present
        // count before it is read.
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        // Drawing and screen readers get the same text, with "Untitled" in place of an empty
        // title.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return noteTitle(row(index.row()));
        if (role == Qt::SizeHintRole)
            return QSize(0, noteRowHeight());
        return {};
    }

protected:
    // Identity is the id alone: two notes may both read "Untitled", and a renamed note is still
    // the same one.
    bool sameItem(const CaughtNote& a, const CaughtNote& b) const override { return a.id == b.id; }
};

namespace {

// One line of the note's title, cut short at the end, over a divider.
class NoteRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The width is 0 because paint cuts the title to whatever width the row is given.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(0, noteRowHeight());
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QFont font = viewFont(FontWeight::regular, 14);
        const QString title = index.data(Qt::DisplayRole).toString();
        // The view paints its rows with one painter, so the font and pen set here must not leak
        // into the next row.
        painter->save();
        painter->setFont(font);
        painter->setPen(Palette::text.current());
        painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          QFontMetrics(font).elidedText(title, Qt::ElideRight, option.rect.width()));
        drawBottomLine(*painter, QRectF(option.rect), Palette::border.current());
        painter->restore();
    }
};

// The space belongs to the widget and not to the layout, so hiding the widget removes the gap as
// well. The call replaces all four margins, and returns the widget so that it can be wrapped in
// addWidget.
QWidget* withTopSpace(QWidget* widget, int space) {
    widget->setContentsMargins(0, space, 0, 0);
    return widget;
}

} // namespace

CloudChoiceView::CloudChoiceView(CloudModel& from, QWidget* parent) : QWidget(parent), model(&from) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    headlineLine = cloudLabel(QString(), FontWeight::demiBold, 19, Palette::text, true, this);
    hearAsHeading(*headlineLine);
    sendingText = cloudLabel(QString(), FontWeight::regular, 13, Palette::secondaryText, true, this);
    syncProblemText = cloudLabel(QString(), FontWeight::regular, 13, Palette::warning, true, this);
    storageText = cloudLabel(QString(), FontWeight::regular, 13, Palette::warning, true, this);
    page->addWidget(headlineLine);
    page->addWidget(withTopSpace(sendingText, 3));
    page->addWidget(withTopSpace(syncProblemText, 6));
    page->addWidget(withTopSpace(storageText, 6));

    // The columns: the tag list, and the notes that will sync.
    auto* columns = new QHBoxLayout;
    columns->setContentsMargins(0, 20, 0, 12);
    columns->setSpacing(26);
    // The tag list's functions hold this guarded pointer and not the view, and answer with an
    // empty list or choice once the model is gone.
    const QPointer<CloudModel> watched = model;
    tags = new CloudTagList({[watched] { return watched ? watched->tags() : QStringList(); },
                             [watched] { return watched ? watched->choice() : CloudChoice(); },
                             [watched](const QString& path, std::optional<CloudMark> mark) {
                                 if (watched)
                                     watched->setMark(path, mark);
                             }},
                            model->defaults(), this);
    tags->setFixedWidth(400);
    columns->addWidget(tags, 0);

    noteColumn = new QWidget(this);
    auto* noteStack = new QVBoxLayout(noteColumn);
    noteStack->setContentsMargins(0, 0, 0, 0);
    noteStack->setSpacing(0);
    auto* header = cloudLabel(QStringLiteral("Notes that will sync"), FontWeight::demiBold, 14, Palette::text,
                              true, noteColumn);
    header->setContentsMargins(0, 0, 0, 6);
    hearAsHeading(*header);
    noteStack->addWidget(header);
    noteStack->addWidget(new Hairline(Qt::Horizontal, noteColumn));
    notes = new LazyListView(noteColumn);
    noteRowsModel = new NoteRowsModel(notes);
    notes->setModel(noteRowsModel);
    notes->setItemDelegate(new NoteRowDelegate(notes));
    // Its rows take no clicks and no keys: no Tab stop.
    notes->setFocusPolicy(Qt::NoFocus);
    noteStack->addWidget(notes);
    seeAll = new CloudButton(QString(), CloudButton::linkLook(), noteColumn);
    noteStack->addSpacing(8);
    noteStack->addWidget(seeAll, 0, Qt::AlignLeft);
    // This stretch must remain the last item of the stack: follow finds it as the item at count()
    // - 1 and trades its stretch factor with the list's.
    noteStack->addStretch(1);
    columns->addWidget(noteColumn, 1);
    page->addLayout(columns, 1);

    // The subscription blocks; one shows at a time.
    auto* blocks = new QVBoxLayout;
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(0);
    // The makers fill member pointers and the shared lists of plan buttons and terms lines. The
    // plan block has to be made before the ended block, as keepKeysInBlocks expects the ended
    // block's terms line at the back. The order on the page is set separately by the addWidget
    // calls below.
    connectArea = makeConnectBlock();
    usageArea = makeUsageBlock();
    planArea = makePlanBlock();
    endedArea = makeEndedBlock();
    blocks->addWidget(connectArea);
    blocks->addWidget(withTopSpace(usageArea, 8));
    blocks->addWidget(endedArea);
    blocks->addWidget(planArea);
    checking = cloudLabel(QStringLiteral("Checking your subscription…"), FontWeight::regular, 13,
                          Palette::secondaryText, true, this);
    blocks->addWidget(checking);
    page->addLayout(blocks);

    tooLargeText = cloudLabel(QString(), FontWeight::regular, 13, Palette::secondaryText, true, this);
    page->addWidget(withTopSpace(tooLargeText, 8));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 8, 0, 0);
    footer->setSpacing(10);
    footer->addWidget(
        cloudLabel(QStringLiteral("A note with an excluded tag never syncs. Notes locked in Bear never "
                                  "sync."),
                   FontWeight::regular, 13, Palette::secondaryText, true, this),
        1, Qt::AlignTop);
    deleteAccount = new CloudButton(QStringLiteral("Delete account"),
                                    CloudButton::textLook(Palette::secondaryText, FontWeight::regular), this);
    footer->addWidget(deleteAccount, 0, Qt::AlignTop);
    page->addLayout(footer);

    // Nothing sets the flag back, so the full list stays open until the page is made anew.
    connect(seeAll, &QAbstractButton::clicked, this, [this] {
        seeingAllNotes = true;
        follow();
    });
    connect(deleteAccount, &QAbstractButton::clicked, this, &CloudChoiceView::askToDeleteAccount);
    connect(model, &CloudModel::changed, this, &CloudChoiceView::follow);
    // The tag list has a refresh of its own, as follow does not touch it.
    connect(model, &CloudModel::changed, tags, &CloudTagList::refresh);
    connect(model, &CloudModel::addressNotOpened, this,
            [this](const QUrl& address) { showUnopenedAddress(*this, address); });
    connect(&AppearanceWatcher::shared(), &AppearanceWatcher::appearanceChanged, this,
            [this] { applyColours(); });
    // Must come after all the parts are made, since both calls use member pointers that hold no
    // valid value until then.
    applyColours();
    follow();
}

CloudChoiceView::~CloudChoiceView() = default;

// Reads the rows and not the model's notes, so it gives at most six titles until all are asked
// for, with "Untitled" for empty ones.
QStringList CloudChoiceView::noteTitles() const {
    QStringList titles;
    for (int i = 0; i < noteRowsModel->rowCount(); ++i)
        titles.push_back(noteRowsModel->index(i).data().toString());
    return titles;
}

// Safe to repeat at any time, as it sets each part from the model and the flags and keeps nothing
// from the last run. Without a model the page stays as it was last drawn.
void CloudChoiceView::follow() {
    if (!model)
        return;
    // A plan chosen by keys dims or hides the control that has them; they stay in the blocks.
    QWidget* const focused = QApplication::focusWidget();
    // Must be taken before anything below is hidden or disabled, because Qt moves the focus away
    // from a control at that moment.
    const bool blockHadKeys =
        focused && (planArea->isAncestorOf(focused) || endedArea->isAncestorOf(focused));
    const std::vector<CaughtNote>& caught = model->caught();
    const std::optional<CloudSubscription>& subscription = model->subscription();
    const bool active = subscription && subscription->active;
    const Calendar calendar = Calendar::current();

    headlineLine->setText(cloudHeadline(int64_t(caught.size()), active));
    std::optional<SendingProgress> sending;
    if (model->sending())
        sending = SendingProgress{model->sending()->done, model->sending()->of};
    sendingText->setText(cloudSendingLine(sending, caught.empty()));
    // An absent value hides its line and empties the text too, so no old message is left behind in
    // a hidden label.
    syncProblemText->setVisible(model->syncProblem().has_value());
    syncProblemText->setText(model->syncProblem().value_or(QString()));
    std::optional<int64_t> limit;
    if (model->storage())
        limit = model->storage()->limit;
    const std::optional<QString> full = cloudStorageLine(active, model->waiting(), limit);
    storageText->setVisible(full.has_value());
    storageText->setText(full.value_or(QString()));
    int64_t tooLarge = 0;
    // A negative count adds nothing instead of lowering the total: 2, -1 and 3 give 5.
    for (const CaughtNote& note : caught)
        tooLarge += std::max<int64_t>(0, note.tooLarge);
    const std::optional<QString> tooLargeTextNow = cloudTooLargeLine(tooLarge);
    tooLargeText->setVisible(tooLargeTextNow.has_value());
    tooLargeText->setText(tooLargeTextNow.value_or(QString()));

    // The notes: six, then all of them in a scrolling list once asked.
    noteColumn->setVisible(!caught.empty());
    // With 9 notes this is 6, with 4 it is 4, and with all asked for it is 9. The bound also keeps
    // the iterator below within the list.
    const size_t shown = seeingAllNotes ? caught.size() : std::min<size_t>(caught.size(), shortListLength);
    noteRowsModel->setRows(std::vector<CaughtNote>(caught.begin(), caught.begin() + qsizetype(shown)));
    // Scrolling, the list takes the column's height; short, it keeps its rows' and the rest stays empty.
    auto* noteStack = static_cast<QVBoxLayout*>(noteColumn->layout());
    // One of the two takes the spare height: the list when all notes show (1 and 0), the empty
    // stretch at the end when few do (0 and 1).
    noteStack->setStretchFactor(notes, seeingAllNotes ? 1 : 0);
    noteStack->setStretch(noteStack->count() - 1, seeingAllNotes ? 0 : 1);
    if (seeingAllNotes) {
        // setFixedHeight in the other branch sets both the least and the greatest height, so both
        // must be undone before the list can grow and scroll.
        notes->setMinimumHeight(0);
        notes->setMaximumHeight(QWIDGETSIZE_MAX);
        notes->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        notes->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        // Six rows of 31 make 186, just enough for the rows, so no scroll bar is needed. No notes
        // make 0, with the whole column hidden.
        notes->setFixedHeight(int(shown) * noteRowHeight());
        notes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // Exactly six notes fit the short list, so the button starts at seven, as "See all 7".
    seeAll->setVisible(!seeingAllNotes && caught.size() > shortListLength);
    seeAll->setLabel(QStringLiteral("See all ") + countText(int64_t(caught.size())));

    // The blocks: connect and usage while active, ended with a deletion date, plans once the answer came.
    const std::optional<Seconds> deletion = cloudDeletionDate(subscription);
    connectArea->setVisible(active);
    usageArea->setVisible(active);
    endedArea->setVisible(!active && deletion.has_value());
    planArea->setVisible(!active && !deletion && model->subscriptionKnown());
    checking->setVisible(!active && !deletion && !model->subscriptionKnown() &&
                         model->checkingSubscription());
    address->setText(connectorAddress().toString());
    copy->setLabel(copiedAddress ? QStringLiteral("Copied") : QStringLiteral("Copy"));
    copy->setAccessibleName(copiedAddress ? QStringLiteral("Address copied")
                                          : QStringLiteral("Copy the address"));
    // This sets the label's own state; inside a hidden block it stays unseen until the block
    // shows.
    renewal->setVisible(subscription.has_value());
    if (subscription)
        renewal->setText(cloudRenewalLine(*subscription, calendar));
    usage->setVisible(model->storage().has_value());
    if (model->storage())
        usage->setText(cloudUsageLine(model->storage()->used, model->storage()->limit));
    paying->setVisible(model->waitingToPay());
    if (deletion)
        ended->setText(cloudEndedLine(*deletion, calendar));
    // Covers the buttons of both blocks, so no second plan can be started from either while the
    // model is busy.
    for (CloudButton* plan : plans)
        plan->setEnabled(!model->busy());
    // The accent colour is written into the HTML, so a change of appearance needs this text made
    // again.
    for (QLabel* terms : termsLines)
        terms->setText(cloudTermsHtml(model->base(), Palette::accent.current()));
    // Only a focus that was in the plan or ended block and has since moved is handed on; a focus
    // elsewhere on the page is left alone.
    if (blockHadKeys && QApplication::focusWidget() != focused)
        keepKeysInBlocks();
}

void CloudChoiceView::keepKeysInBlocks() {
    // isVisibleTo asks whether the block would show with the page, so the choice holds even while
    // the page itself is hidden. The terms line is preferred to the plan buttons, which are
    // disabled while the model is busy.
    if (connectArea->isVisibleTo(this))
        copy->setFocus(Qt::OtherFocusReason);
    else if (planArea->isVisibleTo(this))
        planTerms->setFocus(Qt::OtherFocusReason);
    else if (endedArea->isVisibleTo(this))
        termsLines.back()->setFocus(Qt::OtherFocusReason);
    else
        tags->searchField().setFocus(Qt::OtherFocusReason);
}

void CloudChoiceView::askToDeleteAccount() {
    if (!model)
        return;
    // Chooses the wording of the warning only; the deletion itself is the same with or without a
    // subscription.
    const bool active = model->subscription() && model->subscription()->active;
    deletingWholeAccount = true;
    QMessageBox* box = confirm(QStringLiteral("Delete your Quillby account?"), cloudAccountWarning(active),
                               QStringLiteral("Delete account"));
    connect(box, &QMessageBox::finished, this, [this] { deletingWholeAccount = false; });
    connect(box, &QMessageBox::buttonClicked, this, [this, box](QAbstractButton* button) {
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            deleteAccountTask(model);
    });
    box->open();
}

// Returns the dialog unopened, so the caller can connect its signals before calling open. A dialog
// still up is closed first, which leaves one at a time.
QMessageBox* CloudChoiceView::confirm(const QString& title, const QString& message, const QString& action) {
    if (openDialog)
        openDialog->close();
    auto* box = new QMessageBox(this);
    // The box deletes itself after closing, and openDialog, being a QPointer, then turns null
    // without further work.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    box->setText(title);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(message);
    // The callers look for this role to tell a confirmation from a cancel, so it must stay
    // destructive.
    box->addButton(action, QMessageBox::DestructiveRole);
    // Cancel is the default, so pressing Return at once deletes nothing.
    box->setDefaultButton(box->addButton(QMessageBox::Cancel));
    openDialog = box;
    return box;
}

// follow is needed after the tinting, since the links' colour sits in their HTML and retinting the
// widgets does not reach it.
void CloudChoiceView::applyColours() {
    retint(*this);
    notes->setBackground(Palette::background.current());
    follow();
}

} // namespace quillby
