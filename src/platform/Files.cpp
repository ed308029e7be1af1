/*
 * Wraps POSIX file calls so that descriptors close themselves and failures become PlatformError,
 * or an absent value where nothing suitable is at the path. The openers hand out a FileDescriptor,
 * which readSome, writeAll and syncAndClose then work on; copyFileWithDigest chains these with
 * createNewFile and a TemporaryFile that removes a half-made copy. Opening below a root walks
 * folder by folder from one descriptor, falling back on realPathInside when a link is met. The
 * only shared state is the pair of injected faults, guarded by one mutex.
 */
#include "Files.h"

#include "PlatformError.h"
#include "Sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillby {

namespace {

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

std::optional<QString> realPath(const QString& path) {
    // Given a null buffer, realpath allocates the result itself with malloc, so it has to go back
    // through free.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(encoded(path).constData(), nullptr),
                                                               &std::free);
    if (!resolved)
        return std::nullopt;
    return QFile::decodeName(resolved.get());
}

// The folder's path as the paths inside it begin.
QString folderPrefix(const QString& folder) {
    // The slash keeps "/a/bc" from counting as inside "/a/b". The root folder "/" already ends in
    // one and stays "/", not "//".
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Errors of open that mean there is no regular file to read at the path: nothing there, a link that
// O_NOFOLLOW refuses, or a socket or device without a driver.
bool meansNotARegularFile(int error) {
    // Refused permission (EACCES) is not among these, so callers throw for it instead of reporting
    // an absent file.
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENXIO || error == ENODEV;
}

// How a step or a whole walk ended. For a single step, `file` also stands for a folder that was
// opened on the way.
enum class Walk { file, nothing, link };

// Opens one name in `folder`, never through a link: a folder on the way, or the regular file at its end.
Walk openStep(int folder, const QString& name, bool last, FileDescriptor& opened, const QString& path) {
    const QByteArray encodedName = encoded(name);
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open; O_DIRECTORY makes a step on
    // the way fail on anything but a folder.
    const int flags = last ? O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC
                           : O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    opened = FileDescriptor(::openat(folder, encodedName.constData(), flags));
    if (opened.isOpen())
        return Walk::file;
    // Kept at once, because the fstatat below may overwrite errno.
    const int error = errno;
    struct stat info {};
    // A link refused as a folder says ENOTDIR, as the file ELOOP.
    if ((error == ELOOP || error == ENOTDIR) &&
        ::fstatat(folder, encodedName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
        return Walk::link;
    if (meansNotARegularFile(error))
        return Walk::nothing;
    throw PlatformError::fromErrno(error, QStringLiteral("“%1” could not be opened").arg(path));
}

// Walks `relative` down from `root`, one plain name at a time; `file` is the regular file at its end.
Walk walkBelow(const FileDescriptor& root, const QString& relative, FileDescriptor& file,
               const QString& path) {
    const QStringList names = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Owns the folder last stepped into, while `at` is the number used for the next step. `root`
    // belongs to the caller, so it is only borrowed through `at` and never moved in here.
    FileDescriptor folder;
    int at = root.get();
    for (qsizetype index = 0; index < names.size(); ++index) {
        const QString& name = names[index];
        // A ".." could climb above the root, so it is reported like a link and the caller resolves
        // the path first. For "a/../b" the second walk then gets just "b" when "a" is a plain
        // folder.
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            return Walk::link;
        const bool last = index + 1 == names.size();
        FileDescriptor opened;
        if (const Walk step = openStep(at, name, last, opened, path); step != Walk::file)
            return step;
        if (last) {
            struct stat info {};
            if (::fstat(opened.get(), &info) != 0)
                throw PlatformError::fromErrno(errno, QStringLiteral("“%1” could not be examined").arg(path));
            if (!S_ISREG(info.st_mode))
                return Walk::nothing;
            file = std::move(opened);
            return Walk::file;
        }
        // The assignment closes the previous folder, which is no longer needed once its child is
        // open; `at` must follow, or the next step would use a closed descriptor.
        folder = std::move(opened);
        at = folder.get();
    }
    // Reached only when `relative` holds no names, as with a path of nothing but slashes.
    return Walk::nothing;
}

constexpr size_t copyPieceSize = 1024 * 1024;

std::mutex faultLock;
// Guarded by `faultLock`.
std::function<int(const QString&)> writeFault;
std::function<int(const QString&)> readFault;

int injectedError(const std::function<int(const QString&)>& fault, const QString& path) {
    // The lock is held while the fault runs, and the mutex is not recursive. A fault must
    // therefore not set a fault or call a function here that asks for one, or it would deadlock.
    std::lock_guard guard(faultLock);
    return fault ? fault(path) : 0;
}

int injectedWriteError(const QString& path) {
    return injectedError(writeFault, path);
}

int injectedReadError(const QString& path) {
    return injectedError(readFault, path);
}

// Throws the read error a test injected for `path`, as a refused open would.
void refuseInjectedRead(const QString& path) {
    if (const int error = injectedReadError(path))
        throw PlatformError::fromErrno(error, QStringLiteral("“%1” could not be opened").arg(path));
}

} // namespace

FileDescriptor::~FileDescriptor() {
    if (fd >= 0)
        ::close(fd);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far is closed first, since nothing else owns it.
        if (fd >= 0)
            ::close(fd);
        fd = other.release();
    }
    return *this;
}

int FileDescriptor::close() {
    // Ownership is given up before the call, so the destructor cannot close the same number again,
    // even when close reports an error. By then another thread may have been given that number.
    return ::close(release());
}

std::optional<FileDescriptor> openRegularFile(const QString& path) {
    refuseInjectedRead(path);
    FileDescriptor file(
        ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!file.isOpen()) {
        if (meansNotARegularFile(errno))
            return std::nullopt;
        throw PlatformError::fromErrno(errno, QStringLiteral("“%1” could not be opened").arg(path));
    }
    struct stat info {};
    // Examined through the descriptor, not the path, so the answer is about the very file that was
    // opened, even if the path is replaced meanwhile. A folder opens read-only without error and
    // is turned away here.
    if (::fstat(file.get(), &info) != 0)
        throw PlatformError::fromErrno(errno, QStringLiteral("“%1” could not be examined").arg(path));
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    return file;
}

std::optional<FileDescriptor> openRegularFileBelow(const QString& root, const QString& path) {
    const QString prefix = folderPrefix(root);
    // With root "/r", the paths "/r/" and "/rest/x" are both refused: the first names nothing
    // inside, the second lacks the prefix "/r/".
    if (!path.startsWith(prefix) || path.size() == prefix.size())
        throw PlatformError::posix(EINVAL, QStringLiteral("“%1” does not lie in “%2”").arg(path, root));
    refuseInjectedRead(path);
    // O_NOFOLLOW is left out, so the root itself may be a link; only what lies below it is walked
    // without links.
    FileDescriptor folder(::open(encoded(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen()) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        throw PlatformError::fromErrno(errno, QStringLiteral("“%1” could not be opened").arg(root));
    }
    const auto leadsOut = [&] {
        return PlatformError::posix(ELOOP, QStringLiteral("“%1” leads out of “%2”").arg(path, root));
    };
    FileDescriptor file;
    Walk walk = walkBelow(folder, path.mid(prefix.size()), file, path);
    // A second walk happens only after a link or a dot name. It starts from the same descriptor,
    // so a folder swapped in after the lookup still cannot lead outside.
    if (walk == Walk::link) {
        // Where the link leads is looked up by path, but only walked to from the folder again, and then
        // no link may be met any more.
        const auto resolved = realPathInside(path, root);
        if (!resolved) {
            // A link that leads nowhere leads to nothing.
            if (!realPath(path))
                return std::nullopt;
            throw leadsOut();
        }
        // The resolved path begins with the resolved root, which may differ in length from the one
        // given. If "/r" links to "/data", then "/data/x/y" loses the 6 characters of "/data/" and
        // "x/y" is walked.
        const qsizetype inside = folderPrefix(realPath(root).value_or(QString())).size();
        walk = walkBelow(folder, resolved->mid(inside), file, path);
        if (walk == Walk::link)
            throw leadsOut();
    }
    if (walk == Walk::nothing)
        return std::nullopt;
    return file;
}

// Unlike openRegularFile, this follows links and does not check what kind of file it opened.
FileDescriptor openForReading(const QString& path) {
    refuseInjectedRead(path);
    FileDescriptor file(::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen())
        throw PlatformError::fromErrno(errno, QStringLiteral("“%1” could not be opened").arg(path));
    return file;
}

int openError(const QString& path) {
    if (const int error = injectedReadError(path))
        return error;
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

int readAccessError(const QString& path) {
    if (const int error = injectedReadError(path))
        return error;
    // AT_EACCESS asks with the effective user and group, as open does; by default the call would
    // use the real ones.
    if (::faccessat(AT_FDCWD, encoded(path).constData(), R_OK, AT_EACCESS) != 0)
        return errno;
    return 0;
}

// For "/a/b/f" it probes "/a" and "/a/b" for search and then "/a/b/f" for reading. Other errors,
// such as a missing part, do not count as blocked. The parts are joined from "/" down, so the path
// has to be absolute.
std::optional<BlockedPart> firstBlockedPart(const QString& path) {
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString reached;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        reached += u'/' + parts[i];
        const bool last = i == parts.size() - 1;
        if (::faccessat(AT_FDCWD, encoded(reached).constData(), last ? R_OK : X_OK, AT_EACCESS) != 0 &&
            (errno == EACCES || errno == EPERM))
            return BlockedPart{reached, !last};
    }
    return std::nullopt;
}

FileDescriptor createNewFile(const QString& path) {
    FileDescriptor file(::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!file.isOpen())
        throw PlatformError::fromErrno(errno, QStringLiteral("“%1” could not be created").arg(path));
    return file;
}

void writeAll(const FileDescriptor& file, const char* bytes, size_t size, const QString& path) {
    // Asked once per call, before the first byte, so an injected failure writes nothing of this
    // piece.
    if (const int error = injectedWriteError(path))
        throw PlatformError::fromErrno(error, QStringLiteral("“%1” could not be written").arg(path));
    while (size > 0) {
        const ssize_t count = ::write(file.get(), bytes, size);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw PlatformError::fromErrno(errno, QStringLiteral("“%1” could not be written").arg(path));
        }
        // After a short write, say 4 of 10 bytes, the next round starts at the fifth byte with 6
        // left.
        bytes += count;
        size -= size_t(count);
    }
}

void syncAndClose(FileDescriptor& file, const QString& path) {
    // When fsync fails, close is not reached and the descriptor stays with `file`, whose
    // destructor closes it.
    if (::fsync(file.get()) != 0 || file.close() != 0)
        throw PlatformError::fromErrno(errno, QStringLiteral("“%1” could not be written").arg(path));
}

std::optional<QByteArray> copyFileWithDigest(const QString& source, const QString& destination,
                                             const std::function<void(const PlatformError&)>& sourceFailed) {
    std::optional<FileDescriptor> in;
    try {
        in = openRegularFile(source);
    } catch (const PlatformError& error) {
        // Called without a check, so the caller has to pass a function that is not empty.
        sourceFailed(error);
        return std::nullopt;
    }
    if (!in)
        return std::nullopt;
    return copyFileWithDigest(*in, source, destination, sourceFailed);
}

std::optional<QByteArray> copyFileWithDigest(const FileDescriptor& in, const QString& source,
                                             const QString& destination,
                                             const std::function<void(const PlatformError&)>& sourceFailed) {
    // The file is created before the guard exists. If something is already at `destination`,
    // createNewFile throws and that file is not removed.
    FileDescriptor out = createNewFile(destination);
    TemporaryFile partial(destination);
    Sha256 digest;
    std::vector<char> buffer(copyPieceSize);
    for (;;) {
        size_t count = 0;
        // Only reading is inside the try. A PlatformError from writeAll must reach the caller
        // instead of being reported as a failure of the source.
        try {
            count = readSome(in, buffer.data(), buffer.size(), source);
        } catch (const PlatformError& error) {
            sourceFailed(error);
            return std::nullopt;
        }
        if (count == 0)
            break;
        writeAll(out, buffer.data(), count, destination);
        digest.addData(QByteArrayView(buffer.data(), qsizetype(count)));
    }
    syncAndClose(out, destination);
    // Kept only once the bytes are synced and the file closed; any earlier exit lets `partial`
    // unlink the copy. An empty source also gets here, leaving an empty file and the digest of no
    // bytes.
    partial.keep();
    return digest.result();
}

void renameFile(const QString& from, const QString& to) {
    // On one file system rename swaps the name in a single step, so others see the old file or the
    // new one. Across file systems it fails with EXDEV.
    if (::rename(encoded(from).constData(), encoded(to).constData()) != 0)
        throw PlatformError::fromErrno(errno, QStringLiteral("“%1” could not be moved into place").arg(to));
}

void setWriteFault(std::function<int(const QString& path)> fault) {
    std::lock_guard guard(faultLock);
    writeFault = std::move(fault);
}

void setReadFault(std::function<int(const QString& path)> fault) {
    std::lock_guard guard(faultLock);
    readFault = std::move(fault);
}

TemporaryFile::~TemporaryFile() {
    if (!kept)
        ::unlink(encoded(path).constData());
}

size_t readSome(const FileDescriptor& file, char* buffer, size_t size, const QString& path) {
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, size);
        // The count may be smaller than `size` before the end is reached; callers have to go on
        // reading until 0.
        if (count >= 0)
            return size_t(count);
        if (errno != EINTR)
            throw PlatformError::fromErrno(errno, QStringLiteral("“%1” could not be read").arg(path));
    }
}

