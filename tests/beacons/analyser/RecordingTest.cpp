// Recordings read whole for the analyser: every sample format the reader
// takes, the chunk layouts other programs write (built byte by byte, and
// written by sox itself), the data size rules, and the texts of its refusals.
#include "Recording.h"
#include "RecordingReader.h"
#include "Resampler.h"
#include "TestSupport.h"
#include "WavFileSource.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace beacons;
using namespace beacons::test;

namespace {

void put16(QByteArray& b, std::uint16_t v) {
    b.append(char(v & 0xff));
    b.append(char(v >> 8));
}

void put32(QByteArray& b, std::uint32_t v) {
    put16(b, std::uint16_t(v & 0xffff));
    put16(b, std::uint16_t(v >> 16));
}

// The samples' bytes for format tag 1 (PCM) or 3 (float) at the given width.
QByteArray sampleBytes(int tag, int bits, const std::vector<float>& samples) {
    QByteArray data;
    for (float s : samples) {
        const double x = std::clamp(double(s), -1.0, 1.0);
        if (tag == 3) {
            const float f = float(x);
            std::uint32_t u;
            std::memcpy(&u, &f, sizeof u);
            put32(data, u);
        } else if (bits == 8) {
            data.append(char(std::uint8_t(std::lround(128.0 + x * 127.0))));
        } else if (bits == 16) {
            put16(data, std::uint16_t(std::int16_t(std::lround(x * 32767.0))));
        } else if (bits == 24) {
            const auto v = std::uint32_t(std::int32_t(std::lround(x * 8388607.0)));
            data.append(char(v & 0xff));
            data.append(char((v >> 8) & 0xff));
            data.append(char((v >> 16) & 0xff));
        } else {
            put32(data, std::uint32_t(std::int32_t(std::llround(x * 2147483647.0))));
        }
    }
    return data;
}

// A file in the plain 44-byte layout: format tag 1 (PCM) or 3 (float), the
// given width, channels and rate, samples interleaved; dataSize overrides the
// data size field when not negative.
QByteArray wavFile(int tag, int bits, int channels, int rate, const std::vector<float>& samples,
                   qint64 dataSize = -1) {
    const QByteArray data = sampleBytes(tag, bits, samples);
    QByteArray b("RIFF");
    put32(b, std::uint32_t(36 + data.size()));
    b.append("WAVEfmt ");
    put32(b, 16);
    put16(b, std::uint16_t(tag));
    put16(b, std::uint16_t(channels));
    put32(b, std::uint32_t(rate));
    put32(b, std::uint32_t(rate * channels * bits / 8));
    put16(b, std::uint16_t(channels * bits / 8));
    put16(b, std::uint16_t(bits));
    b.append("data");
    put32(b, std::uint32_t(dataSize >= 0 ? dataSize : data.size()));
    return b + data;
}

// A chunk: identifier, size (the body's unless given), body, pad byte when odd.
QByteArray chunk(const char* id, const QByteArray& body, qint64 size = -1) {
    QByteArray b(id);
    put32(b, std::uint32_t(size >= 0 ? size : body.size()));
    b += body;
    if (body.size() % 2)
        b.append('\0');
    return b;
}

QByteArray riff(const QByteArray& chunks, const char* id = "RIFF") {
    QByteArray b(id);
    put32(b, std::uint32_t(4 + chunks.size()));
    return b + "WAVE" + chunks;
}

// A format chunk body: tag (0xFFFE extensible, with subTag in its GUID),
// channels, rate, width; byte rate and block align derived.
QByteArray formatBody(int tag, int channels, int rate, int bits, int subTag = 0) {
    QByteArray b;
    put16(b, std::uint16_t(tag));
    put16(b, std::uint16_t(channels));
    put32(b, std::uint32_t(rate));
    put32(b, std::uint32_t(rate * channels * bits / 8));
    put16(b, std::uint16_t(channels * bits / 8));
    put16(b, std::uint16_t(bits));
    if (tag == 0xFFFE) {
        put16(b, 22);
        put16(b, std::uint16_t(bits));
        put32(b, channels == 1 ? 0x4u : 0x3u);
        put16(b, std::uint16_t(subTag));
        b.append(QByteArray::fromHex("000000001000800000aa00389b71"));
    }
    return b;
}

// Each channel a copy of the mono signal.
std::vector<float> interleave(const std::vector<float>& mono, int channels) {
    std::vector<float> out;
    for (float s : mono)
        out.insert(out.end(), std::size_t(channels), s);
    return out;
}

// Amplitude of the f Hz component of x at 8000 Hz (a single-bin DFT).
double amplitudeAt(const std::vector<float>& x, std::size_t from, std::size_t count, double f) {
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double phase = 2.0 * kPi * f * double(i) / 8000.0;
        re += x[from + i] * std::cos(phase);
        im += x[from + i] * std::sin(phase);
    }
    return 2.0 * std::hypot(re, im) / double(count);
}

} // namespace

