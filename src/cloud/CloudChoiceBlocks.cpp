// The subscription and connector blocks of the signed-in page.
#include "cloud/CloudChoiceView.h"
#include "cloud/CloudLook.h"
#include "cloud/CloudPageText.h"
#include "ui/AddressOpening.h"
#include "ui/Hairline.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

namespace quillby {

namespace {

// The actions that need the stored pass read it when they run, and do nothing without one.
template <typename Call> QCoro::Task<> withPass(QPointer<CloudModel> model, Call call) {
    // The QPointer turns null once the model is deleted, so a late click ends here. Model and call
    // are both taken by value, which keeps them in the coroutine's frame until the awaited task
    // ends, long after the click handler that started it has returned.
    if (!model)
        co_return;
    // Read at the moment of the action, so a button made before the user signed in again still
    // sends the pass stored now.
    const std::optional<CloudPass> pass = model->storedPass();
    if (!pass)
        co_return;
    co_await call(*model, pass->token);
}

// Giving the block to the layout's constructor installs the layout on it, so callers only fill the
// stack.
QVBoxLayout* blockStack(QWidget* block) {
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    return stack;
}

// A divider with 8 points below it, as each block begins.
void addDivider(QVBoxLayout* stack, QWidget* block) {
    // The stack's own spacing of 4 from blockStack adds to the 4 put in here, which makes the 8;
    // changing either one moves the first line of the block.
    stack->addWidget(new Hairline(Qt::Horizontal, block));
    stack->addSpacing(4);
}

// The row has no parent yet: the caller must hand it to addLayout or setLayout, which then owns
// it.
QHBoxLayout* row(int spacing) {
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    return line;
}

// A line of links whose keyboard focus is always on one of its links, drawn marked: Tab (or a hand-over)
// enters at the first link and Shift-Tab at the last, never on the line with none marked.
class LinksLine : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // The base class handles the event first; the step to a link then builds on the state it
    // leaves.
    void focusInEvent(QFocusEvent* event) override {
        QLabel::focusInEvent(event);
        const Qt::FocusReason reason = event->reason();
        // keepKeysInBlocks hands the focus over with OtherFocusReason, so that reason counts as
        // entering too. A mouse click does not, and leaves the marking to QLabel.
        const bool entered = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                             reason == Qt::OtherFocusReason;
        // QLabel marks a focused link by selecting its text, so a selection means a link is marked
        // already and another step would skip past it. The argument is true for forward, which
        // reaches the first link, and false for Shift-Tab, which reaches the last.
        if (entered && !hasSelectedText())
            focusNextPrevChild(reason != Qt::BacktabFocusReason);
    }
};

} // namespace

// An empty address once the model is gone; follow shows this same value in the address line.
QUrl CloudChoiceView::connectorAddress() const {
    return model ? cloudPageAddress(model->base(), QStringLiteral("mcp")) : QUrl();
}

// The address comes from connectorAddress and not from the label, which may draw it shortened. The
// flag is never lowered again, so the button reads "Copied" for the rest of this page's life;
// follow does the relabelling.
void CloudChoiceView::copyAddress() {
    QClipboard& clipboard = *QApplication::clipboard();
    clipboard.clear();
    clipboard.setText(connectorAddress().toString());
    copiedAddress = true;
    follow();
}

// Builds the parts only. The address text and the button's label and accessible name are set by
// follow, which also shows the block only while the subscription is active.
QWidget* CloudChoiceView::makeConnectBlock() {
    auto* block = new QWidget(this);
    QVBoxLayout* stack = blockStack(block);
    addDivider(stack, block);
    QHBoxLayout* line = row(14);
    line->addWidget(
        cloudLabel(QStringLiteral("Connect an AI"), FontWeight::demiBold, 14, Palette::text, false, block));
    line->addStretch(1);
    // A long address is shortened in the middle rather than widening the page; Copy copies all of it.
    address = new MiddleElidedLabel(block);
    address->setTextFormat(Qt::PlainText);
    address->setFont(viewFont(FontWeight::regular, 14));
    tint(*address, Palette::text);
    address->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    line->addWidget(address);
    CloudButton::Look copyLook = CloudButton::linkLook();
    copyLook.dimsWhenDisabled = true;
    // The least width and the right alignment hold the label at the row's right edge when it
    // changes between "Copy" and "Copied".
    copyLook.minimumWidth = 48;
    copyLook.alignment = Qt::AlignRight;
    copy = new CloudButton(QStringLiteral("Copy"), copyLook, block);
    line->addWidget(copy);
    stack->addLayout(line);
    stack->addWidget(
        cloudLabel(QStringLiteral("Add this address as a connector in Claude, or any AI that takes one. "
                                  "You sign in there once."),
                   FontWeight::regular, 13, Palette::secondaryText, true, block));
    connect(copy, &QAbstractButton::clicked, this, &CloudChoiceView::copyAddress);
    return block;
}

// Has no divider of its own because it shows together with the connect block, right below it, and
// that block brings one.
QWidget* CloudChoiceView::makeUsageBlock() {
    auto* block = new QWidget(this);
    QVBoxLayout* stack = blockStack(block);
    QHBoxLayout* line = row(10);
    renewal = cloudLabel(QString(), FontWeight::regular, 13, Palette::secondaryText, true, block);
    // The line takes the row's room and wraps only where the row is too narrow for it.
    line->addWidget(renewal, 1);
    line->addStretch(0);
    CloudButton::Look manageLook = CloudButton::linkLook();
    manage = new CloudButton(QStringLiteral("Manage subscription"), manageLook, block);
    line->addWidget(manage);
    stack->addLayout(line);
    usage = cloudLabel(QString(), FontWeight::regular, 13, Palette::secondaryText, true, block);
    stack->addWidget(usage);
    // The lambda reads the model member when clicked, and withPass checks it for null, so nothing
    // about the model is fixed when the button is made.
    connect(manage, &QAbstractButton::clicked, this, [this] {
        withPass(model, [](CloudModel& m, QString token) { return m.manageSubscription(std::move(token)); });
    });
    return block;
}