std::optional<QString> realPathInside(const QString& path, const QString& root) {
    const auto resolvedRoot = realPath(root);
    const auto resolved = realPath(path);
    if (!resolvedRoot || !resolved)
        return std::nullopt;
    const QString prefix = folderPrefix(*resolvedRoot);
    // Both sides are resolved before comparing, so links in either do not matter. The root itself
    // is refused, as nothing of the path would be left below it.
    if (!resolved->startsWith(prefix) || resolved->size() == prefix.size())
        return std::nullopt;
    return resolved;
}

bool fileExists(const QString& path) {
    return QFileInfo::exists(path);
}

QString canonicalPath(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

void createPrivateFolder(const QString& path) {
    // EEXIST is accepted whatever is at the path, even a file, so makePrivateFolder checks again
    // after calling this.
    if (::mkdir(encoded(path).constData(), 0700) != 0 && errno != EEXIST)
        throw PlatformError::fromErrno(errno,
                                       QStringLiteral("The folder “%1” could not be created").arg(path));
}

TemporaryFolder::~TemporaryFolder() {
    QDir(path).removeRecursively();
}

void writeWholeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // QFile buffers what it is given, so a full disk may show only at the flush. The bytes are not
    // synced to disk here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush())
        throw PlatformError::posix(EIO, QStringLiteral("Could not write ") + path + QStringLiteral(": ") +
                                            file.errorString());
}

