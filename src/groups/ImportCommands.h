#pragma once

#include <QString>
#include <functional>

class QWidget;
class TransferProgress;
class TZentTree;

// Shared by the import and export commands of both group trees.

// A long import or export shows the busy cursor; it goes back however it ends.
class BusyCursor
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Loads the tree again after an import, so the new groups show at once, and
// selects and opens the group imported into.
void ReloadAndSelect(TZentTree& tree, int group);

// Runs `work` on a thread of its own behind a progress dialog with 取消, while
// the window goes on painting and its timers ticking. The work must not touch
// the database: that connection belongs to the window's thread. Returns false
// when the user cancelled (the work ended with EAbort, leaving nothing half
// done); an error of the work is raised again here. `store`, when given, runs
// after the work on the window's thread (where the database connection lives),
// the dialog saying so and no longer offering 取消.
bool RunWithProgress(QWidget* parent, const QString& label, const std::function<void(TransferProgress&)>& work,
                     const std::function<void()>& store = {});