// Runs once for the plan block and once for the ended block and appends to the shared list each
// time, so plans ends up with four buttons: monthly, yearly, monthly, yearly. follow enables or
// disables them together.
QWidget* CloudChoiceView::makePlanButtons(QWidget* parent) {
    auto* holder = new QWidget(parent);
    QHBoxLayout* line = row(8);
    holder->setLayout(line);
    const std::pair<QString, CloudPlan> offered[] = {{QStringLiteral("$1.99 a month"), CloudPlan::monthly},
                                                     {QStringLiteral("$19.99 a year"), CloudPlan::yearly}};
    for (const auto& [label, plan] : offered) {
        auto* button = new CloudButton(label, CloudButton::planLook(), holder);
        line->addWidget(button, 0, Qt::AlignVCenter);
        plans.push_back(button);
        // Each button needs its own copy of the plan, as the loop variable is gone by the time of
        // a click.
        connect(button, &QAbstractButton::clicked, this, [this, plan = plan] {
            withPass(model,
                     [plan](CloudModel& m, QString token) { return m.subscribe(plan, std::move(token)); });
        });
    }
    return holder;
}

// The text stays empty here, since the links carry the accent colour inside their HTML and follow
// writes it anew. Each line made is appended to termsLines, and the order matters:
// keepKeysInBlocks takes the last one for the ended block's.
QLabel* CloudChoiceView::makeTermsLine(QWidget* parent) {
    auto* terms = new LinksLine(parent);
    terms->setTextFormat(Qt::RichText);
    terms->setFont(viewFont(FontWeight::regular, 13));
    // openUrl is read at the click, so a function put in its place after the page was made is the
    // one used.
    connect(terms, &QLabel::linkActivated, this,
            [this](const QString& link) { openAddress(*this, QUrl(link), openUrl); });
    // Keyboard access to links also makes QLabel accept focus by Tab, which LinksLine relies on.
    terms->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    tint(*terms, Palette::secondaryText);
    termsLines.push_back(terms);
    return terms;
}

QWidget* CloudChoiceView::makePlanBlock() {
    auto* block = new QWidget(this);
    QVBoxLayout* stack = blockStack(block);
    addDivider(stack, block);
    QHBoxLayout* line = row(10);
    line->addWidget(cloudLabel(QStringLiteral("Subscribe to start syncing"), FontWeight::demiBold, 14,
                               Palette::text, false, block));
    line->addStretch(1);
    line->addWidget(makePlanButtons(block));
    stack->addLayout(line);
    stack->addWidget(cloudLabel(QStringLiteral("Includes 5 GB for attachments."), FontWeight::regular, 13,
                                Palette::secondaryText, false, block));
    // Shown only while the model waits for a payment; follow switches it.
    paying = cloudLabel(QStringLiteral("Finish paying in your browser. Syncing starts here by itself."),
                        FontWeight::regular, 13, Palette::secondaryText, true, block);
    stack->addWidget(paying);
    planTerms = makeTermsLine(block);
    stack->addWidget(planTerms);
    return block;
}

QWidget* CloudChoiceView::makeEndedBlock() {
    auto* block = new QWidget(this);
    QVBoxLayout* stack = blockStack(block);
    addDivider(stack, block);
    stack->addWidget(cloudLabel(QStringLiteral("Your subscription ended"), FontWeight::demiBold, 14,
                                Palette::text, false, block));
    // Filled by follow only when there is a deletion date, which is also the condition for showing
    // this block.
    ended = cloudLabel(QString(), FontWeight::regular, 13, Palette::secondaryText, true, block);
    stack->addWidget(ended);
    QHBoxLayout* line = row(10);
    line->setContentsMargins(0, 6, 0, 0);
    deleteNow = new CloudButton(QStringLiteral("Delete now"), CloudButton::linkLook(), block);
    line->addWidget(deleteNow);
    line->addStretch(1);
    line->addWidget(cloudLabel(QStringLiteral("Subscribe again"), FontWeight::regular, 13,
                               Palette::secondaryText, false, block));
    line->addWidget(makePlanButtons(block));
    stack->addLayout(line);
    stack->addWidget(makeTermsLine(block));
    connect(deleteNow, &QAbstractButton::clicked, this, &CloudChoiceView::askToDeleteCopy);
    return block;
}

void CloudChoiceView::askToDeleteCopy() {
    deletingCopy = true;
    QMessageBox* box =
        confirm(QStringLiteral("Delete your cloud copy now?"),
                QStringLiteral("Your notes stay in Bear. AIs lose them for good until you subscribe again."),
                QStringLiteral("Delete"));
    connect(box, &QMessageBox::finished, this, [this] { deletingCopy = false; });
    // The button is told by its role and not by its text, so rewording the dialog cannot change
    // what is deleted. Cancel has another role and does nothing here.
    connect(box, &QMessageBox::buttonClicked, this, [this, box](QAbstractButton* button) {
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            withPass(model, [](CloudModel& m, QString token) { return m.deleteCloudCopy(std::move(token)); });
    });
    box->open();
}

} // namespace quillby
