#include "orrery/core/parallel_chunks.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <stop_token>
#include <vector>

namespace orrery::detail {

namespace {

struct Job {
  void (*body)(void*);
  void* context;
  std::size_t wanted;      // helpers that may still join
  std::size_t active = 0;  // helpers running the body now
};

// Threads started once and kept: starting threads for every call costs more than short work,
// and a new thread may wait long for the system to run it.
class Pool {
 public:
  static Pool& instance() {
    static Pool pool;
    return pool;
  }

  void run(std::size_t helpers, void (*body)(void*), void* context) {
    Job job{body, context, std::min(helpers, threads_.size())};
    if (job.wanted > 0) {
      {
        std::lock_guard lock(mutex_);
        queue_.push_back(&job);
      }
      work_.notify_all();
    }
    body(context);
    std::unique_lock lock(mutex_);
    // No helper may start the job once it leaves the queue; then wait for those that did.
    queue_.erase(std::remove(queue_.begin(), queue_.end(), &job), queue_.end());
    done_.wait(lock, [&] { return job.active == 0; });
  }

 private:
  Pool() {
    const std::size_t count = std::min<std::size_t>(7, std::max(1u, std::thread::hardware_concurrency()) - 1);
    for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this](std::stop_token stop) { serve(stop); });
    // A forked child has none of the threads: it starts with fresh locks (one may have been held
    // by a thread it does not have) and never joins them.
    pthread_atfork([] { instance().mutex_.lock(); }, [] { instance().mutex_.unlock(); },
                   [] {
                     Pool& pool = instance();
                     new (&pool.mutex_) std::mutex;
                     new (&pool.work_) std::condition_variable_any;
                     new (&pool.done_) std::condition_variable;
                     new std::vector<std::jthread>(std::move(pool.threads_));  // never destroyed
                     pool.threads_.clear();
                   });
  }

  ~Pool() {
    for (auto& thread : threads_) thread.request_stop();
    work_.notify_all();
  }

  void serve(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (true) {
      work_.wait(lock, stop, [&] { return !queue_.empty(); });
      if (stop.stop_requested()) return;
      Job* job = queue_.front();
      ++job->active;
      if (--job->wanted == 0) queue_.pop_front();
      lock.unlock();
      job->body(job->context);
      lock.lock();
      if (--job->active == 0) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable_any work_;
  std::condition_variable done_;
  std::deque<Job*> queue_;
  std::vector<std::jthread> threads_;  // last: they stop before the rest is destroyed
};

}  // namespace

void run_on_pool(std::size_t helpers, void (*body)(void*), void* context) {
  Pool::instance().run(helpers, body, context);
}

}  // namespace orrery::detail