TEST(Recording, EverySampleFormatIsReadAsEightThousandHertzMono) {
    struct Row {
        const char* name;
        int tag, bits, channels, rate;
        double tolerance; // of the tone's amplitude, for the format's resolution
    };
    const Row rows[] = {
        {"pcm8_mono_8000", 1, 8, 1, 8000, 0.02},
        {"pcm16_stereo_44100", 1, 16, 2, 44100, 0.005},
        {"pcm16_mono_16000", 1, 16, 1, 16000, 0.005},
        {"pcm24_mono_48000", 1, 24, 1, 48000, 0.005},
        {"pcm32_stereo_22050", 1, 32, 2, 22050, 0.005},
        {"float32_mono_11025", 3, 32, 1, 11025, 0.005},
        {"pcm8_stereo_1000", 1, 8, 2, 1000, 0.02},
    };
    QTemporaryDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Half a second of a tone at a fifth of the file's rate (at most 1000 Hz).
        const double f = std::min(1000.0, row.rate / 5.0);
        const std::size_t frames = std::size_t(row.rate / 2);
        const QString path = dir.filePath(QString::fromLatin1(row.name) + ".wav");
        ASSERT_TRUE(
            writeFile(path, wavFile(row.tag, row.bits, row.channels, row.rate,
                                    interleave(tone(frames, f, 0.5, row.rate), row.channels))));
        const Recording r = readRecording(path);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(r.fileRate, row.rate);
        EXPECT_EQ(r.channels, row.channels);
        EXPECT_EQ(r.bitsPerSample, row.bits);
        EXPECT_EQ(r.isFloat, row.tag == 3);
        // Half a second at 8000 Hz, plus the resampler's delay, flushed so the
        // end is heard (none when the file is at 8000 Hz already).
        const Resampler resampler(row.rate, 8000);
        const std::size_t delay =
            resampler.isPassThrough() ? 0 : std::size_t(resampler.tapsPerPhase()) * 8000 / row.rate;
        EXPECT_GE(r.samples.size(), 4000u + delay - 1);
        EXPECT_LE(r.samples.size(), 4000u + delay + 1);
        // The tone is heard at its frequency and level, away from both ends.
        EXPECT_NEAR(amplitudeAt(r.samples, 1000, 2000, f), 0.5, row.tolerance);
    }
}

