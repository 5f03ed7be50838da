// Appending a run to the result files. The markers file (.tx3) is the lock and records for each
// run where its lines start and end in the results file; the header file (.tx2) is written last.
#include "meter_files.h"

#include <errno.h>
#include <fcntl.h>
#include <inttypes.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace tic {

namespace {
const char* const kEol = "\r\n";
const off_t kTail = 16384;  // enough for the last lines of the header and markers files

off_t SizeOf(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? st.st_size : 0;
}

// The last bytes of a file and where they start.
std::string Tail(int fd, off_t& from) {
  off_t size = SizeOf(fd);
  from = size > kTail ? size - kTail : 0;
  std::string s(static_cast<size_t>(size - from), '\0');
  ssize_t n = s.empty() ? 0 : pread(fd, &s[0], s.size(), from);
  s.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return s;
}

struct Line {
  off_t begin, end;  // end: after its line end
  int64_t run;       // -1: none
  int64_t txt_start, txt_end;  // -1: not recorded
};

int64_t Field(const std::string& line, const char* key) {
  size_t p = line.find(key);
  if (p == std::string::npos) return -1;
  return strtoll(line.c_str() + p + strlen(key), nullptr, 10);
}

// The complete lines of a tail (the first one only when the tail is the whole file).
std::vector<Line> Lines(const std::string& tail, off_t from) {
  std::vector<Line> out;
  size_t i = 0;
  if (from > 0) {
    size_t nl = tail.find('\n');
    if (nl == std::string::npos) return out;
    i = nl + 1;
  }
  while (i < tail.size()) {
    size_t nl = tail.find('\n', i);
    if (nl == std::string::npos) break;
    std::string l = tail.substr(i, nl - i);
    size_t k = 0;
    while (k < l.size() && (l[k] == '+' || l[k] == '-')) k++;
    Line e{from + static_cast<off_t>(i), from + static_cast<off_t>(nl + 1), -1, -1, -1};
    if (k < l.size() && l[k] >= '0' && l[k] <= '9') e.run = strtoll(l.c_str() + k, nullptr, 10);
    e.txt_start = Field(l, ";TXTSTART=");
    e.txt_end = Field(l, ";TXTEND=");
    out.push_back(e);
    i = nl + 1;
  }
  return out;
}

bool WriteAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A line end first when the file ends inside a line (a file edited by hand).
std::string AfterLineEnd(int fd, const std::string& s) {
  off_t size = SizeOf(fd);
  char last = '\n';
  if (size > 0 && pread(fd, &last, 1, size - 1) != 1) last = '\n';
  return last == '\n' || last == '\r' ? s : kEol + s;
}
}  // namespace

ResultFiles::~ResultFiles() {
  for (int fd : {fdt_, fd2_})
    if (fd >= 0) close(fd);
  if (fd3_ >= 0) close(fd3_);  // releases the lock, after the other files are closed
}

void ResultFiles::Complain(const std::string& path, int err) const {
  fprintf(stderr, "Ticmeter: the results cannot be written to %s: %s\n", path.c_str(), strerror(err));
}

bool ResultFiles::OpenOne(const char* ext, int& fd) {
  std::string path = base_ + ext;
  fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) Complain(path, errno);
  return fd >= 0;
}

bool ResultFiles::Open() {
  if (!OpenOne(".tx3", fd3_)) return false;
  while (flock(fd3_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      Complain(base_ + ".tx3", errno);
      return false;
    }
  }
  if (!OpenOne(".tx2", fd2_) || !OpenOne(".txt", fdt_)) return false;
  Repair();
  return true;
}

// A writer killed before its header line leaves results lines (and perhaps its markers line)
// of a run that is not listed: they are cut off, so they can neither hide later runs from the
// viewer nor share a run number with the next run.
void ResultFiles::Repair() {
  off_t from2;
  std::string tail2 = Tail(fd2_, from2);
  std::vector<Line> head = Lines(tail2, from2);
  off_t end2 = head.empty() ? (from2 == 0 ? 0 : -1) : head.back().end;
  if (end2 >= 0 && end2 < SizeOf(fd2_) && ftruncate(fd2_, end2) != 0) end2 = -1;  // a torn line
  int64_t listed = 0;
  for (const Line& l : head) listed = std::max(listed, l.run);

  off_t from3;
  std::string tail3 = Tail(fd3_, from3);
  std::vector<Line> marks = Lines(tail3, from3);
  int64_t highest = listed;
  const Line* kept = nullptr;
  bool recorded = false;
  for (const Line& l : marks) {
    if (l.txt_end >= 0) recorded = true;
    if (l.run >= 0 && l.run <= listed && l.txt_end >= 0) kept = &l;
  }
  if (recorded) {
    off_t end3 = kept != nullptr ? kept->end : (from3 == 0 ? 0 : -1);
    if (end3 >= 0 && end3 < SizeOf(fd3_)) (void)!ftruncate(fd3_, end3);
    off_t endt = kept != nullptr ? static_cast<off_t>(kept->txt_end) : -1;
    if (kept == nullptr && from3 == 0 && listed == 0) endt = 0;
    if (endt >= 0 && endt < SizeOf(fdt_)) (void)!ftruncate(fdt_, endt);
  }
  for (const Line& l : Lines(Tail(fd3_, from3), from3)) highest = std::max(highest, l.run);
  next_run_ = highest + 1;
}

bool ResultFiles::Append(const std::string& txt, const std::string& tx3, const std::string& nev,
                         const std::string& tx2) {
  off_t start_t = SizeOf(fdt_), start_3 = SizeOf(fd3_);
  std::string lines = AfterLineEnd(fdt_, txt);
  int64_t begin = static_cast<int64_t>(start_t) + static_cast<int64_t>(lines.size() - txt.size());
  int64_t end = static_cast<int64_t>(start_t) + static_cast<int64_t>(lines.size());
  char sizes[80];
  snprintf(sizes, sizeof sizes, "TXTSTART=%" PRId64 ";TXTEND=%" PRId64 ";", begin, end);
  bool ok = WriteAll(fdt_, lines) && WriteAll(fd3_, AfterLineEnd(fd3_, tx3 + sizes + kEol));
  std::string failed = ok ? "" : base_ + ".txt";
  if (ok) {
    // The never-called list holds the last run only: written whole under another name first.
    std::string path = base_ + ".nev", tmp = path + "." + std::to_string(getpid()) + ".tmp";
    FILE* f = fopen(tmp.c_str(), "wb");
    ok = f != nullptr && fwrite(nev.data(), 1, nev.size(), f) == nev.size();
    ok = (f != nullptr && fclose(f) == 0) && ok;
    ok = ok && rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
      remove(tmp.c_str());
      failed = path;
    }
  }
  if (ok && !WriteAll(fd2_, AfterLineEnd(fd2_, tx2))) {
    ok = false;
    failed = base_ + ".tx2";
  }
  if (!ok) {
    int err = errno;
    (void)!ftruncate(fdt_, start_t);
    (void)!ftruncate(fd3_, start_3);
    Complain(failed, err != 0 ? err : EIO);
  }
  return ok;
}

}  // namespace tic
