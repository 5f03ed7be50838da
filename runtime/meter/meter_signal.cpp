// Ctrl+C and kill: the results are written, then the program ends as the signal would have
// ended it. The handler only wakes a thread of ours; the writing runs there, outside the
// signal context, while the program's threads carry on until the signal is raised again.
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "meter_core.h"

namespace tic {

namespace {
sem_t wake;
std::atomic<int> caught{0};
pid_t watcher_pid = 0;  // a child forked later has no watcher
const int kSignals[] = {SIGINT, SIGTERM};

void OnSignal(int sig) {
  if (getpid() != watcher_pid) {
    signal(sig, SIG_DFL);
    raise(sig);  // delivered when the handler returns
    return;
  }
  int none = 0;
  if (caught.compare_exchange_strong(none, sig)) sem_post(&wake);
}

void* Watch(void*) {
  while (sem_wait(&wake) != 0) {
  }
  int sig = caught.load();
  TicFinish();
  signal(sig, SIG_DFL);
  kill(getpid(), sig);
  return nullptr;
}
}  // namespace

void InstallSignalWriters() {
  bool take[2] = {false, false};
  bool any = false;
  for (int i = 0; i < 2; i++) {
    struct sigaction old;
    // A program started with the signal ignored (nohup) keeps that.
    take[i] = sigaction(kSignals[i], nullptr, &old) == 0 && (old.sa_flags & SA_SIGINFO) == 0 &&
              old.sa_handler == SIG_DFL;
    any = any || take[i];
  }
  if (!any || sem_init(&wake, 0, 0) != 0) return;
  // The watcher takes no signal itself, so raising it again reaches the program's threads.
  sigset_t all, was;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &was);
  pthread_t th;
  watcher_pid = getpid();
  bool started = pthread_create(&th, nullptr, Watch, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &was, nullptr);
  if (!started) return;  // the signals keep their default: better no results than no end
  pthread_detach(th);
  for (int i = 0; i < 2; i++) {
    if (!take[i]) continue;
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(kSignals[i], &sa, nullptr);
  }
}

}  // namespace tic
