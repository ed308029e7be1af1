#include "cloud/CloudSyncView.h"

#include "cloud/CloudChoiceView.h"
#include "cloud/CloudLook.h"
#include "cloud/CloudTagList.h"
#include "ui/AccessibleParts.h"
#include "ui/UnicodeText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace quillby {

namespace {

// Greatest width of the frame while a sign-in page shows; follow() lifts it for the chooser page.
constexpr int pageWidth = 460;

// Reads the step when it runs: a click queued behind a change of step asks for nothing.
QCoro::Task<> sendNewCode(QPointer<CloudModel> model) {
    if (model && model->step().kind == CloudModel::Step::Kind::waitingForCode)
        co_await model->sendCode(model->step().email);
}

// The second call starts only while the view is still on screen.
QCoro::Task<> refreshOnShow(QPointer<CloudModel> model, QPointer<QWidget> view) {
    if (!model)
        co_return;
    co_await model->refresh();
    // Both pointers are tested again after the wait, because the event loop runs meanwhile and can
    // delete the model or the view.
    if (!model || !view || !view->isVisible())
        co_return;
    co_await model->refreshSubscription();
}

// Spaces and tabs, not line breaks: what the button checks before it asks.
bool isEmptyAddress(const QString& text) {
    // Closes in from both ends: for a space and a tab, `from` reaches 2 and meets `to`, so the
    // text counts as empty. For "a b" neither end moves, 0 and 3 differ, and the inner space does
    // not matter.
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t'))
        ++from;
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t'))
        --to;
    return from == to;
}

QWidget* pageWithTitle(const QString& title, QLabel*& lead, const QString& leadText, QLineEdit*& field,
                       const QString& placeholder, CloudButton*& button, const QString& buttonText,
                       QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel* heading = cloudLabel(title, FontWeight::demiBold, 19, Palette::text, false, page);
    hearAsHeading(*heading);
    column->addWidget(heading);
    column->addSpacing(6);
    lead = cloudLabel(leadText, FontWeight::regular, 14, Palette::text, true, page);
    column->addWidget(lead);
    column->addSpacing(16);
    field = new QLineEdit(page);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    styleField(*field);
    column->addWidget(field);
    column->addSpacing(10);
    button = new CloudButton(buttonText, CloudButton::mainLook(), page);
    column->addWidget(button, 0, Qt::AlignLeft);
    return page;
}

} // namespace

CloudSyncView::CloudSyncView(CloudModel& from, QWidget* parent)
    : QWidget(parent), model(&from), seenStep(from.step()) {
    // The page scrolls when the window is too small for it, so that nothing covers anything.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    // Tab goes to the controls on the page, which the area scrolls into view; the area is no stop itself.
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setWidgetResizable(true);
    // Up and down only: the page's texts wrap to the width there is.
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroller);
    auto* sheet = new QWidget(scroller);
    sheet->setAutoFillBackground(false);
    auto* margins = new QVBoxLayout(sheet);
    margins->setContentsMargins(24, 20, 24, 20);
    margins->setSpacing(0);
    frame = new QWidget(sheet);
    // Capped by a greatest width, the frame stays at the leading edge.
    margins->addWidget(frame, 1);
    scroller->setWidget(sheet);
    content = new QVBoxLayout(frame);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);

    QLabel* blurb = nullptr;
    emailPage = pageWithTitle(QStringLiteral("Cloud sync"), blurb,
                              QStringLiteral("Keep the notes you choose online, so any AI can read and edit "
                                             "them, even with your computer off."),
                              email, emailPlaceholder, sendCode, QStringLiteral("Send code"), frame);
    codePage = pageWithTitle(QStringLiteral("Check your email"), codeSent, QString(), code, codePlaceholder,
                             signIn, QStringLiteral("Sign in"), frame);
    auto* links = new QHBoxLayout;
    links->setContentsMargins(0, 14, 0, 0);
    links->setSpacing(18);
    newCode = new CloudButton(QStringLiteral("Send a new code"), CloudButton::linkLook(), codePage);
    otherEmail = new CloudButton(QStringLiteral("Use another email"), CloudButton::linkLook(), codePage);
    links->addWidget(newCode);
    links->addWidget(otherEmail);
    links->addStretch(1);
    static_cast<QVBoxLayout*>(codePage->layout())->addLayout(links);

    content->addWidget(emailPage);
    content->addWidget(codePage);
    problem = cloudLabel(QString(), FontWeight::regular, 13, Palette::warning, true, frame);
    problem->setContentsMargins(0, 12, 0, 0);
    content->addWidget(problem);
    // Keeps the sign-in pages at the top; the chooser page takes the height itself.
    content->addStretch(1);

    connect(email, &QLineEdit::textChanged, this, &CloudSyncView::follow);
    connect(code, &QLineEdit::textChanged, this, &CloudSyncView::follow);
    connect(email, &QLineEdit::returnPressed, this, &CloudSyncView::startSendCode);
    connect(sendCode, &QAbstractButton::clicked, this, &CloudSyncView::startSendCode);
    connect(code, &QLineEdit::returnPressed, this, &CloudSyncView::startSignIn);
    connect(signIn, &QAbstractButton::clicked, this, &CloudSyncView::startSignIn);
    connect(newCode, &QAbstractButton::clicked, this, [this] { sendNewCode(model); });
    connect(otherEmail, &QAbstractButton::clicked, this, [this] {
        if (!model)
            return;
        model->setStep(CloudModel::Step::signedOut());
        model->setProblem(std::nullopt);
    });
    connect(model, &CloudModel::changed, this, &CloudSyncView::follow);
    connect(&AppearanceWatcher::shared(), &AppearanceWatcher::appearanceChanged, this,
            [this] { applyColours(); });
    setAutoFillBackground(true);
    applyColours();
    follow();
}

