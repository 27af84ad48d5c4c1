// Keyloom: Maidenhead locator distance and bearing, Morse tone generation
// into WAV files, and reading and writing 16-bit sample buffers as WAV files.
//
// The six entries below form the library's whole interface. Each has a fixed
// number that never changes (its ordinal, given before each declaration):
// Windows callers bind them by ordinal from the DLL export table; on systems
// whose shared libraries have no numbered entries, KeyloomEntry() maps the
// same numbers to the entries.
//
// Calling rules shared by all entries:
// - every argument fits one 32-bit slot on 32-bit targets; on 32-bit Windows
//   the entries use the stdcall convention (the callee pops its arguments);
// - strings are NUL-terminated 8-bit text and are never written;
// - an argument passed by reference is a pointer to the caller's variable;
//   a null pointer there, or for a sample buffer the entry has to read or
//   fill, makes the entry return RIFF_INVALID_CALL (4) at once, whatever it
//   returns otherwise: no file is touched and no output is written;
// - every result is a 16-bit signed integer;
// - nothing is thrown, shown or logged; failures come back as results;
// - the library keeps no state between calls and starts no threads, so calls
//   may overlap as long as they do not work on the same file.
#ifndef KEYLOOM_H
#define KEYLOOM_H

#include <stdint.h>

#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define KEYLOOM_CALL __stdcall
#else
#define KEYLOOM_CALL
#endif

#if defined(_WIN32)
// The DLL's export table comes from keyloom.def, which also fixes the ordinals.
#define KEYLOOM_EXPORT
#else
#define KEYLOOM_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Result codes of the WAV file operations, as returned by CWAVGENFILE.
// RIFF_INVALID_CALL is also every entry's answer to a null pointer it cannot
// do without, and to sizes a WAV header cannot describe.
typedef enum RiffResult {
    RIFF_SUCCESS = 0,
    RIFF_FAILURE = 1,
    RIFF_OUT_OF_MEMORY = 2,
    RIFF_FILE_ERROR = 3,
    RIFF_INVALID_CALL = 4,
    RIFF_USER_ABORT = 5,
    RIFF_INVALID_FILE = 6
} RiffResult;

// Ordinal 1. Ignores both arguments and returns 2.
KEYLOOM_EXPORT int16_t KEYLOOM_CALL BUF2FILETEST(int32_t unused1, int32_t unused2);

// Ordinal 2. Writes *sampleCount 16-bit words from samples, byte for byte, as
// the sample data of a new PCM WAV file (44-byte header) with the given
// format. Twice *sampleCount bytes are stored whatever the format is.
// fileName: created, or emptied when it exists.
// samples: at least 2 x *sampleCount readable bytes.
// sampleRate: Hz; bitsPerSample: 8 or 16; channelCount: 1 or 2. With any other
// width or channel count, or when the file cannot be created, nothing is
// written. Returns 3, or RIFF_INVALID_CALL (4) with no file touched when
// sampleCount, sampleRate, bitsPerSample or channelCount is null, when
// samples is null and *sampleCount is not 0, or when the data would not fit
// in a WAV file: 2 x *sampleCount must be at most 4294967259 bytes (the RIFF
// size, a 32-bit count, takes the 36 header bytes after it as well), so
// *sampleCount at most 2147483629.
KEYLOOM_EXPORT int16_t KEYLOOM_CALL BUF2WAVFILE(const char* fileName, const void* samples,
                                                const uint32_t* sampleCount,
                                                const uint32_t* sampleRate,
                                                const uint16_t* bitsPerSample,
                                                const uint16_t* channelCount);

// Ordinal 3. Returns the library's version number, 1.
KEYLOOM_EXPORT int16_t KEYLOOM_CALL CWAVDLLVERSION(void);

// Ordinal 4. Reads a WAV file written with the 44-byte header layout: copies
// 2 x frames bytes from offset 44 into samples (never more than the file
// holds) and stores the frame count, sample rate (Hz), bits per sample and
// channel count. The frame count is the number of bytes after offset 44
// divided by the channel count and by the bytes per sample; it is 0 when the
// file is missing or its header is refused, and then the format values are
// the defaults (44100 Hz, 16 bits, 2 channels) or those of a refused format
// chunk. samples must hold as many bytes as the file has after its header.
// The file's real length counts, read with 64-bit offsets: a file with more
// than 4294967295 bytes after its header, which no WAV size field can
// describe, gives a frame count of 0, its format values, no samples copied
// and RIFF_INVALID_FILE (6). Otherwise returns 5, or RIFF_INVALID_CALL (4)
// with nothing read or written when any of the five pointers after fileName
// is null.
KEYLOOM_EXPORT int16_t KEYLOOM_CALL FILE2WAVBUF(const char* fileName, void* samples,
                                                uint32_t* sampleCount, uint32_t* sampleRate,
                                                uint16_t* bitsPerSample, uint16_t* channelCount);

// Ordinal 5. Keys text as Morse code on a sine tone and writes it to a new
// WAV file. Letters are case blind; a blank adds a word gap; characters other
// than a-z, 0-9, "?", ".", ",", "/" and blank are skipped; a null text is
// empty. One Morse unit lasts unitSamples sample frames (any value, counted
// in 64 bits). sampleRate: Hz; bitsPerSample: 8 or 16; channelCount: 1 or 2,
// with 2 channels every value goes into both channels; toneHz: tone
// frequency. unused is ignored. Returns RIFF_SUCCESS, RIFF_FILE_ERROR (file
// cannot be created) or RIFF_INVALID_CALL (null file name, bad width or
// channel count, or samples that would not fit in a WAV file: more than
// 4294967259 bytes of them; no file is created or emptied).
KEYLOOM_EXPORT int16_t KEYLOOM_CALL CWAVGENFILE(const char* fileName, const char* text,
                                                uint32_t sampleRate, uint16_t bitsPerSample,
                                                uint16_t channelCount, uint16_t toneHz,
                                                uint32_t unused, uint32_t unitSamples);

// Ordinal 6. Great-circle distance (km) and initial bearing (degrees clockwise
// from true north, 0 to 360) from the centre of the six-character
// Maidenhead locator fromLocator to that of toLocator. Only the first six
// characters are read, and none after a terminator; letters are case blind.
// Returns 0 and writes both outputs when both locators are valid; otherwise
// returns 1 (fromLocator invalid), 2 (toLocator invalid) or 3 (both) and
// leaves both outputs untouched. A null distanceKm or bearingDeg gives
// RIFF_INVALID_CALL (4), whatever the locators, and neither is written. The bearing is 0 when the
// places are less than 0.1 km apart or antipodal; it is 360 where rounding leaves a path due north
// a hair west of north. Results are always finite.
KEYLOOM_EXPORT int16_t KEYLOOM_CALL LOC2BEARING(const char* fromLocator, const char* toLocator,
                                                double* distanceKm, double* bearingDeg);

// An entry of the table above, to be cast to its own function type.
typedef void (*KeyloomProc)(void);

// Binding by number where shared libraries have no ordinals: returns the
// entry whose ordinal is given (1 BUF2FILETEST, 2 BUF2WAVFILE,
// 3 CWAVDLLVERSION, 4 FILE2WAVBUF, 5 CWAVGENFILE, 6 LOC2BEARING) and a null
// pointer for any other number. Not exported from the Windows DLL, whose
// export table carries the ordinals itself.
KEYLOOM_EXPORT KeyloomProc KeyloomEntry(uint32_t ordinal);

#ifdef __cplusplus
}
#endif

#endif
