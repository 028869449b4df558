#pragma once

#include "folders/disk_answer.h"
#include "folders/name_table.h"

#include <QAbstractListModel>
#include <QFutureWatcher>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QStringView>
#include <QTimer>

#include <memory>
#include <vector>

namespace folders {

class FolderWatch;

// What a list takes from a folder: its subdirectories, or its files whose names match one
// of the case-folded wildcards, plus, when asked, the regular files this process may
// execute. Hidden entries (names starting with ".") never.
struct FolderFilter
{
    bool directories = false;
    QStringList wildcards;
    bool executables = false;
};

// Wildcards from a pattern such as "*.cnf;*.lzh", case-folded, blanks around each dropped.
QStringList foldedWildcards(const QString& pattern);

// The rows of a list over one folder: optional leading rows (a directory list's chain of
// folders), then the folder's names that pass its filter, in sorted order.
//
// The folder is read by a worker thread, never on the thread of the window: setFolder()
// empties the names at once and returns, and the names arrive later, all sorted, appended in
// batches of batchSize rows, each handed over by a queued signal so that the window draws
// and takes input between them. Rows once shown keep their places while the rest arrives.
// Setting another folder, or destroying the model, drops a read still running: none of its
// names ever appears.
//
// While shown, the folder is watched: names that come and go are looked at one by one, off
// the window's thread, and inserted or removed in their places, gathered for at most a tenth
// of a second however often the folder changes. A folder that cannot be read lists no names.
// Links into another volume than the folder's are looked at on that volume's disk threads and
// inserted when the answers come, after the list has filled, so that a volume that does not
// answer holds up none of the folder's threads. When the folder itself is removed or moved
// away, folderGone() is raised once that is confirmed, off the window's thread too. Nothing of it waits on the folder's
// volume on the window's thread: one that does not answer holds up only the threads asking it.
class FolderModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int batchSize = 4096;
    // Changes gathered beyond this many are applied as one new layout, not row by row.
    static constexpr int rowByRowChanges = 16;
    // Files to be told executable by their modes are looked at on several threads when there
    // are more than this many (in slices of this many and more, some while the folder is still
    // being read); fewer are looked at on the reading thread.
    static constexpr size_t parallelStatusCalls = 64;
    // A folder of this many names or more gives the memory it took back to the system once
    // it is left.
    static constexpr qsizetype giveBackRows = 100000;

    // What the worker hands over (folder_listing.cpp).
    struct Batch;
    // Changed names looked at, and whether the list takes each.
    struct Checked
    {
        QList<QByteArray> names;
        QList<bool> taken;
        std::vector<DiskAnswer<Checked>> linksElsewhere; // links into other volumes, asked there
    };

    explicit FolderModel(QObject* parent);
    ~FolderModel() override;
    Q_DISABLE_COPY_MOVE(FolderModel)

    // Shows `leading` rows and starts reading `folder` (a clean absolute path).
    void setFolder(const QString& folder, const FolderFilter& filter, const QStringList& leading = {});
    // Empties the names and leaves the folder unread until setFolder.
    void clearNames();

    QString folder() const { return m_folder; }
    QStringList leading() const { return m_leading; }
    qsizetype leadingCount() const { return m_leading.size(); }
    // The names shown, and the name in row `row` counted after the leading rows.
    qsizetype nameCount() const { return m_shown; }
    QString nameAt(qsizetype index) const { return m_names->at(index).toString(); }
    // True from setFolder until the last batch is shown.
    bool isFilling() const { return m_reading != nullptr; }
    // False when the folder could not be read (known once filled).
    bool isReadable() const { return m_readable; }

    int rowCount(const QModelIndex& parent = {}) const override;

Q_SIGNALS:
    void filled();
    void folderGone();

private:
    void onBatches(int begin, int end);
    void onFinished();
    void onEntriesChanged(const QList<QByteArray>& names);
    void onWatchedGone();
    void applyChanges();
    void onChecked(const Checked& checked);
    // Has the answers about links into other volumes taken in as they come.
    void awaitLinksElsewhere(const std::vector<DiskAnswer<Checked>>& answers);
    void stopReading();
    void dropQuestions();
    static void giveBackMemoryOf(const NameTable& names);

    QString m_folder;
    FolderFilter m_filter;
    QStringList m_leading;
    std::shared_ptr<NameTable> m_names;
    qsizetype m_shown = 0;
    bool m_readable = true;
    QFutureWatcher<Batch>* m_reading = nullptr;
    FolderWatch* m_watch;
    QSet<QByteArray> m_changed;
    QTimer m_applyChanges;
    DiskAnswer<Checked> m_checking; // changed names being looked at
    DiskAnswer<bool> m_stillThere;  // whether the folder is there, after it seemed gone
    // The status of links into other volumes, asked by the read and by changes: those the
    // read brought until it has finished, then those out, by a number of their own.
    std::vector<DiskAnswer<Checked>> m_linksOfTheRead;
    QHash<int, DiskAnswer<Checked>> m_linksElsewhere;
    int m_linkAnswers = 0;
};

} // namespace folders
