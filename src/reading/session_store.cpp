// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading/session_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "history/history_store.h"
#include "settings/ini_file.h"

namespace reading {

namespace {

const QString kSettingsName = QStringLiteral("Ritmolek.ini");

QString BaseFolder(const QString& value, const QString& home, const char* fallback) {
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::cleanPath(home + u'/' + QLatin1String(fallback));
}

bool SameFolder(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty()) return ca == cb;
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

bool Present(const QString& path) {
    const QFileInfo f(path);
    return f.exists() || f.isSymLink();
}

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

QString Folder(const QString& path) {
    return QFileInfo(path).absolutePath();
}

QString Reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Missing folders on the way are made for the owner alone, as the XDG base folders want.
bool MakeFolders(const QString& folder) {
    const QString clean = QDir::cleanPath(folder);
    qsizetype from = 1;
    while (true) {
        const qsizetype slash = clean.indexOf(u'/', from);
        const QString part = slash < 0 ? clean : clean.left(slash);
        if (::mkdir(Native(part).constData(), 0700) != 0 && errno != EEXIST) return false;
        if (slash < 0) break;
        from = slash + 1;
    }
    return QFileInfo(clean).isDir();
}

void SyncFolder(const QString& folder) {
    const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// One file and the other: the same file under two names, or the same bytes.
bool SameContent(const QString& a, const QString& b) {
    struct stat sa {};
    struct stat sb {};
    if (::stat(Native(a).constData(), &sa) != 0 || ::stat(Native(b).constData(), &sb) != 0)
        return false;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
    if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) return false;
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return false;
    constexpr qint64 chunk = qint64{1} << 16;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(chunk);
        if (x.isEmpty() || x != fb.read(chunk)) return false;
    }
    return fb.atEnd();
}

QString FreeName(const QString& path) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = path + u'.';
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]);
        if (!Present(name)) return name;
    }
    return {};
}

