#pragma once

#include "cloud/CloudModel.h"
#include "ui/AddressOpening.h"

#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace quillby {

class CloudButton;
class CloudTagList;
class LazyListView;
class NoteRowsModel;

// The signed-in page of Cloud sync: what syncs and how far sending is, the tag list, the notes that will
// sync, the subscription and connector blocks and deleting the account. Redrawn from the model at each of
// its changes; holds only its four flags, which start again when the page is made anew. Main thread only.
class CloudChoiceView : public QWidget {
    Q_OBJECT

public:
    explicit CloudChoiceView(CloudModel& model, QWidget* parent = nullptr);
    ~CloudChoiceView() override;

    bool seeingAll() const { return seeingAllNotes; }
    bool copied() const { return copiedAddress; }
    bool deleting() const { return deletingCopy; }
    bool deletingAccount() const { return deletingWholeAccount; }

    // Opens the terms and privacy pages; when nothing takes one, the page shows its address to copy.
    std::function<bool(const QUrl&)> openUrl = openWithDesktop;

    QUrl connectorAddress() const;
    // Clears the clipboard, then puts the connector address on it as plain text.
    void copyAddress();

    // The parts a person reads and clicks.
    QLabel& headline() const { return *headlineLine; }
    QLabel& sendingLine() const { return *sendingText; }
    QLabel& syncProblemLine() const { return *syncProblemText; }
    QLabel& storageLine() const { return *storageText; }
    QLabel& tooLargeLine() const { return *tooLargeText; }
    CloudTagList& tagList() const { return *tags; }
    QWidget& noteList() const { return *noteColumn; }
    LazyListView& noteRows() const { return *notes; }
    // The titles of the note rows, as drawn.
    QStringList noteTitles() const;
    CloudButton& seeAllButton() const { return *seeAll; }

    QWidget& connectBlock() const { return *connectArea; }
    QWidget& usageBlock() const { return *usageArea; }
    QWidget& planBlock() const { return *planArea; }
    QWidget& endedBlock() const { return *endedArea; }
    // Stands for the blocks while the first answer about the subscription is awaited.
    QLabel& checkingLine() const { return *checking; }
    QLabel& addressLine() const { return *address; }
    CloudButton& copyButton() const { return *copy; }
    QLabel& renewalLine() const { return *renewal; }
    QLabel& usageLine() const { return *usage; }
    CloudButton& manageButton() const { return *manage; }
    QLabel& payingLine() const { return *paying; }
    QLabel& endedLine() const { return *ended; }
    CloudButton& deleteNowButton() const { return *deleteNow; }
    // The plan buttons: monthly and yearly, in the plan block and then in the ended block.
    const std::vector<CloudButton*>& planButtons() const { return plans; }
    QLabel& termsLine() const { return *planTerms; }
    CloudButton& deleteAccountButton() const { return *deleteAccount; }
    // The dialog that is up, if any.
    QMessageBox* dialog() const { return openDialog; }

private:
    void follow();
    // After the control with the keys went: the next control of the blocks that show, else the tag search.
    void keepKeysInBlocks();
    void applyColours();
    QWidget* makeConnectBlock();
    QWidget* makeUsageBlock();
    QWidget* makePlanBlock();
    QWidget* makeEndedBlock();
    QWidget* makePlanButtons(QWidget* parent);
    QLabel* makeTermsLine(QWidget* parent);
    void askToDeleteCopy();
    void askToDeleteAccount();
    QMessageBox* confirm(const QString& title, const QString& message, const QString& action);

    QPointer<CloudModel> model;
    bool seeingAllNotes = false;
    bool copiedAddress = false;
    bool deletingCopy = false;
    bool deletingWholeAccount = false;

    QLabel* headlineLine;
    QLabel* sendingText;
    QLabel* syncProblemText;
    QLabel* storageText;
    QLabel* tooLargeText;
    CloudTagList* tags;
    QWidget* noteColumn;
    LazyListView* notes;
    NoteRowsModel* noteRowsModel;
    CloudButton* seeAll;
    QWidget* connectArea;
    QWidget* usageArea;
    QWidget* planArea;
    QWidget* endedArea;
    QLabel* checking;
    QLabel* address;
    CloudButton* copy;
    QLabel* renewal;
    QLabel* usage;
    CloudButton* manage;
    QLabel* paying;
    QLabel* ended;
    CloudButton* deleteNow;
    std::vector<CloudButton*> plans;
    QLabel* planTerms;
    std::vector<QLabel*> termsLines;
    CloudButton* deleteAccount;
    QPointer<QMessageBox> openDialog;
};

} // namespace quillby
