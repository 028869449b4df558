#include "folders/folder_listing.h"

#include "folders/directory_reader.h"
#include "folders/folder_watch.h"
#include "folders/name_table.h"
#include "folders/worker_threads.h"
#include "platform/file_paths.h"
#include "platform/system_interface.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>

namespace folders {
namespace {

// Whether `name` matches `pattern`, both already case-folded: "*" takes any run of
// characters, "?" one, anything else itself. A failed match after a "*" goes back to it
// and lets it take one character more, so the work stays in proportion to the lengths.
bool wildcardMatch(QStringView name, QStringView pattern)
{
    qsizetype n = 0;
    qsizetype p = 0;
    qsizetype star = -1;
    qsizetype resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (star >= 0) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

bool matchesAny(const QString& name, const QStringList& wildcards)
{
    const QString foldedName = name.toCaseFolded();
    return std::any_of(wildcards.begin(), wildcards.end(),
                       [&](const QString& wildcard) { return wildcardMatch(foldedName, wildcard); });
}

} // namespace

QStringList foldedWildcards(const QString& pattern)
{
    QStringList wildcards;
    for (const QString& part : pattern.split(QLatin1Char(';'))) {
        const QString wildcard = part.trimmed();
        if (!wildcard.isEmpty())
            wildcards << wildcard.toCaseFolded();
    }
    return wildcards;
}

// One hand-over from the worker: the whole sorted table, of which the first `rows` are to
// be shown now. The worker no longer touches the table once it hands the first batch over.
struct FolderModel::Batch
{
    std::shared_ptr<NameTable> names;
    qsizetype rows = 0;
    bool readable = true;
    std::vector<DiskAnswer<FolderModel::Checked>> linksElsewhere; // in the last batch
};

namespace {

// A name as text and case-folded, made without allocating for names in ASCII, which most
// names in large folders are.
class DecodedName
{
public:
    void set(const char* encoded)
    {
        m_length = 0;
        for (; encoded[m_length] != '\0'; ++m_length) {
            const auto byte = static_cast<unsigned char>(encoded[m_length]);
            if (byte >= 0x80 || m_length >= qsizetype(sizeof m_text / sizeof m_text[0])) {
                m_other = QFile::decodeName(encoded);
                m_otherFolded = m_other.toCaseFolded();
                m_ascii = false;
                return;
            }
            m_text[m_length] = byte;
            m_folded[m_length] = byte >= 'A' && byte <= 'Z' ? char16_t(byte + 0x20) : char16_t(byte);
        }
        m_ascii = true;
    }
    QStringView text() const { return m_ascii ? QStringView(m_text, m_length) : QStringView(m_other); }
    QStringView folded() const { return m_ascii ? QStringView(m_folded, m_length) : QStringView(m_otherFolded); }

private:
    char16_t m_text[256];
    char16_t m_folded[256];
    qsizetype m_length = 0;
    bool m_ascii = true;
    QString m_other;
    QString m_otherFolded;
};

// Regular files that do not match by name, to be told executable or not by their modes: one
// status call each, the costly part of a large folder's read. Once there are more than
// parallelStatusCalls of them they are looked at on several threads: in slices of sliceSize
// while the folder is still being read, and what is left once it is read in pieces of
// parallelStatusCalls, the last on the reading thread.
class ExecutableCandidates
{
public:
    ExecutableCandidates(int directory, const QPromise<FolderModel::Batch>& promise)
        : m_directory(directory), m_promise(promise), m_open(std::make_unique<Slice>())
    {
    }
    ~ExecutableCandidates()
    {
        // The slices out look at entries of the folder, which stays open until they are done.
        for (const std::unique_ptr<Slice>& slice : m_out)
            slice->done->wait();
    }
    ExecutableCandidates(const ExecutableCandidates&) = delete;
    ExecutableCandidates& operator=(const ExecutableCandidates&) = delete;

    void add(const char* encodedName)
    {
        m_open->add(encodedName);
        if (m_open->size() >= sliceSize)
            send(std::exchange(m_open, std::make_unique<Slice>()));
    }

