#include "support/utf8_stream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/safe_save.h"

namespace kes {

bool FileExistsCompat(const std::string& name) {
    struct stat st {};
    return !name.empty() && ::stat(name.c_str(), &st) == 0;
}

bool PlainFileExists(const std::string& name) {
    struct stat st {};
    return !name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PlainFileOrNone(const std::string& name) {
    struct stat st {};
    if (name.empty()) return false;
    if (::stat(name.c_str(), &st) == 0) return S_ISREG(st.st_mode);
    return errno == ENOENT;
}

TUTF8Stream::TUTF8Stream(const std::string& fileName, std::uint16_t mode)
    : FileName(fileName), Mode(mode) {
    if (Mode != kUtf8Read) {
        dirty_ = true;  // even a writer given no text leaves its (empty) file
        return;         // and it never reads the file it will replace
    }
    int fd = OpenRegularForReading(FileName);
    if (fd < 0) {
        Status = kUtf8Missing;
        ErrorText = "cannot open " + FileName + ": " + OpenErrorText(errno);
        return;
    }
    // Sized once: growing by doubling would hold the old and the new copy of a large file.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        data_.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            Status = kUtf8Missing;
            ErrorText = "cannot read " + FileName + ": " + std::strerror(errno);
            data_.clear();
            break;
        }
        if (n == 0) break;
        data_.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
}

TUTF8Stream::~TUTF8Stream() {
    if (Mode != kUtf8Read && dirty_) Save();
}

void TUTF8Stream::ReadLn(std::string& s) {
    s.clear();
    Status = kUtf8Ok;
    const std::size_t size = data_.size();
    if (pos_ >= size) {
        Status = kUtf8AtEnd;
        AtEnd = true;
        return;
    }
    std::size_t start = pos_;
    while (pos_ < size && data_[pos_] != '\r' && data_[pos_] != '\n') ++pos_;
    std::size_t len = pos_ - start;
    // The line ends for the caller at a zero byte, as the text it holds would.
    if (const void* zero = std::memchr(data_.data() + start, 0, len))
        len = static_cast<std::size_t>(static_cast<const char*>(zero) - (data_.data() + start));
    s.assign(data_, start, len);
    if (pos_ < size) {
        // CR LF and LF CR are one line end each; the other byte of the pair would read as an
        // empty line, which ends the data of a result file.
        const char other = data_[pos_] == '\r' ? '\n' : '\r';
        if (pos_ + 1 < size && data_[pos_ + 1] == other) ++pos_;
        ++pos_;
    }
    if (pos_ >= size) AtEnd = true;
}

void TUTF8Stream::Rewind() {
    pos_ = 0;
    AtEnd = false;
}

void TUTF8Stream::Write(std::string_view text) {
    data_.append(text);
    dirty_ = true;
}

void TUTF8Stream::Write(char ch) {
    data_.push_back(ch);
    dirty_ = true;
}

void TUTF8Stream::WriteLineEnd() {
    data_.append("\r\n", 2);
    dirty_ = true;
}

void TUTF8Stream::Truncate(std::int64_t size) {
    if (size < 0) size = 0;
    if (static_cast<std::size_t>(size) >= data_.size()) return;
    data_.resize(static_cast<std::size_t>(size));
    if (pos_ > data_.size()) pos_ = data_.size();
    dirty_ = true;
}

void TUTF8Stream::WriteLn(std::string_view text) {
    Write(text);
    WriteLineEnd();
}

std::int32_t TUTF8Stream::Save() {
    dirty_ = false;
    ErrorText.clear();
    // A pipe or a device named as the output is refused as a reader refuses it, not
    // replaced by a file behind the back of whatever reads it.
    if (!PlainFileOrNone(FileName)) {
        ErrorText = "cannot write " + FileName + ": " + OpenErrorText(kNotRegularFile);
        return kSaveCreateFailed;
    }
    return SaveFileSafely(FileName, data_, {}, &ErrorText);
}

}  // namespace kes
