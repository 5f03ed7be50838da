#pragma once
// The writable project files of one directory, and copying files by mask.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kes {

// File search attributes.
constexpr std::int32_t kAttrReadOnly = 0x01;
constexpr std::int32_t kAttrHidden = 0x02;
constexpr std::int32_t kAttrSysFile = 0x04;
constexpr std::int32_t kAttrDirectory = 0x10;
constexpr std::int32_t kAttrAllButReadOnly = 510;  // what the walker scans with

// The module's mask table: main mask (default "*.lpr") and the unit masks ("*.pas", "*.pp").
// The package mask is accepted and not used for the list.
void SetMasks(const std::string& mainMask, const std::string& packageMask = {});
std::string MainMask();
// Every mask the list uses, the main mask first.
std::vector<std::string> ListMasks();

// Sorted bare names of the regular files of Directory that match the main mask or a unit mask,
// whose owner may write them (owner write bit), and whose last three characters equal those
// of the mask, ASCII letter case ignored. Order: ASCII-folded bytes, ties by raw bytes.
// Hidden names (starting with ".") only when SearchAttr holds kAttrHidden.
class TDirString {
public:
    TDirString() = default;
    virtual ~TDirString() = default;

    std::string Directory;
    std::int32_t SearchAttr = 0;

    // Rescans only when Dir differs from Directory (exact text); an empty Dir empties the list.
    void SetDirectory(const std::string& dir);
    void Scan();

    std::size_t Count() const { return names_.size(); }
    const std::string& operator[](std::size_t i) const { return names_[i]; }
    const std::vector<std::string>& Names() const { return names_; }
    // The names the last scan left out only because they are read-only, in the same order.
    const std::vector<std::string>& ReadOnlyNames() const { return readOnly_; }
    // Index of Name, ASCII letter case ignored; -1 when absent.
    int IndexOf(const std::string& name) const;
    void Clear() {
        names_.clear();
        readOnly_.clear();
    }

private:
    std::vector<std::string> names_;
    std::vector<std::string> readOnly_;
};

// Orders two names as the list does: ASCII-folded bytes, ties by raw bytes.
bool DirNameLess(const std::string& a, const std::string& b);

// Copies every plain file (not hidden, not a directory) matching Mask into DestDir. Only the
// file-name part of Mask holds wildcards; its directory part is taken literally. True when at
// least one file matched. Copy failures (files copied before stay copied) go to *Failures
// (one line each: the file and the system's message) when given.
bool CopyFilesByMask(const std::string& mask, const std::string& destDir,
                     std::vector<std::string>* failures = nullptr);

}  // namespace kes