TEST(Recording, ChunkLayoutsOfOtherProgramsAreReadSampleForSample) {
    // A tenth of a second of a 1000 Hz tone at 8000 Hz, so nothing is resampled.
    const std::vector<float> t = tone(800, 1000.0, 0.5);
    const QByteArray list = chunk("LIST", QByteArray("INFOISFT") + QByteArray::fromHex("05000000") +
                                              QByteArray("Lavf\0"));
    QByteArray fact;
    put32(fact, 800);
    QByteArray float18 = formatBody(3, 1, 8000, 32);
    put16(float18, 0);
    struct Row {
        const char* name;
        QByteArray bytes;
        int bits;
        bool isFloat;
    };
    const Row rows[] = {
        {"extensible_pcm24_after_list",
         riff(list + chunk("fmt ", formatBody(0xFFFE, 1, 8000, 24, 1)) +
              chunk("data", sampleBytes(1, 24, t))),
         24, false},
        {"extensible_float_with_fact_and_peak",
         riff(chunk("fmt ", formatBody(0xFFFE, 1, 8000, 32, 3)) + chunk("fact", fact) +
              chunk("PEAK", QByteArray(16, '\x01')) + chunk("data", sampleBytes(3, 32, t))),
         32, true},
        {"float18_after_odd_junk",
         riff(chunk("JUNK", QByteArray(29, '\0')) + chunk("fmt ", float18) +
              chunk("data", sampleBytes(3, 32, t))),
         32, true},
        {"pcm16_data_before_format_list_after",
         riff(chunk("data", sampleBytes(1, 16, t)) + chunk("fmt ", formatBody(1, 1, 8000, 16)) +
              list),
         16, false},
        {"pcm8_odd_count_then_list",
         riff(chunk("fmt ", formatBody(1, 1, 8000, 8)) +
              chunk("data", sampleBytes(1, 8, tone(799, 1000.0, 0.5))) + list),
         8, false},
    };
    QTemporaryDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QString::fromLatin1(row.name) + ".wav");
        ASSERT_TRUE(writeFile(path, row.bytes));
        const Recording r = readRecording(path);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(r.bitsPerSample, row.bits);
        EXPECT_EQ(r.isFloat, row.isFloat);
        // Every sample and nothing after them: the trailing chunk and the
        // pad byte are not heard.
        ASSERT_EQ(r.samples.size(), row.bits == 8 ? 799u : 800u);
        for (std::size_t i = 0; i < r.samples.size(); ++i)
            ASSERT_NEAR(r.samples[i], t[i], row.bits == 8 ? 0.01 : 1e-4) << i;
    }
}

TEST(Recording, FilesWrittenBySoxAreReadAtTheirLengthAndLevel) {
    if (QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty())
        GTEST_SKIP() << "sox is not installed";
    // One second of 1000 Hz at amplitude 0.5; stereo files carry 0.6 on the
    // left and 0.2 on the right, which mix to 0.4. sox writes float with an
    // 18-byte format chunk and a fact chunk, and widths above 16 bits as
    // WAVE_FORMAT_EXTENSIBLE.
    struct Row {
        const char* name;
        QStringList format; // sox's output options
        int channels, rate, bits;
        bool isFloat;
        double amplitude;
    };
    const QStringList floating{"-e", "floating-point", "-b", "32"};
    const Row rows[] = {
        {"float32_mono_44100", floating, 1, 44100, 32, true, 0.5},
        {"pcm24_mono_44100", {"-e", "signed-integer", "-b", "24"}, 1, 44100, 24, false, 0.5},
        {"pcm16_stereo_44100", {"-e", "signed-integer", "-b", "16"}, 2, 44100, 16, false, 0.4},
        {"pcm32_stereo_48000", {"-e", "signed-integer", "-b", "32"}, 2, 48000, 32, false, 0.4},
    };
    QTemporaryDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QString::fromLatin1(row.name) + ".wav");
        QStringList args{
            "-R", "-n", "-r", QString::number(row.rate), "-c", QString::number(row.channels)};
        args << row.format << path << "synth"
             << "1"
             << "sine"
             << "1000";
        if (row.channels == 2)
            args << "remix"
                 << "1v0.6"
                 << "1v0.2";
        else
            args << "vol"
                 << "0.5";
        QProcess sox;
        sox.start(QStringLiteral("sox"), args); // no shell
        ASSERT_TRUE(sox.waitForFinished(30000));
        ASSERT_EQ(sox.exitCode(), 0) << sox.readAllStandardError().toStdString();

        const Recording r = readRecording(path);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(r.fileRate, row.rate);
        EXPECT_EQ(r.channels, row.channels);
        EXPECT_EQ(r.bitsPerSample, row.bits);
        EXPECT_EQ(r.isFloat, row.isFloat);
        const Resampler resampler(row.rate, 8000);
        const std::size_t delay = std::size_t(resampler.tapsPerPhase()) * 8000 / row.rate;
        EXPECT_GE(r.samples.size(), 8000u + delay - 1);
        EXPECT_LE(r.samples.size(), 8000u + delay + 1);
        EXPECT_NEAR(amplitudeAt(r.samples, 2000, 4000, 1000.0), row.amplitude, 0.005);
    }
}

