#pragma once

#include "cloud/CloudModel.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace quillby {

class CloudButton;
class CloudChoiceView;

// The Cloud sync place: the e-mail page, the code page, or once signed in the chooser page, with the
// model's problem under whichever shows; while the keyring has not told whether a pass is stored, the
// problem line alone. Holds only the two texts being typed; every action starts a task
// of the model and returns at once. Main thread only.
class CloudSyncView : public QWidget {
    Q_OBJECT

public:
    explicit CloudSyncView(CloudModel& model, QWidget* parent = nullptr);
    ~CloudSyncView() override;

    static inline const QString emailPlaceholder = QStringLiteral("Email address");
    static inline const QString codePlaceholder = QStringLiteral("6-digit code");

    QLineEdit& emailField() const { return *email; }
    QLineEdit& codeField() const { return *code; }
    CloudButton& sendCodeButton() const { return *sendCode; }
    CloudButton& signInButton() const { return *signIn; }
    CloudButton& newCodeLink() const { return *newCode; }
    CloudButton& otherEmailLink() const { return *otherEmail; }
    QLabel& problemLine() const { return *problem; }
    QLabel& codeSentLine() const { return *codeSent; }
    // The chooser page while signed in.
    CloudChoiceView* choicePage() const { return chooser; }
    // The page showing now: the e-mail page, the code page or the chooser page; the e-mail page also while
    // none shows.
    QWidget* page() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Page { none, email, code, chooser };
    void follow();
    void focusField();
    void applyColours();
    void startSendCode();
    void startSignIn();

    QPointer<CloudModel> model;
    CloudModel::Step seenStep;
    Page shownPage = Page::none;
    QWidget* frame;
    QVBoxLayout* content;
    QWidget* emailPage;
    QWidget* codePage;
    QLineEdit* email;
    QLineEdit* code;
    QLabel* codeSent;
    CloudButton* sendCode;
    CloudButton* signIn;
    CloudButton* newCode;
    CloudButton* otherEmail;
    CloudChoiceView* chooser = nullptr;
    QLabel* problem;
};

} // namespace quillby