CloudSyncView::~CloudSyncView() = default;

// Asks isVisibleTo(frame), not isVisible(), so the answer is right even while the whole view is
// hidden.
QWidget* CloudSyncView::page() const {
    if (chooser)
        return chooser;
    return codePage->isVisibleTo(frame) ? codePage : emailPage;
}

void CloudSyncView::follow() {
    if (!model)
        return;
    const CloudModel::Step step = model->step();
    if (!(step == seenStep)) {
        seenStep = step;
        code->clear();
    }
    // Whether the keys were on this page before a field that goes away lets them fall elsewhere.
    QWidget* const focused = QApplication::focusWidget();
    const bool hadKeys = focused && isAncestorOf(focused);
    const bool signedIn = step.kind == CloudModel::Step::Kind::signedIn;
    const bool waiting = step.kind == CloudModel::Step::Kind::waitingForCode;
    // A new sign-in gets a new chooser page, its own flags starting again.
    if (signedIn && !chooser) {
        chooser = new CloudChoiceView(*model, frame);
        content->insertWidget(2, chooser, 1);
        frame->setMaximumWidth(QWIDGETSIZE_MAX);
        content->setStretch(content->count() - 1, 0);
    } else if (!signedIn && chooser) {
        delete chooser;
        chooser = nullptr;
    }
    if (!signedIn) {
        frame->setMaximumWidth(pageWidth);
        content->setStretch(content->count() - 1, 1);
    }
    // Without an answer from the keyring nobody is known to be signed out: only the problem line shows.
    emailPage->setVisible(step.kind == CloudModel::Step::Kind::signedOut && model->passKnown());
    codePage->setVisible(waiting);
    if (waiting)
        codeSent->setText(QStringLiteral("We sent a 6-digit code to ") + step.email + u'.');

    const bool busy = model->busy();
    sendCode->setEnabled(!isEmptyAddress(email->text()) && !busy);
    signIn->setEnabled(!code->text().isEmpty() && !busy);
    newCode->setEnabled(!busy);
    otherEmail->setEnabled(!busy);

    problem->setVisible(model->problem().has_value());
    problem->setText(model->problem().value_or(QString()));

    // The field that comes on screen takes the keyboard focus.
    const Page now = signedIn                        ? Page::chooser
                     : waiting                       ? Page::code
                     : emailPage->isVisibleTo(frame) ? Page::email
                                                     : Page::none;
    if (now != shownPage) {
        shownPage = now;
        focusField();
        // Signed in from the code field, the keys go on to the chooser's first control.
        if (now == Page::chooser && hadKeys && isVisible())
            chooser->tagList().searchField().setFocus(Qt::OtherFocusReason);
    }
}

void CloudSyncView::focusField() {
    if (isVisible() && (shownPage == Page::code || shownPage == Page::email))
        (shownPage == Page::code ? code : email)->setFocus(Qt::OtherFocusReason);
}

void CloudSyncView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each time it comes on screen, not when a minimised window comes back.
    if (!event->spontaneous())
        refreshOnShow(model, this);
    // Needed here as well as in follow(), since a page chosen while the view was hidden got no
    // focus then.
    focusField();
}

void CloudSyncView::startSendCode() {
    if (model)
        model->sendCode(email->text());
}

void CloudSyncView::startSignIn() {
    if (model)
        model->signIn(code->text());
}

void CloudSyncView::applyColours() {
    retint(*this);
    styleField(*email);
    styleField(*code);
}

} // namespace quillby