TEST(Recording, TheDataSizeEndsTheSamplesUnlessItIsZero) {
    const std::vector<float> half(100, 0.5f);
    QByteArray trailing("LIST");
    put32(trailing, 20);
    trailing.append(QByteArray(20, '\x7f'));
    struct Row {
        const char* name;
        QByteArray bytes;
        std::size_t samples;
    };
    const Row rows[] = {
        {"chunk_after_the_samples_left_alone", wavFile(1, 16, 1, 8000, half) + trailing, 100},
        {"size_zero_reads_to_the_end", wavFile(1, 16, 1, 8000, half, 0), 100},
        {"size_zero_takes_whatever_follows", wavFile(1, 16, 1, 8000, half, 0) + trailing, 114},
        {"size_beyond_the_file_reads_what_is_there", wavFile(1, 16, 1, 8000, half, 1 << 30), 100},
        {"odd_count_of_8_bit_samples", wavFile(1, 8, 1, 8000, std::vector<float>(101, 0.5f)), 101},
    };
    QTemporaryDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QString::fromLatin1(row.name) + ".wav");
        ASSERT_TRUE(writeFile(path, row.bytes));
        const Recording r = readRecording(path);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        ASSERT_EQ(r.samples.size(), row.samples);
        EXPECT_NEAR(r.samples[0], 0.5, 0.01);
        EXPECT_NEAR(r.samples[99], 0.5, 0.01);
    }
}

TEST(Recording, ARefusalNamesTheFileAndWhatIsWrong) {
    QTemporaryDir dir;
    const QByteArray plain = wavFile(1, 16, 1, 8000, std::vector<float>(50, 0.1f));
    const QByteArray samples = plain.mid(44);
    auto with16 = [](QByteArray b, int offset, std::uint16_t v) {
        b[offset] = char(v & 0xff);
        b[offset + 1] = char(v >> 8);
        return b;
    };
    // The same mono file declaring another width, its byte rate and block
    // align made to agree, so only the width itself is in question.
    auto widened = [&](QByteArray b, std::uint16_t bits) {
        b = with16(b, 34, bits);
        b = with16(b, 32, std::uint16_t(bits / 8));
        const std::uint32_t byteRate = 8000u * bits / 8u;
        b = with16(b, 28, std::uint16_t(byteRate & 0xffff));
        return with16(b, 30, std::uint16_t(byteRate >> 16));
    };
    struct Row {
        const char* name;
        QByteArray bytes; // null: no file at all
        QString reason;
    };
    const Row rows[] = {
        {"missing", QByteArray(), "cannot be opened ("},
        {"empty", QByteArray(""), "too short to be a WAV file"},
        {"header_only", plain.left(44), "no samples"},
        {"text_file", QByteArray(300, 'a'), "not a WAV file"},
        {"compressed", with16(plain, 20, 2), "compressed (format 2)"},
        {"twelve_bit", widened(plain, 12), "12-bit samples; 8, 16, 24 and 32 bits are read"},
        {"float_of_64_bits", widened(wavFile(3, 32, 1, 8000, std::vector<float>(50, 0.1f)), 64),
         "64-bit floating-point samples; 32 bits are read"},
        {"byte_rate_disagrees", with16(plain, 28, 1234),
         "its byte rate or block alignment does not match its format"},
        {"rate_of_500_hz", wavFile(1, 16, 1, 500, std::vector<float>(50, 0.1f)),
         "a sample rate of 500 Hz; 1000 to 384000 Hz are read"},
        {"other_sub_format",
         riff(chunk("fmt ", formatBody(0xFFFE, 1, 8000, 16, 2)) + chunk("data", samples)),
         "an extensible format of sub-format 00000002-0000-0010-8000-00aa00389b71; only PCM and "
         "floating-point samples are read"},
        {"six_channels_extensible",
         riff(chunk("fmt ", formatBody(0xFFFE, 6, 8000, 16, 1)) + chunk("data", samples)),
         "6 channels; only mono and stereo files are read"},
        {"list_cut_short",
         riff(chunk("fmt ", formatBody(1, 1, 8000, 16)) + chunk("LIST", samples, 4000)),
         "its \"LIST\" chunk runs past the end of the file"},
        {"no_data_chunk", riff(chunk("fmt ", formatBody(1, 1, 8000, 16))),
         "no samples (no data chunk)"},
        {"no_format_chunk", riff(chunk("data", samples)), "no format chunk before its samples"},
        {"format_of_14_bytes",
         riff(chunk("fmt ", formatBody(1, 1, 8000, 16).left(14)) + chunk("data", samples)),
         "its format chunk is too short for its format (14 bytes)"},
        {"rf64", riff(chunk("fmt ", formatBody(1, 1, 8000, 16)) + chunk("data", samples), "RF64"),
         "an RF64 file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QString::fromLatin1(row.name) + ".wav");
        if (!row.bytes.isNull()) {
            ASSERT_TRUE(writeFile(path, row.bytes));
        }
        const Recording r = readRecording(path);
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.samples.empty());
        EXPECT_TRUE(r.error.startsWith(path + ": ")) << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(row.reason)) << r.error.toStdString();
    }
    // A folder is no recording either.
    EXPECT_TRUE(readRecording(dir.path()).error.startsWith(dir.path() + ": cannot be opened ("));
}

