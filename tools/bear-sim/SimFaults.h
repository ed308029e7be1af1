#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace quillby {

// Faults the simulated Bear can be told to show, for tests of what its callers do then. A switch is written
// "name", "name:scope" or either with "=value"; the scope is the leading words of the command lines it
// applies to ("cat", "attachments list"), none for all. They come from the environment variable
// BEAR_SIM_FAULTS, separated by ";", and from the control file, one a line.
//
//   hang[:scope]              the tool never ends
//   hang-after[:scope]        the tool does its work, then never ends
//   empty[:scope]             exit 0 with no output
//   garbage[:scope]           exit 0 with output that is not JSON
//   reply[:scope]=TEXT        exit 0 with TEXT as the whole output
//   linger[:scope]            a child of the tool keeps its output open for 10 s after the tool ends
//   error[:scope]=CODE[ MSG]  exit 1 with a JSON error of that code, with the message when given
//   refuse[:scope]=TEXT       exit 1 with TEXT on standard error
//   wrong-case                "location" answers with a capital letter
//   empty-id                  "create" answers an empty id and creates nothing
//   edit-between              "overwrite" finds the note edited since it was read
//   slow-import=SECONDS       the importer waits before it adds the note
//   no-import                 the importer adds nothing
//   record=FILE               the tool and the application append each run's arguments and input to FILE
//   flood[:scope]             the tool prints to standard output without end
//   flood-errors[:scope]      the tool prints to standard error without end
//   flood-after[:scope]       the tool does its work, then prints to standard output without end
struct FaultSwitch {
    QString name;
    QStringList scope;
    QString value;
};

class SimFaults {
public:
    static inline const char* const variable = "BEAR_SIM_FAULTS";

    // The control file under a simulated home.
    static QString controlFile(const QString& home);
    // The switches of the environment and of the home's control file.
    static SimFaults load(const QString& home);
    // Replaces the home's control file; no switches remove it.
    static void write(const QString& home, const QStringList& switches);

    static FaultSwitch parse(const QString& text);

    // The value of the first switch of that name whose scope matches the command line.
    std::optional<QString> find(const QString& name, const QStringList& arguments = {}) const;
    bool has(const QString& name, const QStringList& arguments = {}) const {
        return find(name, arguments).has_value();
    }

    std::vector<FaultSwitch> switches;
};

} // namespace quillby