// A whole copy of `from` at `to`, on the disk before it is given its name.
int CopyWhole(const QString& from, const QString& to) {
    const int in = ::open(Native(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat st {};
    (void)::fstat(in, &st);
    const int out = ::open(Native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return e;
    }
    int error = 0;
    std::vector<char> buffer(std::size_t{1} << 16);
    while (error == 0) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        for (ssize_t done = 0; done < n && error == 0;) {
            const ssize_t w = ::write(out, buffer.data() + done, std::size_t(n - done));
            if (w < 0 && errno != EINTR) error = errno;
            if (w > 0) done += w;
        }
    }
    if (error == 0) {
        (void)::fchmod(out, st.st_mode & 07777);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        (void)::futimens(out, times);
        if (::fsync(out) != 0) error = errno;
    }
    if (::close(out) != 0 && error == 0) error = errno;
    ::close(in);
    if (error != 0) QFile::remove(to);
    return error;
}

// Gives `staged` the name `to` unless something has that name already.
int PlaceNoReplace(const QString& staged, const QString& to) {
    if (::renameat2(AT_FDCWD, Native(staged).constData(), AT_FDCWD, Native(to).constData(),
                    RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a hard link refuses an existing name as well.
    if (::link(Native(staged).constData(), Native(to).constData()) == 0) {
        ::unlink(Native(staged).constData());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // No hard links either: the locks held keep this program's own starts out of the gap.
    if (Present(to)) return EEXIST;
    return ::rename(Native(staged).constData(), Native(to).constData()) == 0 ? 0 : errno;
}

struct Move {
    QString From, To;
    QString Staged;       // beside `To`: a second name of `From`, or a copy of it
    bool Already = false; // `To` holds the same already: only `From` goes
};

// Each file is first given a name beside its new place (a hard link, or a copy where the two
// places are on different file systems), then all are named at once, then the old names go. A
// crash leaves either the old files, or files in both places that are one and the same, which the
// next start takes for a finished move.
int MoveAll(std::vector<Move>& moves, QString& failed) {
    for (Move& m : moves) {
        if (m.Already) continue;
        m.Staged = FreeName(m.To);
        int error = m.Staged.isEmpty() ? EEXIST : 0;
        if (error == 0 && ::link(Native(m.From).constData(), Native(m.Staged).constData()) != 0)
            error = CopyWhole(m.From, m.Staged);
        if (error != 0) {
            for (Move& undo : moves)
                if (!undo.Staged.isEmpty()) QFile::remove(undo.Staged);
            failed = m.From;
            return error;
        }
    }
    for (const Move& m : moves) {
        if (m.Already) continue;
        if (const int error = PlaceNoReplace(m.Staged, m.To); error != 0) {
            for (const Move& undo : moves)
                if (!undo.Staged.isEmpty()) QFile::remove(undo.Staged);
            failed = m.From;
            return error;
        }
    }
    QStringList folders;
    for (const Move& m : moves)
        if (!folders.contains(Folder(m.To))) folders << Folder(m.To);
    for (const QString& f : folders)
        SyncFolder(f);
    for (const Move& m : moves)
        ::unlink(Native(m.From).constData());
    SyncFolder(Folder(moves.front().From));
    return 0;
}

} // namespace

StoreEnvironment StoreEnvironment::FromProcess() {
    return {QDir::currentPath(), QDir::homePath(), qEnvironmentVariable("XDG_CONFIG_HOME"),
            qEnvironmentVariable("XDG_DATA_HOME")};
}

StorePlace LocateStore(const QString& namedFile, const StoreEnvironment& env) {
    const auto beside = [](const QString& file) {
        return StorePlace{file, history::HistoryPathBeside(file), true};
    };
    if (!namedFile.isEmpty())
        return beside(QDir::cleanPath(QDir(env.StartFolder).absoluteFilePath(namedFile)));
    const QString config = BaseFolder(env.ConfigHome, env.Home, ".config") + "/ritmolek";
    const QString data = BaseFolder(env.DataHome, env.Home, ".local/share") + "/ritmolek";
    // The configuration folder itself is no portable folder: its history is in the data folder.
    if (Present(env.StartFolder + u'/' + kSettingsName) && !SameFolder(env.StartFolder, env.Home) &&
        !SameFolder(env.StartFolder, config))
        return beside(QDir::cleanPath(env.StartFolder + u'/' + kSettingsName));
    return {config + u'/' + kSettingsName,
            data + u'/' + QString::fromLatin1(history::HistoryFileName), false};
}

StorePlace MoveEarlierStore(const QString& home, const StorePlace& place, QStringList& told) {
    if (place.Beside) return place;
    const QString configFolder = Folder(place.Settings);
    const QString dataFolder = Folder(place.History);
    const bool made = MakeFolders(configFolder) && MakeFolders(dataFolder);
    const int makeError = errno;
    const QString homeSettings = QDir::cleanPath(home + u'/' + kSettingsName);
    // XDG variables that name the home folder itself leave nothing to move.
    if (!Present(homeSettings) || SameFolder(configFolder, home)) return place; // write tells
    const StorePlace earlier{homeSettings, history::HistoryPathBeside(homeSettings), true};
    if (!made) {
        told << QStringLiteral("ritmolek: cannot make %1 and %2: %3; this run uses %4 where "
                               "it is")
                    .arg(configFolder, dataFolder, Reason(makeError), homeSettings);
        return earlier;
    }

    // This program's other starts and saves wait: both files are locked as saves lock them.
    QLockFile homeLock(homeSettings + QStringLiteral(".lock"));
    QLockFile placeLock(place.Settings + QStringLiteral(".lock"));
    if (!homeLock.tryLock(5000) || !placeLock.tryLock(5000)) {
        told << QStringLiteral("ritmolek: cannot lock %1 to move it (another start holds it, "
                               "or its folder is read-only): this run uses it where it is")
                    .arg(homeSettings);
        return earlier;
    }
    if (Present(place.Settings)) {
        // A move a crash cut short left the old name of a file already in place.
        if (SameContent(homeSettings, place.Settings) &&
            ::unlink(Native(homeSettings).constData()) == 0)
            told << QStringLiteral("ritmolek: removed %1, a copy of %2 left by an interrupted "
                                   "move")
                        .arg(homeSettings, place.Settings);
        return place;
    }

    std::vector<Move> moves;
    // The history first and the settings file last: the settings file in its new place is what
    // marks the move done. The database goes with whatever lies beside it under its name (the
    // journal of a write cut short above all), or stays with it.
    const QString historyName = QString::fromLatin1(history::HistoryFileName);
    bool historyMoved = false;
    if (SameFolder(dataFolder, home)) {
        // The history is where it was.
    } else if (!Present(earlier.History) || !Present(place.History) ||
               SameContent(earlier.History, place.History)) {
        const QStringList names = QDir(home).entryList(
            QStringList{historyName + u'*'}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString& name : names) {
            if (name.endsWith(QStringLiteral(".lock"))) continue;
            Move m{home + u'/' + name, dataFolder + u'/' + name, {}, false};
            if (Present(m.To)) {
                if (!SameContent(m.From, m.To)) {
                    told << QStringLiteral("ritmolek: left %1 where it is: %2 exists already")
                                .arg(m.From, m.To);
                    continue;
                }
                m.Already = true;
            }
            moves.push_back(m);
            historyMoved = historyMoved || name == historyName;
        }
    } else {
        told << QStringLiteral("ritmolek: left %1 where it is: %2 exists already")
                    .arg(earlier.History, place.History);
    }
    moves.push_back({homeSettings, place.Settings, {}, false});

    QString failed;
    if (const int error = MoveAll(moves, failed); error != 0) {
        told << QStringLiteral("ritmolek: cannot move %1 to %2: %3; this run uses %4 where it is")
                    .arg(failed, failed == homeSettings ? configFolder : dataFolder, Reason(error),
                         homeSettings);
        return earlier;
    }
    told << (historyMoved
                 ? QStringLiteral("ritmolek: moved %1 to %2, and the reading history %3 to "
                                  "%4")
                       .arg(homeSettings, place.Settings, earlier.History, place.History)
                 : QStringLiteral("ritmolek: moved %1 to %2").arg(homeSettings, place.Settings));
    return place;
}

void SessionStore::Locate(const StoreEnvironment& env) {
    QStringList told;
    place_ = MoveEarlierStore(env.Home, LocateStore(named_, env), told);
    for (const QString& line : told)
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

void SessionStore::BeginLoading() const {
    TIniFile::ResetWriteFailureNotice();
    TIniFile::HoldWriteFailureNotice(true);
    // Saves cut short by a kill leave their temporary files behind.
    TIniFile::RemoveStaleTemporaries(SettingsPath());
}

void SessionStore::EndLoading() const {
    TIniFile::HoldWriteFailureNotice(false);
}

std::optional<settings::RecentEntry> SessionStore::StoredPlace(const TIniFile& ini,
                                                               const QString& name, bool current) {
    // The current file is slot 0; an earlier one has its slot; any other starts at byte 0.
    const int slot = current ? 0 : settings::FindRecent(ini, name);
    if (!current && slot == 0) return std::nullopt;
    return settings::ReadRecentEntry(ini, slot);
}

void SessionStore::Save(TIniFile& ini, const settings::Settings& s,
                        const std::optional<settings::RecentEntry>& current) {
    // Written whatever it says, so a run that stops keeping them leaves that behind.
    settings::SaveKey(ini, s, "SaveStat");
    if (!s.SaveStat) return;
    // Another program on the same file may have changed the recent list since this one wrote
    // it: the list is taken as the file holds it now, with this run's file and place first.
    // Without a file open this run changed nothing in it.
    if (current) settings::MergeRecent(ini, *current);
    settings::Save(ini, s, [&](settings::Group g) {
        using G = settings::Group;
        switch (g) {
        case G::File:
        case G::Place:
            return false; // the recent list's head, merged above
        // Maximized or minimized, the file keeps the size of the last normal-state save.
        case G::WindowSize:
            return s.WindowState == 0;
        case G::Dialog:
        case G::Target:
        case G::StartInfo:
            return false; // saved with their windows' keys
        default:
            return true;
        }
    });
}

} // namespace reading
