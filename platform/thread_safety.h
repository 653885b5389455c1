// State shared between threads, checked at compile time: a member names the
// mutex that guards it (GUARDED_BY), a function the mutexes it needs held
// (REQUIRES) or must not hold (EXCLUDES), and clang's thread-safety analysis
// (-Wthread-safety, run by make lint over every source) rejects an access
// without the lock. The macros are empty for other compilers, so GCC builds
// the same code unchecked.
//
//   class Queue {
//     void push(Item item) EXCLUDES(mutex_) {
//       platform::MutexLock lock(mutex_);
//       items_.push_back(std::move(item));
//       wake_.notifyOne();
//     }
//     Item pop() EXCLUDES(mutex_) {
//       platform::MutexLock lock(mutex_);
//       while (items_.empty()) wake_.wait(mutex_);
//       ...
//     }
//     platform::Mutex mutex_;
//     platform::ConditionVariable wake_;
//     std::deque<Item> items_ GUARDED_BY(mutex_);
//   };
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define TALLIX_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define TALLIX_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(name) TALLIX_THREAD_ATTRIBUTE(capability(name))
#define SCOPED_CAPABILITY TALLIX_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(mutex) TALLIX_THREAD_ATTRIBUTE(guarded_by(mutex))
#define PT_GUARDED_BY(mutex) TALLIX_THREAD_ATTRIBUTE(pt_guarded_by(mutex))
#define REQUIRES(...) TALLIX_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) TALLIX_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) TALLIX_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TALLIX_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) TALLIX_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
// For the rare function the analysis cannot follow; say why beside it.
#define NO_THREAD_SAFETY_ANALYSIS TALLIX_THREAD_ATTRIBUTE(no_thread_safety_analysis)

namespace platform {

// std::mutex, as a capability the analysis knows.
class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  friend class ConditionVariable;
  std::mutex mutex_;
};

// Holds a Mutex for its scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

// std::condition_variable over a Mutex the caller holds. The waits release
// it while they wait and hold it again when they return; the caller loops
// on its own condition, so the analysis sees every read of guarded state
// with the lock held.
class ConditionVariable {
 public:
  void wait(Mutex& mutex) REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
    condition_.wait(lock);
    lock.release();  // still held, by the caller's MutexLock
  }
  // False once `deadline` has passed.
  template <typename Clock, typename Duration>
  bool waitUntil(Mutex& mutex, const std::chrono::time_point<Clock, Duration>& deadline)
      REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
    bool woken = condition_.wait_until(lock, deadline) == std::cv_status::no_timeout;
    lock.release();
    return woken;
  }
  void notifyOne() { condition_.notify_one(); }
  void notifyAll() { condition_.notify_all(); }

 private:
  std::condition_variable condition_;
};

}  // namespace platform
