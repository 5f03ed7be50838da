#pragma once
// The allocator's settings for a program that reads and writes many files one after another:
// buffers of a file's size are taken from memory the process already has instead of being
// mapped fresh and returned for each file (every first touch of a fresh page is a fault).
// Called once at the start of main.
namespace kes {

void TuneAllocatorForFiles();

}  // namespace kes