    // Appends to `names` those of the candidates this process may execute.
    void takeExecutables(NameTable& names)
    {
        std::unique_ptr<Slice> last = std::exchange(m_open, nullptr);
        if (!m_out.empty() || last->size() > FolderModel::parallelStatusCalls) {
            std::vector<std::unique_ptr<Slice>> pieces = last->split(FolderModel::parallelStatusCalls);
            last = std::move(pieces.back());
            pieces.pop_back();
            for (std::unique_ptr<Slice>& piece : pieces)
                send(std::move(piece));
        }
        last->check(m_directory, m_promise);
        DecodedName decoded;
        for (const std::unique_ptr<Slice>& slice : m_out) {
            slice->done->wait();
            slice->takeExecutables(names, decoded);
        }
        last->takeExecutables(names, decoded);
    }

private:
    // Status calls take a few microseconds each, a slice's hand-over to a thread some tens;
    // slices much larger would leave the last of them running long after the others.
    static constexpr size_t sliceSize = 4 * FolderModel::parallelStatusCalls;

    struct Slice;
    void send(std::unique_ptr<Slice> slice)
    {
        Slice* sent = slice.get();
        sent->done = std::make_unique<PoolWork>(
            [sent, directory = m_directory, promise = &m_promise] { sent->check(directory, *promise); });
        m_out.push_back(std::move(slice));
    }

    struct Slice
    {
        size_t size() const { return offsets.size(); }
        void add(const char* encodedName)
        {
            offsets.push_back(quint32(encoded.size()));
            encoded.append(encodedName);
            encoded.push_back('\0');
        }
        // This slice's names in slices of at most `size`, in order; at least one.
        std::vector<std::unique_ptr<Slice>> split(size_t size) const
        {
            std::vector<std::unique_ptr<Slice>> pieces;
            for (size_t i = 0; i < offsets.size() || pieces.empty(); ++i) {
                if (i % size == 0)
                    pieces.push_back(std::make_unique<Slice>());
                if (i < offsets.size())
                    pieces.back()->add(encoded.data() + offsets[i]);
            }
            return pieces;
        }
        void check(int directory, const QPromise<FolderModel::Batch>& promise)
        {
            platform::SystemInterface& system = platform::systemInterface();
            executable.resize(offsets.size());
            for (size_t i = 0; i < offsets.size() && !promise.isCanceled(); ++i) {
                const char* name = encoded.data() + offsets[i];
                struct stat status;
                executable[i] = system.statAt(directory, name, &status) == 0 && S_ISREG(status.st_mode)
                             && isExecutable(status, directory, name);
            }
        }
        void takeExecutables(NameTable& names, DecodedName& decoded) const
        {
            for (size_t i = 0; i < offsets.size(); ++i) {
                if (executable[i]) {
                    decoded.set(encoded.data() + offsets[i]);
                    names.append(decoded.text());
                }
            }
        }

        std::string encoded;
        std::vector<quint32> offsets;
        std::vector<char> executable;
        std::unique_ptr<PoolWork> done;
    };

    const int m_directory;
    const QPromise<FolderModel::Batch>& m_promise;
    std::unique_ptr<Slice> m_open;
    std::vector<std::unique_ptr<Slice>> m_out;
};

// Whether a list with `filter` takes the entry `encodedName` of `folder`, by its status now.
bool accepts(const QByteArray& folder, const FolderFilter& filter, const QByteArray& encodedName)
{
    const QByteArray path = folder + '/' + encodedName;
    struct stat status;
    if (platform::systemInterface().statAt(AT_FDCWD, path.constData(), &status) != 0)
        return false;
    if (filter.directories)
        return S_ISDIR(status.st_mode);
    if (!S_ISREG(status.st_mode))
        return false;
    return matchesAny(QFile::decodeName(encodedName), filter.wildcards)
        || (filter.executables && isExecutable(status, AT_FDCWD, path.constData()));
}

// The links of a folder read that lead into another volume than the folder's own, by the
// folder their targets lie in. The status of each is asked on a disk lane of that folder,
// charged to its volume, so that links into a volume that does not answer hold up that
// volume's threads only, not the read nor its own volume's threads; the list takes them in
// when the answers come. Links within the folder's volume are looked at by the read itself.
class LinksElsewhere final
{
public:
    explicit LinksElsewhere(const QString& folder) : m_folder(QFile::encodeName(folder)) {}

    // Takes the reader's current entry, a link, when it leads into another volume.
    bool take(const DirectoryReader& reader) { return take(reader.encodedName(), reader.linkTarget()); }

