/*
 * Shows a search field above either the note list or a centred message, and hands the chosen note
 * to the `open` callback. Typing goes to the model, which reloads and emits `changed`; that signal
 * queues a refresh, which brings the model's state back into the field, the rows and the message.
 * The constructor calls refresh last, because refresh and applyColours use the field, the list and
 * the message without checking that they exist.
 */
#include "history/FindNoteView.h"

#include "history/FindNoteModel.h"
#include "history/NoteListModel.h"
#include "ui/Hairline.h"
#include "ui/Symbols.h"
#include "ui/UnicodeText.h"
#include "ui/ViewLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quillby {

namespace {

constexpr int searchHorizontal = 18;
constexpr int searchVertical = 12;
constexpr int searchSpacing = 8;
constexpr int symbolSize = 15;
constexpr int messageInset = 32;
// The characters of a search that the empty list's sentence repeats: a pasted page would bury the page.
constexpr qsizetype searchShown = 60;

// One of our symbols in a colour of the palette, resolved whenever it is drawn.
class SymbolView : public QWidget {
public:
    SymbolView(QString name, PaletteColour colour, int size, QWidget* parent)
        : QWidget(parent), name(std::move(name)), colour(colour) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        drawSymbol(painter, name, QRectF(rect()), colour.current());
    }

private:
    QString name;
    PaletteColour colour;
};

} // namespace

FindNoteView::FindNoteView(FindNoteModel& model, Open open, QWidget* parent)
    : QWidget(parent), model(model), open(std::move(open)) {
    setAutoFillBackground(true);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* search = new QHBoxLayout;
    search->setContentsMargins(searchHorizontal, searchVertical, searchHorizontal, searchVertical);
    search->setSpacing(searchSpacing);
    auto* glass = new SymbolView(QStringLiteral("magnifyingglass"), Palette::secondaryText, symbolSize, this);
    search->addWidget(glass, 0, Qt::AlignVCenter);
    field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("search"));
    field->setFrame(false);
    field->setFont(viewFont(FontWeight::regular, 15));
    field->setText(model.search());
    search->addWidget(field, 1, Qt::AlignVCenter);
    page->addLayout(search);
    page->addWidget(new Hairline(Qt::Horizontal, this));

    content = new QStackedWidget(this);
    message_ = new QLabel(content);
    message_->setObjectName(QStringLiteral("message"));
    message_->setFont(viewFont(FontWeight::regular, 14));
    // The message can repeat the typed search or an error's text; as plain text, any markup in
    // them shows literally instead of being rendered.
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignCenter);
    message_->setMargin(messageInset);
    content->addWidget(message_);
    list = new LazyListView(content);
    list->setObjectName(QStringLiteral("noteList"));
    rows = new NoteListModel(this);
    list->setModel(rows);
    list->setItemDelegate(new NoteListDelegate(*rows, list));
    content->addWidget(list);
    page->addWidget(content, 1);

    connect(&model, &FindNoteModel::changed, this, &FindNoteView::scheduleRefresh);
    // Colours are taken as the parts are drawn: a redraw is all a new appearance needs.
    connect(&AppearanceWatcher::shared(), &AppearanceWatcher::appearanceChanged, this, [this] {
        refresh();
        list->viewport()->update();
    });
    // textEdited comes from the user's editing and not from setText, so a refresh that writes the
    // model's search into the field does not call setSearch again.
    connect(field, &QLineEdit::textEdited, this,
            [this](const QString& text) { this->model.setSearch(text); });
    connect(field, &QLineEdit::returnPressed, this, [this] {
        // Takes the note from the model rather than from the rows, which may still wait for their
        // queued refresh after the last keystroke.
        if (!this->model.notes().empty())
            this->open(this->model.notes().front());
    });
    const auto openRow = [this](const QModelIndex& index) {
        // A copy: opening may change the list under it.
        const NoteSummary note = rows->row(index.row());
        this->open(note);
    };
    connect(list, &LazyListView::rowClicked, this, openRow);
    connect(list, &LazyListView::rowPressed, this, openRow);
    refresh();
}

FindNoteView::~FindNoteView() = default;

bool FindNoteView::searching() const {
    // Tells whether the field has the keyboard focus, not whether it holds a search text.
    return field->hasFocus();
}

bool FindNoteView::showsList() const {
    return content->currentWidget() == list;
}

void FindNoteView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The field takes the focus whenever the page is shown, so typing searches at once.
    field->setFocus(Qt::OtherFocusReason);
}

void FindNoteView::scheduleRefresh() {
    // One edit can emit `changed` several times, for the search, the notes and the problem. The
    // flag folds these into one queued refresh, which runs from the event loop after the model's
    // reload has returned.
    if (refreshPending)
        return;
    refreshPending = true;
    QMetaObject::invokeMethod(this, &FindNoteView::refresh, Qt::QueuedConnection);
}

QString FindNoteView::emptyText() const {
    const bool trashed = model.place() == NotePlace::noLongerInBear;
    // The order matters: a failed reload also empties the notes, so the problem is answered before
    // the search, or a read error would pass for a search without matches. The search is tested
    // trimmed, so a field holding only spaces gets one of the general sentences below.
    if (const std::optional<QString>& problem = model.problem())
        return QStringLiteral("The history could not be read. Your computer answered: ") + *problem;
    if (const QString search = model.trimmedSearch(); !search.isEmpty())
        return QStringLiteral("No ") + (trashed ? QStringLiteral("trashed ") : QString()) +
               QStringLiteral("note has \u201C") + shortenedTo(search, searchShown) +
               QStringLiteral("\u201D in its title.");
    if (trashed)
        return QStringLiteral(
            "No trashed notes. A note you trash in Bear shows here, with every version it had.");
    return QStringLiteral("No notes saved yet.");
}

void FindNoteView::refresh() {
    // Cleared first, so that a change arriving while the refresh runs queues another one instead
    // of being dropped.
    refreshPending = false;
    applyColours();
    const bool trashed = model.place() == NotePlace::noLongerInBear;
    field->setPlaceholderText(trashed ? trashedPlaceholder : inBearPlaceholder);
    // Reads back the placeholder, so it must follow the line that sets it.
    field->setAccessibleName(field->placeholderText());
    list->setAccessibleName(trashed ? QStringLiteral("Trashed notes") : QStringLiteral("All notes"));
    // The model may change the search itself (a visit of the place clears it).
    if (field->text() != model.search())
        field->setText(model.search());
    rows->setClock(clock(), calendar());
    rows->setRows(model.notes());
    // A problem or an empty list brings up the message. Its text is made only then, so message_
    // keeps an older sentence while the list is shown.
    if (!model.problem() && !model.notes().empty()) {
        content->setCurrentWidget(list);
    } else {
        message_->setText(emptyText());
        content->setCurrentWidget(message_);
    }
}

void FindNoteView::applyColours() {
    const QColor background = Palette::background.current();
    setColours(*this, Palette::text.current(), background);
    // Starts from the field's own palette, so that the roles not set here keep their colours.
    QPalette colours = field->palette();
    colours.setColor(QPalette::Text, Palette::text.current());
    colours.setColor(QPalette::Base, background);
    colours.setColor(QPalette::PlaceholderText, Palette::secondaryText.current());
    field->setPalette(colours);
    setColours(*message_, Palette::secondaryText.current(), background);
    list->setBackground(background);
    update();
}

} // namespace quillby