TEST(Recording, MoreThanFourHoursIsRefusedBeforeAnythingIsRead) {
    // 4 hours and 1 second at 1000 Hz, 8-bit mono: 14.4 MB of zeros, sparse on disk.
    QTemporaryDir dir;
    const QString path = dir.filePath("long.wav");
    ASSERT_TRUE(writeFile(path, wavFile(1, 8, 1, 1000, {}, 0)));
    QFile file(path);
    ASSERT_TRUE(file.resize(44 + qint64(kMaxRecordingSeconds + 1) * 1000));
    const Recording r = readRecording(path);
    EXPECT_EQ(r.error, path + ": longer than 4 hours");

    ASSERT_TRUE(file.resize(44 + qint64(kMaxRecordingSeconds) * 1000));
    EXPECT_TRUE(readRecording(path).ok());
}

// Writes bytes into the pipe at path from a thread of its own, as a program
// at the other end of a pipe would, and waits for it when it goes.
class PipeWriter {
public:
    PipeWriter(const QString& path, QByteArray bytes)
        : thread_([path, bytes = std::move(bytes)] {
              const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
              if (fd < 0)
                  return;
              // A reader that refuses the stream leaves early: the rest is not
              // taken (EPIPE: the tests ignore SIGPIPE).
              for (qsizetype at = 0; at < bytes.size();) {
                  const ssize_t n =
                      ::write(fd, bytes.constData() + at, std::size_t(bytes.size() - at));
                  if (n <= 0)
                      break;
                  at += n;
              }
              ::close(fd);
          }) {}
    ~PipeWriter() { thread_.join(); }

private:
    std::thread thread_;
};

// Reads path through WavRecordingReader with blocks starting at startMs.
struct Streamed {
    bool opened = false;
    QString error;
    std::vector<float> samples;
    bool blockTimesExact = true;
};

Streamed readStreamed(const QString& path, qint64 startMs = 1000000) {
    Streamed out;
    WavRecordingReader reader(path, startMs);
    out.opened = reader.open();
    AudioBlock block;
    qint64 expected = startMs;
    while (out.opened && reader.next(block)) {
        out.blockTimesExact = out.blockTimesExact && block.firstSampleUtcMs == expected;
        expected += 1000;
        out.samples.insert(out.samples.end(), block.samples.begin(), block.samples.end());
    }
    out.error = reader.error();
    return out;
}

