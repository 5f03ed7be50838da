#pragma once
// Copying one file into a directory, in blocks, keeping the source's modification time.
#include <cstdint>
#include <string>

namespace kes {

constexpr std::int32_t kCopyOk = 0;
constexpr std::int32_t kCopySameFile = 1;        // source and destination are one file: nothing done
constexpr std::int32_t kCopyOpenFailed = -2;     // source cannot be opened or is not a regular file
constexpr std::int32_t kCopyReadFailed = -3;
constexpr std::int32_t kCopyCreateFailed = -4;   // destination cannot be created
constexpr std::int32_t kCopyWriteFailed = -5;    // write, sync or rename of the destination failed

constexpr std::size_t kCopyBlockSize = 3072;

// Copies SourceFile to DestDir + its file-name part (DestDir is joined as given, so callers
// end it with "/"). The destination is replaced safely: a failed copy leaves an earlier file
// of that name as it was. A link of that name is replaced by the copy, never written through. Returns a kCopy* code; ErrorText (when given) says why.
std::int32_t CopyFileUTF8Blocks(const std::string& sourceFile, const std::string& destDir,
                                std::string* errorText = nullptr);

}  // namespace kes
