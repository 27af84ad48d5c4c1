#include "IniText.h"

#include <QIODevice>
#include <QStringList>

namespace beacons::ini {

namespace {

// Bytes read from the file at a time.
constexpr qint64 kReadBytes = 1 << 16;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The bytes that end or shape a line.
bool isSpecial(char c) {
    return c == '\n' || c == '\r' || c == '\\' || c == '"' || c == '=' || c == ';';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QByteArrayView trimmed(QByteArrayView text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text[from]))
        ++from;
    while (to > from && isBlank(text[to - 1]))
        --to;
    return text.sliced(from, to - from);
}

// The text after '@' that Qt writes for values that are no text.
bool isOtherType(const QString& text) {
    for (const char* prefix : {"@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point("}) {
        if (text.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

// One item of a value after its escapes: the forms starting with '@'.
QString fromAtForm(const QString& item) {
    if (!item.startsWith(QLatin1Char('@')))
        return item;
    if (item.startsWith(QLatin1String("@@")))
        return item.mid(1);
    for (const char* prefix : {"@String(", "@ByteArray("}) {
        const QLatin1String p(prefix);
        if (item.startsWith(p) && item.endsWith(QLatin1Char(')')))
            return item.mid(p.size(), item.size() - p.size() - 1);
    }
    if (item == QLatin1String("@Invalid()") || isOtherType(item))
        return QString();
    return item;
}

void appendCode(QByteArray& out, char16_t code) {
    out += QString(QChar(code)).toUtf8();
}

// Drops the blanks at the end of text, but not before keep.
void chopBlanks(QByteArray& text, qsizetype keep) {
    qsizetype to = text.size();
    while (to > keep && isBlank(text[to - 1]))
        --to;
    text.truncate(to);
}

} // namespace

int LineReader::peek() {
    if (at_ < buffer_.size())
        return static_cast<unsigned char>(buffer_[at_]);
    if (ended_)
        return -1;
    buffer_.resize(kReadBytes);
    const qint64 got = device_.read(buffer_.data(), kReadBytes);
    if (got <= 0) {
        failed_ = got < 0;
        ended_ = true;
        buffer_.clear();
        at_ = 0;
        return -1;
    }
    buffer_.resize(got);
    at_ = 0;
    return static_cast<unsigned char>(buffer_[0]);
}

bool LineReader::next(Line& line) {
    line = Line();
    if (peek() < 0)
        return false;
    QByteArray& raw = line.raw;
    bool inQuotes = false;
    bool inComment = false;
    bool escapeNext = false; // the last byte was a backslash
    char pairOf = 0;         // the line end just escaped, whose pair (CR LF, LF CR) goes with it
    char endedBy = 0;
    qsizetype equals = -1;
    qsizetype valueEnd = -1;
    // The buffer is scanned in runs, each appended to the line whole.
    while (!endedBy && peek() >= 0) {
        const char* data = buffer_.constData();
        const qsizetype size = buffer_.size();
        const qsizetype start = at_;
        const qsizetype base = raw.size() - start; // where data[i] lands in raw: base + i
        while (at_ < size) {
            // Most of a file is plain text: skipped in one run.
            if (!pairOf && !escapeNext) {
                while (at_ < size && !isSpecial(data[at_]))
                    ++at_;
                if (at_ == size)
                    break;
            }
            const char c = data[at_++];
            if (pairOf) {
                const char escaped = pairOf;
                pairOf = 0;
                if ((escaped == '\n' && c == '\r') || (escaped == '\r' && c == '\n'))
                    continue;
            }
            if (escapeNext) {
                escapeNext = false;
                if (c == '\n' || c == '\r')
                    pairOf = c;
                continue;
            }
            if (c == '\n' || c == '\r') {
                if (inComment || !inQuotes) {
                    endedBy = c;
                    break;
                }
                continue;
            }
            if (inComment)
                continue;
            if (c == '\\') {
                escapeNext = true;
            } else if (c == '"') {
                inQuotes = !inQuotes;
            } else if (c == '=') {
                if (equals < 0)
                    equals = base + at_ - 1;
            } else if (c == ';' && !inQuotes) {
                valueEnd = base + at_ - 1;
                inComment = true;
            }
        }
        raw.append(data + start, at_ - start);
    }
    if (endedBy == '\r' && peek() == '\n') {
        raw += '\n';
        ++at_;
    }

    qsizetype contentEnd = raw.size();
    while (contentEnd > 0 && (raw[contentEnd - 1] == '\n' || raw[contentEnd - 1] == '\r'))
        --contentEnd;
    if (valueEnd < 0)
        valueEnd = contentEnd;
    const QByteArrayView content = trimmed(QByteArrayView(raw).first(valueEnd));
    if (content.startsWith('[')) {
        qsizetype close = content.indexOf(']');
        if (close < 0)
            close = content.size();
        const QByteArrayView name = trimmed(content.sliced(1, close - 1));
        line.kind = Line::Kind::Section;
        if (name.compare("general", Qt::CaseInsensitive) == 0)
            line.section = QString();
        else if (name.compare("%general", Qt::CaseInsensitive) == 0)
            line.section = QStringLiteral("General");
        else
            line.section = decodeKey(name);
        return true;
    }
    if (equals >= 0 && equals < valueEnd) {
        line.key = decodeKey(trimmed(QByteArrayView(raw).first(equals)));
        if (!line.key.isEmpty()) {
            line.kind = Line::Kind::Entry;
            line.value = raw.mid(equals + 1, valueEnd - equals - 1);
        }
    }
    return true;
}

QString decodeKey(QByteArrayView text) {
    text = trimmed(text);
    QByteArray bytes;
    QString key;
    const auto flush = [&] {
        key += QString::fromUtf8(bytes);
        bytes.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            bytes += '/';
        } else if (c == '%' && i + 5 < text.size() && text[i + 1] == 'U' &&
                   hexValue(text[i + 2]) >= 0 && hexValue(text[i + 3]) >= 0 &&
                   hexValue(text[i + 4]) >= 0 && hexValue(text[i + 5]) >= 0) {
            flush();
            key += QChar(char16_t((hexValue(text[i + 2]) << 12) | (hexValue(text[i + 3]) << 8) |
                                  (hexValue(text[i + 4]) << 4) | hexValue(text[i + 5])));
            i += 5;
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            flush();
            key += QChar(char16_t((hexValue(text[i + 1]) << 4) | hexValue(text[i + 2])));
            i += 2;
        } else {
            bytes += c;
        }
    }
    flush();
    return key;
}

QByteArray encodeKey(const QString& key) {
    QByteArray out;
    for (const QChar ch : key) {
        const char16_t c = ch.unicode();
        if (c == '/') {
            out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-' || c == '.') {
            out += char(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        } else {
            out += "%U";
            out += QByteArray::number(c, 16).toUpper().rightJustified(4, '0');
        }
    }
    return out;
}

QString decodeValue(QByteArrayView text) {
    QStringList items;
    QByteArray current;
    qsizetype keep = 0; // what escapes gave is not chopped as blanks
    bool inQuotes = false;
    bool quoted = false;
    bool isList = false;
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && isBlank(text[i]))
            ++i;
    };
    skipBlanks();
    while (i < text.size()) {
        const char c = text[i++];
        if (c == '\\') {
            if (i >= text.size())
                break;
            const char d = text[i++];
            static const char kCodes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                             {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                             {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            bool known = false;
            for (const auto& code : kCodes) {
                if (d == code[0]) {
                    current += code[1];
                    known = true;
                }
            }
            if (!known && d == 'x') {
                char16_t code = 0;
                while (i < text.size() && hexValue(text[i]) >= 0)
                    code = char16_t((code << 4) + hexValue(text[i++]));
                appendCode(current, code);
            } else if (!known && d >= '0' && d <= '7') {
                char16_t code = char16_t(d - '0');
                while (i < text.size() && text[i] >= '0' && text[i] <= '7')
                    code = char16_t((code << 3) + (text[i++] - '0'));
                appendCode(current, code);
            } else if (!known && (d == '\n' || d == '\r')) {
                // A line end continues the value; its pair goes with it.
                if (i < text.size() && (text[i] == '\n' || text[i] == '\r') && text[i] != d)
                    ++i;
            }
            // Any other character after a backslash is dropped with it.
            keep = current.size();
        } else if (c == '"') {
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks();
        } else if (c == ',' && !inQuotes) {
            if (!quoted)
                chopBlanks(current, keep);
            items << fromAtForm(QString::fromUtf8(current));
            current.clear();
            keep = 0;
            quoted = false;
            isList = true;
            skipBlanks();
        } else {
            current += c;
        }
    }
    if (!quoted)
        chopBlanks(current, keep);
    const QString last = fromAtForm(QString::fromUtf8(current));
    if (!isList)
        return last;
    items << last;
    return items.join(QLatin1Char(','));
}

QByteArray encodeValue(const QString& value) {
    QString text = value;
    if (text.contains(QChar(0)))
        text = QStringLiteral("@String(%1)").arg(text);
    else if (text.startsWith(QLatin1Char('@')))
        text.prepend(QLatin1Char('@'));
    QByteArray out;
    bool needsQuotes = false;
    bool escapeHexDigit = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        const char16_t c = ch.unicode();
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        // A hexadecimal digit after a numeric escape would read as part of it.
        if (escapeHexDigit && c < 0x80 && hexValue(char(c)) >= 0) {
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeHexDigit = false;
        switch (c) {
        case 0:
            out += "\\0";
            escapeHexDigit = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += char(c);
            break;
        default:
            if (c <= 0x1F) {
                out += "\\x" + QByteArray::number(c, 16);
                escapeHexDigit = true;
            } else if (c < 0x80) {
                out += char(c);
            } else if (ch.isHighSurrogate() && i + 1 < text.size() &&
                       text[i + 1].isLowSurrogate()) {
                out += text.mid(i, 2).toUtf8();
                ++i;
            } else {
                out += QString(ch).toUtf8();
            }
        }
    }
    if (needsQuotes || out.startsWith(' ') || out.endsWith(' '))
        out = '"' + out + '"';
    return out;
}

} // namespace beacons::ini