TEST(Recording, AStreamThroughAPipeGivesTheSamplesOfTheFile) {
    const std::vector<float> t = noise(3 * 8000 + 123, 0.2, 5);
    const QByteArray list = chunk("LIST", QByteArray("INFOISFT") + QByteArray::fromHex("05000000") +
                                              QByteArray("Lavf\0"));
    QByteArray trailing("LIST");
    put32(trailing, 20);
    trailing.append(QByteArray(20, '\x7f'));
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    const Row rows[] = {
        {"pcm16_mono_8000_after_list", riff(list + chunk("fmt ", formatBody(1, 1, 8000, 16)) +
                                            chunk("data", sampleBytes(1, 16, t)))},
        {"float_stereo_44100_resampled",
         wavFile(3, 32, 2, 44100, interleave(noise(44100 + 7, 0.2, 6), 2))},
        {"extensible_pcm24_stereo_48000",
         riff(chunk("fmt ", formatBody(0xFFFE, 2, 48000, 24, 1)) +
              chunk("data", sampleBytes(1, 24, interleave(noise(48000, 0.2, 7), 2))))},
        {"pcm8_odd_count_then_list",
         riff(chunk("fmt ", formatBody(1, 1, 8000, 8)) +
              chunk("data", sampleBytes(1, 8, std::vector<float>(t.begin(), t.end() - 1))) + list)},
        {"size_zero_reads_to_the_end", wavFile(1, 16, 1, 8000, t, 0)},
        {"size_zero_takes_whatever_follows", wavFile(1, 16, 1, 8000, t, 0) + trailing},
        {"size_beyond_the_end_reads_what_is_there", wavFile(1, 16, 1, 11025, t, 1 << 30)},
        {"chunk_after_the_samples_left_alone", wavFile(1, 16, 2, 8000, t) + trailing},
    };
    ::signal(SIGPIPE, SIG_IGN);
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.filePath(QString::fromLatin1(row.name) + ".wav");
        ASSERT_TRUE(writeFile(path, row.bytes));
        const Recording whole = readRecording(path);
        ASSERT_TRUE(whole.ok()) << whole.error.toStdString();
        Streamed streamed;
        {
            PipeWriter writer(fifo, row.bytes);
            streamed = readStreamed(fifo);
        }
        ASSERT_TRUE(streamed.opened) << streamed.error.toStdString();
        EXPECT_TRUE(streamed.error.isEmpty()) << streamed.error.toStdString();
        EXPECT_TRUE(streamed.blockTimesExact);
        // Bit for bit, resampler and all.
        EXPECT_TRUE(streamed.samples == whole.samples)
            << streamed.samples.size() << " samples streamed, " << whole.samples.size()
            << " read whole";
        // And a regular file read block by block gives the same.
        EXPECT_TRUE(readStreamed(path).samples == whole.samples);
    }
}

TEST(Recording, AStreamItCannotReadIsRefusedWithAReason) {
    const std::vector<float> t = tone(800, 1000.0, 0.5);
    QByteArray cut = wavFile(1, 16, 1, 8000, t).left(30);
    QByteArray huge("LIST");
    put32(huge, 100u * 1024 * 1024);
    struct Row {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    const Row rows[] = {
        {"nothing", QByteArray(), "too short to be a WAV file"},
        {"text", QByteArray("these are not samples\n"), "not a WAV file"},
        // A file may be read again from its start; a stream only once.
        {"format_after_the_samples",
         riff(chunk("data", sampleBytes(1, 16, t)) + chunk("fmt ", formatBody(1, 1, 8000, 16))),
         "no format chunk before its samples"},
        {"cut_inside_the_format", cut, "runs past the end"},
        {"no_data", riff(chunk("fmt ", formatBody(1, 1, 8000, 16))), "no samples (no data chunk)"},
        {"header_with_no_samples", wavFile(1, 16, 1, 8000, {}, 0), "no samples"},
        {"hundred_megabytes_before_the_samples", riff(huge), "more than 16 MB of chunks"},
        {"six_channels", wavFile(1, 16, 6, 8000, interleave(t, 6)), "6 channels"},
    };
    ::signal(SIGPIPE, SIG_IGN);
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Streamed streamed;
        {
            PipeWriter writer(fifo, row.bytes);
            streamed = readStreamed(fifo);
        }
        EXPECT_TRUE(streamed.samples.empty());
        EXPECT_TRUE(streamed.error.startsWith(fifo + ": ")) << streamed.error.toStdString();
        EXPECT_TRUE(streamed.error.contains(QLatin1String(row.reason)))
            << streamed.error.toStdString();
    }
    // Read whole to be played, a recording must be a file: the pipe, which has
    // no writer now, is refused at once, not waited for.
    EXPECT_EQ(readRecording(fifo).error,
              fifo + ": not a file but a pipe or a device; a recording is played from a file");
}

