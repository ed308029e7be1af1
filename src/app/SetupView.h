#pragma once

#include "app/SetupPages.h"

#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quillby {

class Saver;
class SetupModel;

// The setup window's content: one page at a time, chosen from Bear's access, the two flags of the user
// defaults and, on the found page, the saving state. In the system's fonts and colours, 460 wide and as tall
// as its page. Return presses the page's button. Main thread.
class SetupView : public QWidget {
    Q_OBJECT

public:
    static inline const QString welcomeWasSeenKey = QStringLiteral("welcomeWasSeen");
    static constexpr int pageWidth = 460;
    static constexpr int pagePadding = 28;
    static constexpr int pageSpacing = 14;
    static constexpr int iconSize = 48;

    SetupView(SetupModel& model, Saver& saver, std::function<void()> showHowItWorks,
              QWidget* parent = nullptr);
    ~SetupView() override;

    // Where "Get Bear" leads.
    QUrl bearSite{QStringLiteral("https://bear.app")};
    // Hands an address to the desktop; when nothing takes it, the window says so and offers to copy it.
    std::function<bool(const QUrl&)> openUrl;

    // Chooses the page again, reading the flags afresh; it runs by itself on every change it follows.
    void refresh();

    const SetupPage& page() const { return shown; }
    // The parts of the page shown, for tests; the button is null on a page without one.
    QLabel& titleLabel() const { return *title_; }
    QLabel* textLabel() const { return text_; }
    const std::vector<QLabel*>& listLabels() const { return list_; }
    QLabel* secondaryLabel() const { return secondary_; }
    QPushButton* button() const { return button_; }

private:
    void build();
    void pressed();
    QLabel* addLabel(QVBoxLayout& layout, const QString& text, bool plain);
    void fitHeight();

    SetupModel& model;
    Saver& saver;
    std::function<void()> showHowItWorks;
    SetupPage shown;
    bool built = false;

    QVBoxLayout* stack;
    QWidget* content = nullptr;
    QLabel* title_ = nullptr;
    QLabel* text_ = nullptr;
    std::vector<QLabel*> list_;
    QLabel* secondary_ = nullptr;
    QPushButton* button_ = nullptr;
};

} // namespace quillby
