#pragma once

#include <QScrollArea>
#include <QString>
#include <array>

class QLabel;

namespace quillby {

// The main window's "How it works" page: one heading and five short sections on what the program keeps and
// how a note's past comes back. A column at most 620 wide at the left of a scrolling page; it reads no model.
// Main thread.
class HowItWorksView : public QScrollArea {
    Q_OBJECT

public:
    struct Section {
        QString title;
        QString body;
    };

    static inline const QString heading =
        QStringLiteral("Quillby saves every change to your Bear notes, so you can always go back.");
    static inline const std::array<Section, 5> sections{{
        {QStringLiteral("See a note as it was"),
         QStringLiteral("Pick the note under All notes, or under Activity if it changed lately, then pick a "
                        "saved time. The paw at the top of your screen goes straight to the note open in "
                        "Bear.")},
        {QStringLiteral("See what changed"),
         QStringLiteral("Show changes marks what a version added, highlighted, and what it took out, crossed "
                        "out.")},
        {QStringLiteral("Put an old version back"),
         QStringLiteral(
             "Restore this version puts it into Bear at once. Undo is right there, and the version "
             "it replaced stays in the list.")},
        {QStringLiteral("Find a note you trashed"),
         QStringLiteral(
             "Trashed notes keeps every note that is no longer among your Bear notes, with all its "
             "versions. Put back in Bear brings one back.")},
        {QStringLiteral("Your history stays on this computer"),
         QStringLiteral("Nothing is sent anywhere, unless you sign in to Cloud sync and choose the notes it "
                        "sends.")},
    }};
    static constexpr int columnWidth = 620;

    explicit HowItWorksView(QWidget* parent = nullptr);

    // The parts, for tests.
    QWidget& column() const { return *column_; }
    QLabel& headingLabel() const { return *heading_; }
    QLabel& titleLabel(size_t section) const { return *titles[section]; }
    QLabel& bodyLabel(size_t section) const { return *bodies[section]; }

protected:
    // The focus shows as a ring round the page, over the margin of its text.
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void applyColours();

    QWidget* column_;
    QWidget* ring;
    QLabel* heading_;
    std::array<QLabel*, 5> titles{};
    std::array<QLabel*, 5> bodies{};
};

} // namespace quillby