TEST(Recording, WhatSoxWritesIntoAPipeIsReadAsItsFile) {
    if (QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty())
        GTEST_SKIP() << "sox is not installed";
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QStringList make{"-R", "-n", "-r", "48000", "-c", "2", "-e", "signed-integer",
                           "-b", "16", "-t", "wav"};
    const QStringList synth{"synth", "2.5", "sine", "1000", "vol", "0.5"};
    QProcess toFile;
    toFile.start(QStringLiteral("sox"), make + QStringList{dir.filePath("sox.wav")} + synth);
    ASSERT_TRUE(toFile.waitForFinished(30000));
    ASSERT_EQ(toFile.exitCode(), 0);
    const Recording whole = readRecording(dir.filePath("sox.wav"));
    ASSERT_TRUE(whole.ok()) << whole.error.toStdString();

    // sox writes into the pipe knowing it cannot go back to its header.
    QProcess toPipe;
    toPipe.start(QStringLiteral("sox"), make + QStringList{fifo} + synth);
    const Streamed streamed = readStreamed(fifo);
    ASSERT_TRUE(toPipe.waitForFinished(30000));
    EXPECT_EQ(toPipe.exitCode(), 0) << toPipe.readAllStandardError().toStdString();
    ASSERT_TRUE(streamed.error.isEmpty()) << streamed.error.toStdString();
    EXPECT_TRUE(streamed.samples == whole.samples)
        << streamed.samples.size() << " samples streamed, " << whole.samples.size()
        << " read whole";
}

TEST(Recording, TheWavFileSourcePlaysExactlyWhatIsRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath("noise.wav");
    ASSERT_TRUE(writeFile(path, wavFile(1, 16, 2, 44100, noise(2 * 4410, 0.1, 9))));
    WavFileSource source(path);
    ASSERT_TRUE(source.load());
    EXPECT_EQ(source.samples(), readRecording(path).samples);

    WavFileSource missing(dir.filePath("gone.wav"));
    EXPECT_FALSE(missing.start());
    EXPECT_EQ(missing.errorString(),
              QStringLiteral("WAV file ") + readRecording(dir.filePath("gone.wav")).error);
}

TEST(Recording, DamagedHeadersAreReadOrRefusedNeverOverrun) {
    // Random bytes written over the header of a good file: each result is a
    // refusal with a reason, or samples no more than the file holds.
    const QByteArray good = wavFile(1, 16, 2, 11025, noise(2 * 300, 0.2, 3));
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> offset(0, 43);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> count(1, 6);
    WavAudio audio;
    QString error;
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = good;
        for (int k = count(random); k > 0; --k)
            bytes[offset(random)] = char(byte(random));
        error.clear();
        if (parseWav(bytes, &audio, &error)) {
            ASSERT_LE(audio.mono.size() * std::size_t(audio.channels) *
                          std::size_t(audio.bitsPerSample / 8),
                      std::size_t(bytes.size() - 44))
                << "round " << round;
            ASSERT_GE(audio.sampleRate, 1000);
        } else {
            ASSERT_FALSE(error.isEmpty()) << "round " << round;
        }
    }
}
