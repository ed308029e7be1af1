#pragma once

#include <QString>
#include <QWidget>

namespace quillby {

// A top-level window that closing only hides, so the same window is shown again later. With a frame name
// it keeps its frame in the user defaults under that name. Main thread.
class KeptWindow : public QWidget {
    Q_OBJECT

public:
    explicit KeptWindow(QString frameName = {}, QWidget* parent = nullptr);
    ~KeptWindow() override;

    // Shows the window un-minimized, in front and active.
    void bringForward();
    // Puts the window in the middle of its screen, then takes the frame saved by an earlier run, if any.
    void placeFirstTime();

Q_SIGNALS:
    // The user closes the window; it hides next.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void saveFrame();

    QString frameName;
};

} // namespace quillby
