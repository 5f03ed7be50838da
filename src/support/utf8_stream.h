#pragma once
// The system's own line files (procedure list, result files, history): UTF-8 held whole in
// memory. A reader loads at creation; a writer collects bytes and replaces its file as a
// whole, safely (support/safe_save.h), in Save() or, when never saved, when destroyed.
// Lines written end with CR LF; lines read may end with CR LF, LF CR, LF or a lone CR.
#include <cstdint>
#include <string>
#include <string_view>

namespace kes {

// Status values.
constexpr std::int32_t kUtf8Ok = 0;
constexpr std::int32_t kUtf8Missing = 1;  // reader's file missing or unreadable
constexpr std::int32_t kUtf8AtEnd = 2;    // ReadLn with nothing left to read

constexpr std::uint16_t kUtf8Read = 0;
constexpr std::uint16_t kUtf8Write = 1;

class TUTF8Stream {
public:
    TUTF8Stream(const std::string& fileName, std::uint16_t mode);
    // A writer not yet saved saves here; its outcome is lost, so callers that care call Save.
    ~TUTF8Stream();
    TUTF8Stream(const TUTF8Stream&) = delete;
    TUTF8Stream& operator=(const TUTF8Stream&) = delete;

    std::int32_t Status = kUtf8Ok;
    std::string FileName;
    std::uint16_t Mode = 0;
    bool AtEnd = false;

    // Reading. A zero byte ends the returned text; the rest of that line is dropped.
    void ReadLn(std::string& s);
    bool Eof() const { return AtEnd; }
    void Rewind();  // back to the first byte; EOF false again
    std::int64_t Size() const { return static_cast<std::int64_t>(data_.size()); }

    // Writing (in memory).
    void Write(std::string_view text);
    void Write(char ch);
    void WriteLn(std::string_view text);
    void WriteLineEnd();
    // Drops what was written after the first Size bytes (a writer taking lines back).
    void Truncate(std::int64_t size);
    // Replaces FileName with the bytes written so far; later writes need another Save.
    // Returns 0 or a negative kSave* code of safe_save.h; ErrorText says why.
    std::int32_t Save();
    std::string ErrorText;

    const std::string& Bytes() const { return data_; }

private:
    std::string data_;
    std::size_t pos_ = 0;
    bool dirty_ = false;
};

// True when Name names an existing entry of the file system, a directory included.
bool FileExistsCompat(const std::string& name);

// True when Name names a plain file (a link to one counts; a directory is none). A pipe or a
// device in place of a file of ours is neither read nor written: opening one can wait for ever.
bool PlainFileExists(const std::string& name);
// True when nothing of that name exists, or a plain file does: a name a writer may replace.
bool PlainFileOrNone(const std::string& name);

}  // namespace kes
