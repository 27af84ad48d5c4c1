#pragma once
// The text of the per-user settings file, in the INI dialect Qt's QSettings
// writes and reads, taken a line at a time so that a file of any size is read
// without holding it, and rewritten with every line the program does not
// change kept byte for byte.
//
// The file (UTF-8, lines ending in LF or CR LF):
//   [Section]        a section header; the name between the brackets is a
//                    key text (below). Keys before any header, and under
//                    [General] (any case), belong to no section (""); a
//                    section of that name is written [%General].
//   key=value        an entry. The key is the text before the first '=',
//                    blanks around it ignored.
//   ; comment        from a ';' outside quotes to the end of its line.
// Other lines (blank, or without '=') are ignored and kept.
//
// Key text: %XX is the character with the hexadecimal code XX (00..FF), %UXXXX
// the one with code XXXX; a backslash stands for '/' (a subkey). Written: letters,
// digits, '-', '_' and '.' as they are, anything else escaped that way.
//
// Value text: blanks at both ends are dropped, but within double quotes,
// which may also hold ',', ';', '=' and line ends. A backslash escapes: \a \b
// \f \n \r \t \v \" \? \' \\ as in C, \xHH.. (hexadecimal) and \OOO (octal)
// a character code, a backslash before a line end continues the value on the
// next line, before any other character drops both. Commas outside quotes
// make a list, which is read here as its items joined by ','. Then a value
// starting "@@" stands for one starting '@', "@String(...)" for the text
// inside, "@ByteArray(...)" likewise, "@Invalid()" for nothing; the other
// types Qt writes after '@' (Variant, Rect, Size, Point, DateTime) are no
// text and read as empty.
// Written: a value holding ',', ';' or '=', or starting or ending with a
// blank, goes in quotes; control characters are escaped (\0 \a \b \f \n \r
// \t \v, else \xH), as are '"' and '\\', and a hexadecimal digit right after
// a numeric escape; a value holding the character 0 is written as
// @String(...), one starting with '@' gets a second '@'.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QIODevice;

namespace beacons::ini {

struct Line {
    enum class Kind { Other, Section, Entry };
    Kind kind = Kind::Other;
    QByteArray raw;   // the line's bytes with its line end(s), as in the file
    QString section;  // Kind::Section: its name ("" for [General])
    QString key;      // Kind::Entry: the key, unescaped
    QByteArray value; // Kind::Entry: the value's text, still escaped
};

// Reads the logical lines of a file one after another; a value in quotes or
// continued by a backslash spans several of the file's lines.
class LineReader {
public:
    explicit LineReader(QIODevice& device) : device_(device) {}
    // The next line; false at the end of the file or when it cannot be read
    // further (failed() then says so).
    bool next(Line& line);
    bool failed() const { return failed_; }

private:
    QIODevice& device_;
    QByteArray buffer_;
    qsizetype at_ = 0;
    bool ended_ = false;
    bool failed_ = false;

    // The next byte, or -1 at the end; fills the buffer as it goes.
    int peek();
};

// A key or section name as written in the file, and the text written for one.
QString decodeKey(QByteArrayView text);
QByteArray encodeKey(const QString& key);
// A value as written in the file, and the text written for one.
QString decodeValue(QByteArrayView text);
QByteArray encodeValue(const QString& value);

} // namespace beacons::ini