bool makeFolderPath(const QString& path) {
    return QDir().mkpath(path);
}

void makePrivateFolder(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir())
        return;
    const QString parent = info.absolutePath();
    if (!QDir(parent).exists() && !QDir().mkpath(parent))
        throw PlatformError::posix(EACCES,
                                   QStringLiteral("The folder “%1” could not be created.").arg(parent));
    createPrivateFolder(path);
    // A new QFileInfo is needed, because `info` may still hold what it learned before the folder
    // was made.
    if (!QFileInfo(path).isDir())
        throw PlatformError::posix(ENOTDIR, QStringLiteral("“%1” is not a folder.").arg(path));
}

void removeEntriesStartingWith(const QString& folder, const QString& prefix) {
    const QDir dir(folder);
    // System adds the entries a plain listing leaves out, such as broken links, FIFOs and sockets.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (name.startsWith(prefix))
            QFile::remove(dir.filePath(name));
    }
}

void syncFolder(const QString& folder) {
    // A folder cannot be opened for writing; a read-only descriptor is enough for fsync.
    FileDescriptor handle(::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle.isOpen())
        throw PlatformError::fromErrno(errno, QStringLiteral("“%1” could not be opened").arg(folder));
    if (::fsync(handle.get()) != 0)
        throw PlatformError::fromErrno(errno, QStringLiteral("“%1” could not be synced").arg(folder));
}

} // namespace quillby
