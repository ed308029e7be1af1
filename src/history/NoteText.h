#pragma once

#include "store/HistoryRecords.h"
#include "ui/AddressOpening.h"
#include "ui/Palette.h"

#include <QTextBrowser>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTextDocument;

namespace quillby {

// The text of one saved version as a rendered note, read-only and selectable, with what it added and
// removed marked when it is given an earlier text. It renders again only when the version or the marking
// changes, so that the page can hand it the same version on every redraw for free.
class NoteText : public QTextBrowser {
    Q_OBJECT

public:
    struct Value {
        int64_t version = 0;
        QString text;
        // The earlier text to mark changes against; none to show the text unmarked.
        std::optional<QString> before;
        std::vector<SavedAttachment> attachments;
        // The text already marked against `before`, when the caller has it; saves marking it twice.
        std::optional<QString> marked;
    };

    // What the view shows now.
    struct Coordinator {
        std::optional<int64_t> shown;
        bool marked = false;
    };

    // Hands a link to the desktop; when nothing takes it, the view says so (openAddress).
    std::function<bool(const QUrl&)> openUrl = openWithDesktop;

    // Inside the text, around it: left and right, top and bottom.
    static constexpr double horizontalInset = 40;
    static constexpr double verticalInset = 22;

    explicit NoteText(QWidget* parent = nullptr);
    ~NoteText() override;

    // Brings the view up to the value: a new version starts at the top and then scrolls to its first change;
    // a change of marking alone keeps the scroll position; anything else does nothing. A hidden view renders
    // once it is shown, at its own width.
    void updateText(const Value& value);

    const Coordinator& coordinator() const { return coordinator_; }
    // How often the text was rendered; each render replaces the document.
    int renders() const { return renders_; }

    // Scrolls so that the change starting at `position` sits 90 pixels below the top, unless it is already
    // in view with 40 to spare; never past the end. Runs by itself after a new marked version.
    void scrollToFirstChange(int position, int end);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void bringUpToDate(bool newVersion);
    void render();
    void rerenderKeepingPosition();
    // Lays the whole text out and sets the scroll range to match; returns the largest scroll.
    int fitScrollRange();
    // The widest an image is drawn: never wider than the text, whether or not the scroll bar shows.
    double imageWidth() const;

    Coordinator coordinator_;
    Value value_;
    // What waits for the view to be shown: whether a new version waits, or only a new rendering of it.
    std::optional<bool> pendingNewVersion;
    double renderedImageWidth = 0;
    std::unique_ptr<QTextDocument> rendered;
    int renders_ = 0;
};

// The first range, in text order, that carries the changed attribute: its start and end; none when the
// document marks nothing.
std::optional<std::pair<int, int>> firstChangedRange(const QTextDocument& document);

} // namespace quillby
