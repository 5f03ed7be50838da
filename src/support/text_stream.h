#pragma once
// A user's source file held whole in memory, read and written line by line in its own
// encoding: 8-bit (or UTF-8 without a mark), UTF-8 with a mark, UTF-16 little endian.
// Lines are handed out as UTF-8. Nothing of a line is ever lost: long lines stay whole,
// zero bytes stay in the line, invalid UTF-8 passes through unchanged, and unpaired UTF-16
// surrogates travel as three-byte sequences so that a read-then-write gives the same units.
//
// Line ends: a reader takes the file's style from its line ends as ReadLn splits them (CR LF,
// LF or a lone CR; in UTF-16 the same as code units): the kind most of them are, on a tie the
// kind met first, CR LF when there is none. It also keeps the end of every line it has read
// (EndOfLine), so that a file with mixed line ends can be written back with each line's own.
// A writer ends a WriteLn with NextLineEnd when the caller set one, else with its LineEnd.
//
// Writers touch the disk only in Save(), which replaces FileName safely (see
// support/safe_save.h) and reports the outcome; destroying a writer never writes, so an
// unsaved writer leaves the disk untouched.
// To simulate a full disk in tests install a SaveOps with SetSaveOps().
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kes {

// Status values.
constexpr std::int32_t kTextOk = 0;
constexpr std::int32_t kTextUTF16BE = 1006;     // file starts with FE FF; callers refuse it
constexpr std::int32_t kTextPartialUnit = -1;   // a ReadLn met a lone last byte of UTF-16 text
constexpr std::int32_t kTextOpenFailed = -2;    // the reader's file could not be opened or read
// Save() results besides kTextOk: the kSave* codes of safe_save.h (-2 create, -3 write/sync,
// -4 rename), and:
constexpr std::int32_t kTextUnencodable = -5;   // UTF-16 writer got text that is not UTF-8

// Modes for Create: 0 reads; any other value makes an empty writer (callers pass 0xFF00).
constexpr std::uint16_t kTextRead = 0;
constexpr std::uint16_t kTextCreate = 0xFF00;

enum class TLineEnd : std::uint8_t { CRLF, LF, CR };

class TTextStream {
public:
    TTextStream(const std::string& fileName, std::uint16_t mode);
    // A reader of the file's first HeadLimit bytes only (all of a shorter file): enough for
    // its first lines. Each line read comes out as from the whole file while 4 bytes are
    // left after it (ReadPos + 4 <= TextSize), or when the whole file was read (TextSize ==
    // FileSize). Line ends, TrimBytes and OddByteTail describe those bytes only.
    TTextStream(const std::string& fileName, std::size_t headLimit);
    ~TTextStream() = default;
    TTextStream(const TTextStream&) = delete;
    TTextStream& operator=(const TTextStream&) = delete;

    // 0 ok, kTextUTF16BE, kTextPartialUnit (reset by every ReadLn), kTextOpenFailed (reader
    // with an empty text, at its end).
    std::int32_t Status = kTextOk;
    std::string BOMBytes;       // the mark as read (2 or 3 bytes), empty without one
    bool HasBOM = false;
    bool IsUTF16 = false;
    // Bytes a writer drops from its end on Save when the file read had no final line end:
    // the size of its line end (1 or 2; in UTF-16 2 or 4), else 0. Any value above 0 drops
    // the line end the last WriteLn appended, and only that. A reader sets it when the file's
    // last byte (of UTF-16 text: its last code unit) is neither CR nor LF, or it is empty.
    std::int32_t TrimBytes = 0;
    // How most lines of the reader's file end; how a writer ends a WriteLn by default.
    TLineEnd LineEnd = TLineEnd::CRLF;
    // Writer: the end of the next WriteLn(s) when set (the end of the source line in work);
    // it stays set until changed or cleared.
    bool HasNextLineEnd = false;
    TLineEnd NextLineEnd = TLineEnd::CRLF;
    std::string FileName;
    std::uint16_t Mode = 0;
    bool AtEnd = false;
    bool BOMWritten = false;
    std::int64_t ReadPos = 0;
    std::int64_t TextSize = 0;
    // Reader: the size of the whole file, also when only its head was read.
    std::int64_t FileSize = 0;
    // Sticky: the UTF-16 text after the mark has an odd number of bytes, so it cannot be
    // written back as it was; set when the reader opens. Callers put such a file back
    // unchanged. The reader still reads to its end (the lone byte ends the last line).
    bool OddByteTail = false;
    // The system's message when opening or saving failed.
    std::string ErrorText;

    // Reading.
    void ReadLn(std::string& s);
    bool Eof() const { return AtEnd; }
    // No byte is left to read. Unlike Eof this is true at once for an empty file (or one
    // holding only a mark), before any ReadLn.
    bool Exhausted() const { return ReadPos >= TextSize; }
    void Rewind();
    // Lines delivered by ReadLn since the start or the last Rewind.
    std::size_t LinesRead() const { return linesRead_; }
    // The end of line K (0-based) as read; LineEnd for a line not read yet and for a last line
    // without an end of its own.
    TLineEnd EndOfLine(std::size_t k) const { return k < ends_.size() ? ends_[k] : LineEnd; }

    // Writing (in memory).
    void Write(std::string_view s);
    void WriteLn(std::string_view s);
    void WriteLn(std::string_view s, TLineEnd end);
    void WriteBOM();
    // Replaces FileName with the collected bytes (TrimBytes applied; the mark also when
    // nothing was written). The new file keeps the permission bits (and, where allowed, the
    // owner) of ModeFrom -- pass the backup of the source it replaces -- else of FileName
    // when it exists. Returns kTextOk or a negative code; ErrorText says why. A failed Save
    // leaves FileName as it was (absent stays absent).
    std::int32_t Save(const std::string& modeFrom = {});

    // The bytes as they stand (reader: the whole file; writer: what Save would write
    // before trimming).
    const std::string& Bytes() const { return data_; }
    // The bytes Save writes.
    std::string SavedBytes() const;
    // The same without a copy: a view of the stream's own bytes, or of Scratch when the mark
    // has to go in front. Valid until the stream or Scratch changes.
    std::string_view SavedView(std::string& scratch) const;
    // Reader: hands its bytes over (the stream is left without text); for a caller that keeps
    // the old text after the stream is gone.
    std::string TakeBytes();
    // Writer: room for about this many bytes, so that a text as long as the one it replaces
    // is collected without growing.
    void Reserve(std::size_t bytes) { data_.reserve(bytes); }
    // The bytes of one line end in this stream's style and encoding.
    std::string_view LineEndBytes() const { return LineEndBytes(LineEnd); }
    std::string_view LineEndBytes(TLineEnd end) const;

private:
    void Load(std::size_t limit);
    std::string data_;
    std::size_t bodyStart_ = 0;  // first byte after the mark
    std::size_t nextLf_ = 0;     // where the reader's next LF is (the size: none), valid from lfFrom_
    std::size_t lfFrom_ = std::string::npos;
    bool unencodable_ = false;
    std::vector<TLineEnd> ends_;  // of the lines read, in order
    std::size_t linesRead_ = 0;
    // The end of the last WriteLn, so that Save drops that end and only that.
    TLineEnd lastEnd_ = TLineEnd::CRLF;
    bool wroteLine_ = false;
};

}  // namespace kes