    // Takes the entry `encodedName` of the folder when it is a link into another volume.
    // Asks only the folder's own volume.
    bool takeIfLink(const QByteArray& encodedName)
    {
        const QByteArray path = m_folder + '/' + encodedName;
        struct stat status;
        if (platform::systemInterface().lstat(path.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            return false;
        const QByteArray link = platform::systemInterface().readLink(path.constData());
        return take(encodedName.constData(), link.startsWith('/') ? link : m_folder + '/' + link);
    }

    // Asks about the links taken: one answer for the links into each folder.
    std::vector<DiskAnswer<FolderModel::Checked>> ask(const FolderFilter& filter) const;

private:
    bool take(const char* encodedName, const QByteArray& link)
    {
        if (link.isEmpty())
            return false;
        if (!m_mountPoints) {
            m_mountPoints = mountPointsNow();
            m_volume = volumeHolding(*m_mountPoints, m_folder);
        }
        const QByteArray target = QFile::encodeName(QDir::cleanPath(QFile::decodeName(link)));
        if (volumeHolding(*m_mountPoints, target) == m_volume)
            return false;
        const qsizetype slash = target.lastIndexOf('/');
        m_byFolder[slash > 0 ? target.left(slash) : QByteArray("/")] << QByteArray(encodedName);
        return true;
    }

    const QByteArray m_folder;
    std::optional<QList<QByteArray>> m_mountPoints; // read at the first link
    QByteArray m_volume;
    QHash<QByteArray, QList<QByteArray>> m_byFolder;
};

std::vector<DiskAnswer<FolderModel::Checked>> LinksElsewhere::ask(const FolderFilter& filter) const
{
    std::vector<DiskAnswer<FolderModel::Checked>> answers;
    for (auto links = m_byFolder.cbegin(); links != m_byFolder.cend(); ++links) {
        FolderModel::Checked checked;
        checked.names = links.value();
        answers.push_back(DiskAnswer<FolderModel::Checked>::ask(
            QFile::decodeName(links.key()), [checked, folder = m_folder, filter]() mutable {
                for (const QByteArray& name : std::as_const(checked.names))
                    checked.taken << accepts(folder, filter, name);
                return checked;
            }));
    }
    return answers;
}

void readFolder(QPromise<FolderModel::Batch>& promise, const QString& folder, const FolderFilter& filter,
                const std::function<void()>& addWatches)
{
    // Watched before it is read, so that nothing changing meanwhile goes unseen.
    addWatches();
    auto names = std::make_shared<NameTable>();
    DirectoryReader reader(folder);
    ExecutableCandidates candidates(reader.descriptor(), promise); // done with the folder before it closes
    LinksElsewhere linksElsewhere(folder);
    DecodedName name;
    quint32 seen = 0;
    while (reader.next()) {
        if ((++seen & 255) == 0 && promise.isCanceled())
            return;
        if (reader.isHidden())
            continue;
        if (reader.isLink() && linksElsewhere.take(reader))
            continue;
        if (filter.directories) {
            if (reader.isDirectory()) {
                name.set(reader.encodedName());
                names->append(name.text());
            }
            continue;
        }
        name.set(reader.encodedName());
        const bool matches =
            std::any_of(filter.wildcards.begin(), filter.wildcards.end(),
                        [&](const QString& wildcard) { return wildcardMatch(name.folded(), wildcard); });
        if (matches && reader.isRegularFile())
            names->append(name.text());
        else if (!matches && filter.executables && reader.isRegularFile())
            candidates.add(reader.encodedName());
    }
    candidates.takeExecutables(*names);
    if (promise.isCanceled())
        return;
    const bool readable = !reader.failed();
    names->sort();
    if (promise.isCanceled())
        return;
    qsizetype rows = 0;
    do {
        rows = std::min(rows + FolderModel::batchSize, names->size());
        FolderModel::Batch batch{names, rows, readable, {}};
        if (rows == names->size())
            batch.linksElsewhere = linksElsewhere.ask(filter);
        promise.addResult(std::move(batch));
    } while (rows < names->size());
}

} // namespace

FolderModel::FolderModel(QObject* parent)
    : QAbstractListModel(parent), m_names(std::make_shared<NameTable>()), m_watch(new FolderWatch(this))
{
    // Started once and not again by later changes, so a folder that never rests is still
    // shown current ten times a second.
    m_applyChanges.setSingleShot(true);
    m_applyChanges.setInterval(100);
    connect(&m_applyChanges, &QTimer::timeout, this, &FolderModel::applyChanges);
    connect(m_watch, &FolderWatch::entriesChanged, this, &FolderModel::onEntriesChanged);
    connect(m_watch, &FolderWatch::folderGone, this, &FolderModel::onWatchedGone);
    connect(m_watch, &FolderWatch::overflowed, this,
            [this] { setFolder(m_folder, m_filter, m_leading); }); // nothing else tells what changed
}

FolderModel::~FolderModel()
{
    stopReading();
    dropQuestions();
    giveBackMemoryOf(*m_names);
}

void FolderModel::giveBackMemoryOf(const NameTable& names)
{
    if (names.size() < giveBackRows || QCoreApplication::instance() == nullptr)
        return;
    // The allocator keeps what a large folder's names, its reading threads and the view took
    // once they are freed, tens of megabytes at a million; handed back once all of it has been
    // let go, on a pool thread, for trimming takes some milliseconds.
    QTimer::singleShot(100, QCoreApplication::instance(), [] {
        QThreadPool::globalInstance()->start([] {
#ifdef __GLIBC__
            ::malloc_trim(0);
#endif
        });
    });
}

void FolderModel::setFolder(const QString& folder, const FolderFilter& filter, const QStringList& leading)
{
    stopReading();
    beginResetModel();
    m_folder = folder;
    m_filter = filter;
    m_leading = leading;
    giveBackMemoryOf(*m_names);
    m_names = std::make_shared<NameTable>();
    m_shown = 0;
    m_readable = true;
    m_changed.clear();
    dropQuestions();
    endResetModel();

    m_reading = new QFutureWatcher<Batch>(this);
    connect(m_reading, &QFutureWatcherBase::resultsReadyAt, this, &FolderModel::onBatches);
    connect(m_reading, &QFutureWatcherBase::finished, this, &FolderModel::onFinished);
    auto promise = std::make_shared<QPromise<Batch>>();
    m_reading->setFuture(promise->future());
    promise->start();
    askDisk(DiskWork::ReadFolder, folder, [promise, folder, filter, addWatches = m_watch->watch(folder)] {
        readFolder(*promise, folder, filter, addWatches);
        promise->finish();
    });
}

void FolderModel::clearNames()
{
    stopReading();
    m_watch->stop();
    m_changed.clear();
    dropQuestions();
    if (m_shown == 0)
        return;
    beginRemoveRows({}, int(m_leading.size()), int(m_leading.size() + m_shown - 1));
    giveBackMemoryOf(*m_names);
    m_names = std::make_shared<NameTable>();
    m_shown = 0;
    endRemoveRows();
}

int FolderModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_leading.size() + m_shown);
}

void FolderModel::dropQuestions()
{
    for (DiskAnswer<Checked>& answer : m_linksElsewhere)
        answer.drop();
    m_linksElsewhere.clear();
    m_linksOfTheRead.clear();
    m_checking.drop();
    m_checking = {};
    m_stillThere.drop();
    m_stillThere = {};
}

void FolderModel::stopReading()
{
    if (m_reading == nullptr)
        return;
    // Disconnected first: no batch of this read is taken any more, whatever is queued.
    m_reading->disconnect(this);
    m_reading->cancel();
    m_reading->deleteLater();
    m_reading = nullptr;
}

void FolderModel::onBatches(int /*begin*/, int end)
{
    const Batch batch = m_reading->resultAt(end - 1);
    m_readable = batch.readable;
    m_linksOfTheRead.insert(m_linksOfTheRead.end(), batch.linksElsewhere.begin(), batch.linksElsewhere.end());
    if (batch.rows <= m_shown)
        return;
    beginInsertRows({}, int(m_leading.size() + m_shown), int(m_leading.size() + batch.rows - 1));
    m_names = batch.names;
    m_shown = batch.rows;
    endInsertRows();
}

void FolderModel::onFinished()
{
    stopReading();
    awaitLinksElsewhere(std::exchange(m_linksOfTheRead, {}));
    // The read holds no more references to the table from here on: changes may edit it.
    if (!m_changed.isEmpty() && !m_applyChanges.isActive())
        m_applyChanges.start();
    Q_EMIT filled();
}

void FolderModel::onEntriesChanged(const QList<QByteArray>& names)
{
    for (const QByteArray& name : names) {
        if (!name.startsWith('.'))
            m_changed.insert(name);
    }
    if (!isFilling() && !m_changed.isEmpty() && !m_applyChanges.isActive())
        m_applyChanges.start();
}

void FolderModel::onWatchedGone()
{
    if (m_stillThere.isValid())
        return; // asked already
    const QByteArray folder = QFile::encodeName(m_folder);
    m_stillThere = DiskAnswer<bool>::ask(m_folder, [folder] { return platform::isFolder(folder); });
    m_stillThere.whenAnswered(this, [this](const bool& there) {
        m_stillThere = {};
        if (there)
            return; // a namesake came or went beside it, or it was renamed back
        m_watch->stop();
        m_changed.clear();
        dropQuestions();
        Q_EMIT folderGone();
    });
}

void FolderModel::applyChanges()
{
    if (m_checking.isValid())
        return; // taken up again when the names out have been looked at
    // A burst of thousands is taken a slice at a time, so that no step holds the window up.
    constexpr int slice = 2048;
    Checked checked;
    for (auto it = m_changed.begin(); it != m_changed.end() && checked.names.size() < slice;) {
        checked.names << *it;
        it = m_changed.erase(it);
    }
    if (checked.names.isEmpty())
        return;
    // Links into another volume are looked at on that volume's threads, as in a read.
    m_checking = DiskAnswer<Checked>::ask(m_folder, [changed = checked.names, folder = m_folder, filter = m_filter] {
        Checked checked;
        LinksElsewhere linksElsewhere(folder);
        const QByteArray encodedFolder = QFile::encodeName(folder);
        for (const QByteArray& name : changed) {
            if (linksElsewhere.takeIfLink(name))
                continue;
            checked.names << name;
            checked.taken << accepts(encodedFolder, filter, name);
        }
        checked.linksElsewhere = linksElsewhere.ask(filter);
        return checked;
    });
    m_checking.whenAnswered(this, [this](const Checked& answer) {
        m_checking = {};
        awaitLinksElsewhere(answer.linksElsewhere);
        onChecked(answer);
    });
}

void FolderModel::awaitLinksElsewhere(const std::vector<DiskAnswer<Checked>>& answers)
{
    for (DiskAnswer<Checked> answer : answers) {
        const int number = ++m_linkAnswers;
        m_linksElsewhere.insert(number, answer);
        answer.whenAnswered(this, [this, number](const Checked& checked) {
            m_linksElsewhere.remove(number);
            onChecked(checked);
        });
    }
}

void FolderModel::onChecked(const Checked& checked)
{
    QList<QString> added;
    QList<QString> removed;
    for (qsizetype i = 0; i < checked.names.size(); ++i) {
        const QString name = QFile::decodeName(checked.names[i]);
        const bool wanted = checked.taken[i];
        if (wanted != m_names->contains(name))
            (wanted ? added : removed) << name;
    }
    if (!m_changed.isEmpty())
        QTimer::singleShot(0, this, [this] {
            if (!m_applyChanges.isActive() && !isFilling())
                applyChanges();
        });
    if (added.isEmpty() && removed.isEmpty())
        return;

    const int leadingRows = int(m_leading.size());
    if (added.size() + removed.size() <= rowByRowChanges) {
        for (const QString& name : std::as_const(removed)) {
            const qsizetype row = m_names->lowerBound(name);
            beginRemoveRows({}, leadingRows + int(row), leadingRows + int(row));
            m_names->removeAt(row);
            --m_shown;
            endRemoveRows();
        }
        for (const QString& name : std::as_const(added)) {
            const qsizetype row = m_names->lowerBound(name);
            beginInsertRows({}, leadingRows + int(row), leadingRows + int(row));
            m_names->insert(row, name);
            ++m_shown;
            endInsertRows();
        }
        return;
    }

    // Many at once: one new table, and the rows the view holds on to follow their names.
    Q_EMIT layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    QStringList beforeNames;
    for (const QModelIndex& index : before)
        beforeNames << (index.row() >= leadingRows ? nameAt(index.row() - leadingRows) : QString());
    // Merged in one pass: the table stays sorted without sorting it again.
    std::vector<qsizetype> goneRows;
    for (const QString& name : std::as_const(removed))
        goneRows.push_back(m_names->lowerBound(name));
    std::sort(goneRows.begin(), goneRows.end());
    std::sort(added.begin(), added.end(),
              [](const QString& a, const QString& b) { return compareWithoutCase(a, b) < 0; });
    auto names = std::make_shared<NameTable>();
    size_t nextGone = 0;
    qsizetype nextAdded = 0;
    for (qsizetype row = 0; row < m_names->size(); ++row) {
        if (nextGone < goneRows.size() && goneRows[nextGone] == row) {
            ++nextGone;
            continue;
        }
        const QStringView name = m_names->at(row);
        while (nextAdded < added.size() && compareWithoutCase(added[nextAdded], name) < 0)
            names->append(added[nextAdded++]);
        names->append(name);
    }
    while (nextAdded < added.size())
        names->append(added[nextAdded++]);
    m_names = names;
    m_shown = names->size();
    QModelIndexList after;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (before[i].row() < leadingRows) {
            after << index(before[i].row());
            continue;
        }
        const qsizetype row = m_names->lowerBound(beforeNames[i]);
        after << (row < m_names->size() && m_names->at(row) == beforeNames[i] ? index(leadingRows + int(row))
                                                                              : QModelIndex());
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
}

} // namespace folders
