// The result files of all runs, appended to under a lock so that programs ending side by side
// each get their own run, and repaired at the next run when a writer was killed half-way.
#pragma once
#include <stdint.h>

#include <string>

#pragma GCC visibility push(hidden)

namespace tic {

class ResultFiles {
 public:
  explicit ResultFiles(std::string base) : base_(std::move(base)) {}
  ~ResultFiles();
  ResultFiles(const ResultFiles&) = delete;
  ResultFiles& operator=(const ResultFiles&) = delete;
  // Opens and locks the files, cuts off what an unfinished run left; says why on stderr if not.
  bool Open();
  int64_t NextRun() const { return next_run_; }
  // The run's lines, each text ending with its line end except the markers line; the header
  // line goes last, so a run is listed only once its lines are all in place.
  bool Append(const std::string& txt, const std::string& tx3, const std::string& nev, const std::string& tx2);

 private:
  bool OpenOne(const char* ext, int& fd);
  void Repair();
  void Complain(const std::string& path, int err) const;
  std::string base_;
  int fd2_ = -1, fdt_ = -1, fd3_ = -1;
  int64_t next_run_ = 1;
};

}  // namespace tic
#pragma GCC visibility pop
