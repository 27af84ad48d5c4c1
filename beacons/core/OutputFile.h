#pragma once
// Files the user names on the command line or in a dialog, for the program to
// write (a CSV export) or to read beside one (a recording, a history).
//
// OutputFile writes a file the user named without ever damaging what was
// there before:
//   - a regular file, or a name where nothing is yet, is written under a
//     temporary name beside it and renamed over it only when everything was
//     written (QSaveFile): a failure leaves the old file as it was. A symbolic
//     link to a regular file stays a link and its target is replaced.
//   - anything else that exists (a pipe, a terminal, /dev/stdout, /dev/null,
//     any device) is written in place: it is opened, written and closed, and
//     never removed or renamed over. What was written before a failure
//     cannot be taken back there.
//   - "-" is the program's standard output, written in place likewise.
// A write error anywhere (a full disk, /dev/full, a pipe whose reader went
// away) makes commit() fail with the system's words.
//
// A pipe nobody reads yet makes a writer wait: open() says so through its
// waiting callback first, then waits until a reader comes or *cancel is set.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QSaveFile;

namespace beacons {

class OutputFile {
public:
    // path: the file as the user named it; "-" is standard output.
    explicit OutputFile(QString path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens for writing. waiting is called once, before the wait, when the
    // file is a pipe that no program reads yet; cancel, when set, ends that
    // wait with a failure. false and errorString() when it cannot be opened.
    bool open(const std::function<void()>& waiting = {}, const std::atomic<bool>* cancel = nullptr);
    // Appends bytes; false once anything failed (errorString() says what).
    bool write(const QByteArray& bytes);
    // Finishes: a regular file takes its place, anything else is flushed and
    // closed. false and errorString() when any write or the finish failed.
    bool commit();
    // Gives up: a regular file is left as it was before; a device or pipe
    // keeps what it was already given.
    void cancel();

    // The system's words for the last failure, e.g. "No space left on device".
    QString errorString() const { return error_; }
    // Whether the output goes to the path in place (not a regular file).
    bool writesInPlace() const { return !save_; }
    // Whether it is the program's standard output ("-").
    bool isStandardOutput() const { return standardOutput_; }

    // The name standing for standard output and, as an input, standard input.
    static bool isStandardStream(const QString& path) { return path == QLatin1String("-"); }
    // Whether path is "-" or reaches what standard output is connected to
    // (/dev/stdout, or the terminal or pipe it is), where a program's own
    // messages would mix with the file's content.
    static bool reachesStandardOutput(const QString& path);

private:
    QString path_;
    bool standardOutput_ = false;
    std::unique_ptr<QSaveFile> save_;
    std::unique_ptr<QFile> direct_;
    bool failed_ = false;
    QString error_;

    void fail(const QString& error);
};

// What makes a regular file itself, whatever name reaches it: its device and
// inode. Only regular files are compared: writing to a pipe, a terminal or a
// device destroys nothing, and standard input and output may well be the
// same terminal.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileIdentity& o) const { return device == o.device && inode == o.inode; }
};

// The identity of the regular file a name reaches, through symbolic links;
// nothing when no regular file is there.
std::optional<FileIdentity> fileIdentity(const QString& path);
// The same for what a descriptor (0 standard input, 1 standard output) is
// connected to.
std::optional<FileIdentity> streamIdentity(int descriptor);

} // namespace beacons
