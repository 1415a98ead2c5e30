#pragma once
// A reader-writer lock that lets a waiting writer in before new readers.
// std::shared_mutex on glibc prefers readers: with many scanner threads
// reading without pause, the GUI thread's writes would wait for ever.
// Not recursive: a thread must not take the shared side twice.
#include <pthread.h>

namespace win {

class TRwLock {
  public:
    TRwLock() {
        pthread_rwlockattr_t attr;
        pthread_rwlockattr_init(&attr);
        pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        pthread_rwlock_init(&lock_, &attr);
        pthread_rwlockattr_destroy(&attr);
    }
    ~TRwLock() { pthread_rwlock_destroy(&lock_); }
    TRwLock(const TRwLock&) = delete;
    TRwLock& operator=(const TRwLock&) = delete;

    void lock() { pthread_rwlock_wrlock(&lock_); }
    bool try_lock() { return pthread_rwlock_trywrlock(&lock_) == 0; }
    void unlock() { pthread_rwlock_unlock(&lock_); }
    void lock_shared() { pthread_rwlock_rdlock(&lock_); }
    bool try_lock_shared() { return pthread_rwlock_tryrdlock(&lock_) == 0; }
    void unlock_shared() { pthread_rwlock_unlock(&lock_); }

  private:
    pthread_rwlock_t lock_;
};

} // namespace win
