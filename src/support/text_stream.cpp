#include "support/text_stream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/read_cache.h"
#include "support/safe_save.h"

namespace kes {

namespace {

// LIMIT 0: the whole file; else at most that many bytes. SIZE: the file's size.
bool ReadWholeFile(const std::string& name, std::string& out, std::string& error, std::size_t limit,
                   std::int64_t& size) {
    if (limit == 0 && ReadCached(name, out)) {
        size = static_cast<std::int64_t>(out.size());
        return true;
    }
    int fd = OpenRegularForReading(name);
    if (fd < 0) {
        error = "cannot open " + name + ": " + OpenErrorText(errno);
        return false;
    }
    // Read straight into the string, sized from the file; it grows should the file grow.
    // A whole read while a run keeps files takes the stamp that the next reader checks.
    const bool keep = limit == 0 && ReadCacheOn();
    struct statx stx {};
    std::int64_t fileSize = 0;
    bool known = false;
    if (keep) {
        known = ::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &stx) == 0;
        fileSize = static_cast<std::int64_t>(stx.stx_size);
    } else {
        struct stat st {};
        known = ::fstat(fd, &st) == 0;
        fileSize = static_cast<std::int64_t>(st.st_size);
    }
    known = known && fileSize > 0;
    std::size_t have = 0;
    if (!known) limit = 0;  // without a size the head alone could not tell how long the file is
    out.resize(known ? static_cast<std::size_t>(fileSize) + 1 : 65536);
    if (limit > 0 && out.size() > limit) out.resize(limit);
    for (;;) {
        if (have == out.size()) {
            if (limit > 0 && have >= limit) break;
            out.resize(limit > 0 && limit < out.size() * 2 ? limit : out.size() * 2);
        }
        ssize_t n = ::read(fd, &out[have], out.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = "cannot read " + name + ": " + std::strerror(errno);
            ::close(fd);
            out.clear();
            return false;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    out.resize(have);
    size = limit > 0 && have >= limit ? fileSize : static_cast<std::int64_t>(have);
    ::close(fd);
    if (keep && known) NoteWholeRead(name, stx, out);
    return true;
}

unsigned char Byte(const std::string& s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

std::uint16_t UnitAt(const std::string& s, std::size_t i) {
    return static_cast<std::uint16_t>(Byte(s, i) | (Byte(s, i + 1) << 8));
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// UTF-16 units to UTF-8; an unpaired surrogate keeps its value as a three-byte sequence so
// that writing the line back restores the same unit.
void AppendUnitsAsUtf8(std::string& out, const std::string& data, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i + 1 < to; i += 2) {
        std::uint32_t u = UnitAt(data, i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < to) {
            std::uint32_t lo = UnitAt(data, i + 2);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, u);
    }
}

void AppendUnit(std::string& out, std::uint32_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>((u >> 8) & 0xFF));
}

// UTF-8 (three-byte surrogates included) to UTF-16LE. False when S holds a byte sequence
// that is not UTF-8; such bytes become U+FFFD here and the writer refuses to save.
bool AppendUtf8AsUnits(std::string& out, std::string_view s) {
    bool ok = true;
    std::size_t i = 0, n = s.size();
    auto cont = [&](std::size_t k) {
        return k < n && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80;
    };
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = 0;
        std::size_t len = 0;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if (c >= 0xC2 && c <= 0xDF && cont(i + 1)) {
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF && cont(i + 1) && cont(i + 2)) {
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
            len = cp >= 0x800 ? 3 : 0;
        } else if (c >= 0xF0 && c <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
            len = (cp >= 0x10000 && cp <= 0x10FFFF) ? 4 : 0;
        }
        if (len == 0) {
            ok = false;
            AppendUnit(out, 0xFFFD);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            AppendUnit(out, 0xD800 + (cp >> 10));
            AppendUnit(out, 0xDC00 + (cp & 0x3FF));
        } else {
            AppendUnit(out, cp);
        }
        i += len;
    }
    return ok;
}

// Indexed by TLineEnd.
constexpr std::string_view kLineEnds8[] = {{"\r\n", 2}, {"\n", 1}, {"\r", 1}};
constexpr std::string_view kLineEnds16[] = {{"\r\0\n\0", 4}, {"\n\0", 2}, {"\r\0", 2}};

// MainLineEnd for text of single bytes, the ends found with memchr: an LF is CR LF when a CR
// stands before it, a CR is alone when no LF follows.
TLineEnd MainByteLineEnd(const std::string& d, std::size_t from) {
    std::size_t count[3] = {0, 0, 0};
    std::size_t firstAt[3] = {std::string::npos, std::string::npos, std::string::npos};
    const char* base = d.data();
    const std::size_t size = d.size();
    if (from >= size) return TLineEnd::CRLF;
    auto note = [&](TLineEnd kind, std::size_t at) {
        const int k = static_cast<int>(kind);
        if (count[k]++ == 0) firstAt[k] = at;
    };
    for (const char* p = static_cast<const char*>(std::memchr(base + from, '\n', size - from)); p != nullptr;) {
        const std::size_t i = static_cast<std::size_t>(p - base);
        if (i > from && base[i - 1] == '\r') note(TLineEnd::CRLF, i - 1);
        else note(TLineEnd::LF, i);
        p = i + 1 < size ? static_cast<const char*>(std::memchr(p + 1, '\n', size - i - 1)) : nullptr;
    }
    for (const char* p = static_cast<const char*>(std::memchr(base + from, '\r', size - from)); p != nullptr;) {
        const std::size_t i = static_cast<std::size_t>(p - base);
        if (i + 1 >= size || base[i + 1] != '\n') note(TLineEnd::CR, i);
        p = i + 1 < size ? static_cast<const char*>(std::memchr(p + 1, '\r', size - i - 1)) : nullptr;
    }
    int first = -1;
    for (int k = 0; k < 3; ++k)
        if (count[k] > 0 && (first < 0 || firstAt[k] < firstAt[first])) first = k;
    if (first < 0) return TLineEnd::CRLF;
    int best = first;
    for (int k = 0; k < 3; ++k)
        if (count[k] > count[best]) best = k;
    return static_cast<TLineEnd>(best);
}

// The style of most line ends from FROM on, split as ReadLn splits them (CR LF is one end);
// a tie goes to the kind met first. STEP is 1 for bytes, 2 for UTF-16 units.
TLineEnd MainLineEnd(const std::string& d, std::size_t from, std::size_t step) {
    if (step == 1) return MainByteLineEnd(d, from);
    auto unit = [&](std::size_t i) -> std::uint32_t { return UnitAt(d, i); };
    std::size_t count[3] = {0, 0, 0};
    int first = -1;
    const std::size_t size = d.size();
    for (std::size_t i = from; i + step <= size; i += step) {
        const std::uint32_t u = unit(i);
        TLineEnd kind;
        if (u == 0x0A) {
            kind = TLineEnd::LF;
        } else if (u != 0x0D) {
            continue;
        } else if (i + 2 * step <= size && unit(i + step) == 0x0A) {
            kind = TLineEnd::CRLF;
            i += step;
        } else {
            kind = TLineEnd::CR;
        }
        const int k = static_cast<int>(kind);
        if (first < 0) first = k;
        ++count[k];
    }
    if (first < 0) return TLineEnd::CRLF;
    int best = first;
    for (int k = 0; k < 3; ++k)
        if (count[k] > count[best]) best = k;
    return static_cast<TLineEnd>(best);
}

}  // namespace

TTextStream::TTextStream(const std::string& fileName, std::uint16_t mode)
    : FileName(fileName), Mode(mode) {
    if (Mode != kTextRead) return;  // a writer starts empty; the disk waits for Save
    Load(0);
}

TTextStream::TTextStream(const std::string& fileName, std::size_t headLimit)
    : FileName(fileName), Mode(kTextRead) {
    Load(headLimit > 0 ? headLimit : 1);
}

void TTextStream::Load(std::size_t limit) {
    if (!ReadWholeFile(FileName, data_, ErrorText, limit, FileSize)) {
        Status = kTextOpenFailed;
        AtEnd = true;
        return;
    }
    const std::size_t size = data_.size();
    if (size >= 2 && Byte(data_, 0) == 0xFE && Byte(data_, 1) == 0xFF) {
        IsUTF16 = true;
        Status = kTextUTF16BE;
        bodyStart_ = 2;
    } else if (size >= 2 && Byte(data_, 0) == 0xFF && Byte(data_, 1) == 0xFE) {
        IsUTF16 = true;
        bodyStart_ = 2;
    } else if (size >= 3 && Byte(data_, 0) == 0xEF && Byte(data_, 1) == 0xBB &&
               Byte(data_, 2) == 0xBF) {
        bodyStart_ = 3;
    }
    if (bodyStart_ > 0) {
        HasBOM = true;
        BOMBytes = data_.substr(0, bodyStart_);
    }
    // Final line end: the last byte, or the last whole unit of UTF-16 text (where a byte 0A
    // or 0D may be half of another character), is CR or LF.
    bool lineEndAtEnd = false;
    if (IsUTF16) {
        const std::size_t units = (size - bodyStart_) / 2;
        if (units > 0) {
            const std::uint16_t u = UnitAt(data_, bodyStart_ + 2 * (units - 1));
            lineEndAtEnd = u == 0x0A || u == 0x0D;
        }
        OddByteTail = ((size - bodyStart_) & 1) != 0;
    } else if (size > bodyStart_) {
        lineEndAtEnd = data_[size - 1] == '\r' || data_[size - 1] == '\n';
    }
    LineEnd = MainLineEnd(data_, bodyStart_, IsUTF16 ? 2 : 1);
    if (!lineEndAtEnd) TrimBytes = static_cast<std::int32_t>(LineEndBytes().size());
    ReadPos = static_cast<std::int64_t>(bodyStart_);
    TextSize = static_cast<std::int64_t>(size);
}

void TTextStream::ReadLn(std::string& s) {
    s.clear();
    Status = kTextOk;
    TLineEnd end = LineEnd;  // a last line without an end of its own
    std::size_t pos = static_cast<std::size_t>(ReadPos);
    const std::size_t size = static_cast<std::size_t>(TextSize);
    if (!IsUTF16) {
        const std::size_t start = pos;
        if (pos < size) {
            // The next LF, then a CR before it if there is one: two memchr calls for a line.
            // The LF is remembered: text with CR line ends only would search to its end per line.
            const char* base = data_.data();
            if (lfFrom_ == std::string::npos || pos < lfFrom_ || nextLf_ < pos || nextLf_ > size) {
                const void* lf = std::memchr(base + pos, '\n', size - pos);
                nextLf_ = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : size;
                lfFrom_ = pos;
            }
            const std::size_t end = nextLf_;
            const void* cr = std::memchr(base + pos, '\r', end - pos);
            pos = cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - base) : end;
        }
        s.assign(data_, start, pos - start);
        if (pos < size) {
            if (data_[pos] == '\n') {
                end = TLineEnd::LF;
            } else if (pos + 1 < size && data_[pos + 1] == '\n') {
                end = TLineEnd::CRLF;
                ++pos;
            } else {
                end = TLineEnd::CR;
            }
            ++pos;
        }
    } else {
        std::size_t start = pos;
        while (pos + 1 < size) {
            std::uint16_t u = UnitAt(data_, pos);
            if (u == 0x0A || u == 0x0D) break;
            pos += 2;
        }
        AppendUnitsAsUtf8(s, data_, start, pos);
        if (pos + 1 < size) {
            bool cr = UnitAt(data_, pos) == 0x0D;
            pos += 2;
            end = cr ? TLineEnd::CR : TLineEnd::LF;
            if (cr && pos + 1 < size && UnitAt(data_, pos) == 0x0A) {
                pos += 2;
                end = TLineEnd::CRLF;
            }
        } else if (pos < size) {
            // A lone last byte: no whole unit; step over it so that reading ends.
            Status = kTextPartialUnit;
            pos = size;
        }
    }
    ReadPos = static_cast<std::int64_t>(pos);
    if (pos >= size) AtEnd = true;
    if (linesRead_ < ends_.size()) ends_[linesRead_] = end;
    else ends_.push_back(end);
    ++linesRead_;
}

