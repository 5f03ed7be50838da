#pragma once
// What a save asks of a source before it replaces it: may it be written, and does its backup
// hold anything the source does not. The reader's save and the walk's recovery both ask.
#include <string>

namespace kes {

struct EngineState;

// The backup holds nothing the name does not: the same file, or the same bytes.
bool BackupIsRedundant(const std::string& name, const std::string& backup);

// The user lets the file be rewritten: its owner may write it, and so may we.
bool SourceWritable(const std::string& path);
// The same, asked once per file and run (the walk and the reader both ask; includes are met
// again and again); the run changes no file's permissions.
bool SourceWritable(EngineState& e, const std::string& path);

}  // namespace kes
