/*
 * Shows one setup page at a time and swaps it when the facts behind it change. A signal from the
 * model or the saver runs refresh(), which gathers those facts and has setupPage() turn them into
 * a value. Only a value unlike `shown` reaches build(), which replaces the `content` widget below
 * the lasting icon and lets fitHeight() size the view and its window. A press travels the other
 * way: pressed() acts on the kind of `shown`, which therefore has to match the widgets on screen.
 */
#include "app/SetupView.h"

#include "app/AppIcon.h"
#include "app/SetupModel.h"
#include "bear/Saver.h"
#include "platform/BearPaths.h"
#include "platform/Files.h"
#include "platform/UserDefaults.h"
#include "ui/AccessibleParts.h"
#include "ui/AddressOpening.h"
#include "ui/PlainButton.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace quillby {

namespace {

constexpr int listSpacing = 4;

// A page title: the application font, larger by 17 to 13, demi-bold.
QFont titleFont() {
    QFont font = QApplication::font();
    // A font has its size in points or in pixels, and the unit not in use reads -1, so the one
    // that is set gets scaled: 13 points become 17, and 20 pixels become 26.15, rounded to 26.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 17.0 / 13.0);
    else
        font.setPixelSize(qRound(font.pixelSize() * 17.0 / 13.0));
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

SetupView::SetupView(SetupModel& model, Saver& saver, std::function<void()> showHowItWorks, QWidget* parent)
    : QWidget(parent), openUrl(openWithDesktop), model(model), saver(saver),
      showHowItWorks(std::move(showHowItWorks)) {
    // The width first, so that wrapping labels know theirs when the height is fitted.
    setFixedWidth(pageWidth);
    stack = new QVBoxLayout(this);
    stack->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
    stack->setSpacing(pageSpacing);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setFixedSize(iconSize, iconSize);
    // The pixmap is fetched for the pixel ratio known at construction; scaled contents then fit
    // whatever size comes back into the square label.
    icon->setPixmap(appIcon().pixmap(QSize(iconSize, iconSize), devicePixelRatioF()));
    icon->setScaledContents(true);
    stack->addWidget(icon, 0, Qt::AlignLeft);

    // Outside a dialog no button is the default one, so Return and Enter are caught here.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        // `button_` is looked up at the press, not captured, because build() replaces it with each
        // page and leaves it null on a page without a button.
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (button_)
                button_->click();
        });
    }

    connect(&model, &SetupModel::changed, this, &SetupView::refresh);
    connect(&saver, &Saver::stateChanged, this, &SetupView::refresh);
    // With `built` still false this first call builds even a page equal to a default `SetupPage`,
    // so `title_` is set before anyone can call titleLabel(), which dereferences it.
    refresh();
}

SetupView::~SetupView() = default;

void SetupView::refresh() {
    const BearAccess& access = model.access();
    SetupPlaces places;
    places.historyFolder = saver.historyFolder;
    places.bearDatabase = bearDatabasePath();
    // The path is searched for a blocked part only when permission is what is lacking; if none is
    // found, the fields for it keep their defaults.
    if (access.kind == BearAccess::Kind::noPermission)
        if (const std::optional<BlockedPart> blocked = firstBlockedPart(places.bearDatabase)) {
            places.unreadablePart = blocked->path;
            places.unreadablePartIsFolder = blocked->isFolder;
        }
    // A flag that was never written counts as false.
    const SetupPage page = setupPage(access, boolDefault(SetupModel::hasReadBearKey).value_or(false),
                                     boolDefault(welcomeWasSeenKey).value_or(false), saver.state(), places);
    // An equal page keeps its widgets, so a signal that changes nothing visible neither rebuilds
    // the page nor invalidates the label and button pointers handed out.
    if (built && page == shown)
        return;
    // Stored before build(), which takes all its texts from `shown`.
    shown = page;
    built = true;
    build();
}

// Labels become children of `content`, so that widget must exist before the first call, and they
// are deleted along with it. A plain text shows any markup in it literally; the others pass
// through inlineMarkdownHtml().
QLabel* SetupView::addLabel(QVBoxLayout& layout, const QString& text, bool plain) {
    auto* label = new QLabel(content);
    label->setTextFormat(plain ? Qt::PlainText : Qt::RichText);
    label->setText(plain ? text : inlineMarkdownHtml(text));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    layout.addWidget(label);
    return label;
}

void SetupView::build() {
    // The old page may be the one whose button is being pressed: it goes once that press is over.
    if (content) {
        // Deletion waits for the event loop, so the old page is hidden and taken out of the layout
        // now; otherwise it would still count in the height fitted below.
        content->hide();
        stack->removeWidget(content);
        content->deleteLater();
    }
    content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(pageSpacing);

    title_ = addLabel(*layout, shown.title, true);
    title_->setObjectName(QStringLiteral("title"));
    hearAsHeading(*title_);
    title_->setFont(titleFont());
    text_ = shown.text.isEmpty() ? nullptr : addLabel(*layout, shown.text, shown.textIsPlain);
    // These pointers belong to the old page and would dangle once it is deleted, so each is reset
    // or replaced even when the new page lacks that part.
    list_.clear();
    if (!shown.list.isEmpty()) {
        auto* lines = new QVBoxLayout;
        lines->setSpacing(listSpacing);
        for (const QString& line : shown.list)
            list_.push_back(addLabel(*lines, line, shown.listIsPlain));
        layout->addLayout(lines);
    }
    secondary_ = nullptr;
    if (!shown.secondary.isEmpty()) {
        secondary_ = addLabel(*layout, shown.secondary, false);
        secondary_->setForegroundRole(QPalette::PlaceholderText);
    }
    button_ = nullptr;
    if (!shown.button.isEmpty()) {
        button_ = new RingPushButton(shown.button, content);
        button_->setAutoDefault(false);
        layout->addWidget(button_, 0, Qt::AlignLeft);
        connect(button_, &QPushButton::clicked, this, &SetupView::pressed);
    }
    stack->addWidget(content);
    // A widget added to a window on screen stays hidden until it is shown.
    content->show();
    fitHeight();
}

// Wrapped labels make the height depend on the width, hence a height asked for at `pageWidth`,
// margins included. The layout is activated first so that the answer covers the page just put in.
// A view that is its own window needs no more than its fixed height.
void SetupView::fitHeight() {
    stack->activate();
    setFixedHeight(stack->totalHeightForWidth(pageWidth));
    if (QWidget* host = window(); host != this)
        host->adjustSize();
}

void SetupView::pressed() {
    switch (shown.kind) {
    case SetupPageKind::found:
        if (showHowItWorks)
            showHowItWorks();
        break;
    case SetupPageKind::bearMissing:
        // Address and opener are public fields read at the press, so replacing them after
        // construction takes effect.
        openAddress(*this, bearSite, openUrl);
        break;
    case SetupPageKind::welcome:
        // The flag is written before the announcement because refresh() reads it back from the
        // user defaults; the other way round it could choose the welcome page again.
        setBoolDefault(welcomeWasSeenKey, true);
        model.announceChange();
        break;
    case SetupPageKind::unreadable:
    case SetupPageKind::notOpenedYet:
    case SetupPageKind::permission:
    case SetupPageKind::permissionLost:
    case SetupPageKind::libraryMissing:
    case SetupPageKind::savingStopped:
        break;
    }
}

} // namespace quillby