void TTextStream::Rewind() {
    ReadPos = static_cast<std::int64_t>(bodyStart_);
    AtEnd = false;
    linesRead_ = 0;
}

void TTextStream::WriteBOM() {
    if (BOMWritten) return;
    BOMWritten = true;
    if (!HasBOM) return;
    data_.append(IsUTF16 ? BOMBytes.substr(0, 2) : BOMBytes);
}

void TTextStream::Write(std::string_view s) {
    WriteBOM();
    if (s.empty()) return;
    if (IsUTF16) {
        if (!AppendUtf8AsUnits(data_, s)) unencodable_ = true;
    } else {
        data_.append(s);
    }
}

std::string_view TTextStream::LineEndBytes(TLineEnd end) const {
    const auto k = static_cast<std::size_t>(end);
    const std::string_view* ends = IsUTF16 ? kLineEnds16 : kLineEnds8;
    return ends[k < 3 ? k : 0];
}

void TTextStream::WriteLn(std::string_view s) { WriteLn(s, HasNextLineEnd ? NextLineEnd : LineEnd); }

void TTextStream::WriteLn(std::string_view s, TLineEnd end) {
    Write(s);
    data_.append(LineEndBytes(end));
    lastEnd_ = end;
    wroteLine_ = true;
}

std::string TTextStream::SavedBytes() const {
    std::string scratch;
    return std::string(SavedView(scratch));
}

std::string_view TTextStream::SavedView(std::string& scratch) const {
    std::string_view out = data_;
    // A writer that got no text still keeps the mark of the file it replaces.
    if (!BOMWritten && HasBOM) {
        const std::string_view mark(BOMBytes);
        scratch.assign(IsUTF16 ? mark.substr(0, 2) : mark);
        scratch += data_;
        out = scratch;
    }
    if (TrimBytes > 0) {
        // Only a line end that the last WriteLn appended goes; text is never cut.
        const std::string_view end = LineEndBytes(wroteLine_ ? lastEnd_ : LineEnd);
        if (out.ends_with(end)) out.remove_suffix(end.size());
    }
    return out;
}

std::string TTextStream::TakeBytes() {
    std::string out = std::move(data_);
    data_.clear();
    bodyStart_ = 0;
    lfFrom_ = std::string::npos;
    ReadPos = TextSize = 0;
    AtEnd = true;
    return out;
}

std::int32_t TTextStream::Save(const std::string& modeFrom) {
    if (unencodable_) {
        ErrorText = "text for " + FileName + " is not valid UTF-8 and cannot be written as UTF-16";
        return kTextUnencodable;
    }
    ErrorText.clear();
    std::string scratch;
    return SaveFileSafely(FileName, SavedView(scratch), modeFrom, &ErrorText);
}

}  // namespace kes
