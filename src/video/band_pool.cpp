// SPDX-License-Identifier: BSD-2-Clause
#include "video/band_pool.h"

#include <algorithm>
#include <exception>
#include <new>

#include "platform/platform.h"

// The Win32 DLL has no threads setting and the WebAssembly build no shared
// memory: there every part runs on the calling thread.
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#define QZ_POOL_THREADS 1
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#endif

namespace qz {

int AutomaticThreads(int64_t samples) {
    const int64_t wanted = (std::max<int64_t>(samples, 0) + 250000) / 500000;
    const int cap = std::min(platform::UsableProcessors(), 8);
    return int(std::clamp<int64_t>(wanted, 1, std::max(cap, 1)));
}

#if defined(QZ_POOL_THREADS)

namespace {

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}

// A frame's steps come one after the other within microseconds: a thread
// that has just worked watches for the next for this long before it sleeps,
// which saves waking it from the system at every step.
constexpr std::chrono::microseconds kWatch{50};

template <class Done>
void Watch(Done done) {
    const auto until = std::chrono::steady_clock::now() + kWatch;
    for (int i = 0; !done(); ++i) {
        Relax();
        if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until) return;
    }
}

struct Job {
    void (*fn)(void*, int) = nullptr;
    void* context = nullptr;
    int parts = 0;
    int left = 0;      // parts not yet handed out
    int next = 0;      // every part below it is handed out
    uint64_t taken = 0;  // the parts handed out, of the first 64
    std::atomic<int> finished{0};  // parts that have run, counted under the pool's lock
    std::exception_ptr error;
    Job* later = nullptr;  // the queue's next job
};

// The pool's state never allocates once it exists, so that a child of
// fork() can drop its parent's threads without freeing anything.
class Pool {
public:
    Pool() { platform::AtFork(Prepare, Parent, Child); }
    ~Pool() { Join(); }

    void Hold() {
        std::lock_guard<std::mutex> life(life_);
        ++holders_;
    }
    void Release() {
        std::lock_guard<std::mutex> life(life_);
        if (holders_ > 0 && --holders_ == 0) Join();
    }

    void Run(int parts, void (*fn)(void*, int), void* context) {
        Job job;
        job.fn = fn, job.context = context, job.parts = job.left = parts;
        std::unique_lock<std::mutex> lock(m_);
        Grow(parts - 1);
        if (count_ == 0) {
            lock.unlock();
            for (int p = 0; p < parts; ++p) fn(context, p);
            return;
        }
        Push(&job);
        pushes_.fetch_add(1, std::memory_order_release);
        wake_.notify_all();
        // The calling thread works on its own job too, so it finishes
        // even while every worker is busy with another object's frame. It
        // asks for the last part, whose rows a producer on this thread
        // wrote last.
        for (int want = parts - 1; job.left > 0; want = -1) {
            const int part = Take(job, want);
            lock.unlock();
            std::exception_ptr error = RunOne(job, part);
            lock.lock();
            Finish(job, error);
        }
        if (job.finished.load() != job.parts) {
            lock.unlock();
            Watch([&] { return job.finished.load(std::memory_order_acquire) == job.parts; });
            lock.lock();
        }
        done_.wait(lock, [&] { return job.finished.load() == job.parts; });
        if (job.error) std::rethrow_exception(job.error);
    }

    int Threads() {
        std::lock_guard<std::mutex> lock(m_);
        return count_;
    }

    static Pool& Instance();

private:
    static void Prepare() {
        Pool& p = Instance();
        p.life_.lock();
        p.m_.lock();
    }
    static void Parent() {
        Pool& p = Instance();
        p.m_.unlock();
        p.life_.unlock();
    }
    // The child has none of its parent's threads: their handles are left
    // as they are (not joined, not destroyed) and it starts its own.
    static void Child() {
        Pool& p = Instance();
        p.count_ = 0;
        p.head_ = p.tail_ = nullptr;
        p.stop_ = false;
        p.m_.unlock();
        p.life_.unlock();
    }

    static std::exception_ptr RunOne(const Job& job, int part) {
        try {
            job.fn(job.context, part);
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
    void Finish(Job& job, const std::exception_ptr& error) {
        if (error && !job.error) job.error = error;
        if (job.finished.fetch_add(1) + 1 == job.parts) done_.notify_all();
    }

    // Up to want workers, never more than the processors beside the caller.
    void Grow(int want) {
        want = std::min({want, platform::UsableProcessors() - 1, kMaxThreads - 1});
        while (count_ < want) {
            try {
                new (&threads_[count_]) std::thread([this, index = count_] { Work(index); });
            } catch (const std::system_error&) {
                return;  // no more threads to be had: the ones there do the work
            }
            ++count_;
        }
    }

    // Hands out part want of job if it is still there, else the first left.
    // Every worker asks for the part of its own index, so that from frame
    // to frame a band's rows stay with one thread and its core's cache.
    int Take(Job& job, int want) {
        auto taken = [&](int p) { return p < 64 && (job.taken >> p & 1) != 0; };
        int part = want;
        if (part < 0 || part >= job.parts || part >= 64 || taken(part)) {
            while (taken(job.next)) ++job.next;
            part = job.next++;
        }
        if (part < 64) job.taken |= uint64_t(1) << part;
        if (--job.left == 0) Remove(&job);
        return part;
    }

    void Work(int index) {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            if (!stop_ && head_ == nullptr) {
                const uint64_t seen = pushes_.load();
                lock.unlock();
                Watch([&] { return pushes_.load(std::memory_order_acquire) != seen; });
                lock.lock();
            }
            wake_.wait(lock, [this] { return stop_ || head_ != nullptr; });
            if (head_ == nullptr) return;  // stopping, nothing left
            Job& job = *head_;
            const int part = Take(job, index);
            lock.unlock();
            std::exception_ptr error = RunOne(job, part);
            lock.lock();
            Finish(job, error);
        }
    }

    // Called with life_ held: no object is left, so no job runs.
    void Join() {
        int n = 0;
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
            n = count_;
        }
        wake_.notify_all();
        for (int i = 0; i < n; ++i) {
            threads_[i].join();
            threads_[i].~thread();
        }
        std::lock_guard<std::mutex> lock(m_);
        count_ = 0;
        stop_ = false;
    }

    void Push(Job* job) {
        job->later = nullptr;
        if (tail_ != nullptr)
            tail_->later = job;
        else
            head_ = job;
        tail_ = job;
    }
    void Remove(Job* job) {
        Job** at = &head_;
        Job* before = nullptr;
        while (*at != nullptr && *at != job) before = *at, at = &(*at)->later;
        if (*at == nullptr) return;
        *at = job->later;
        if (tail_ == job) tail_ = before;
    }

    std::mutex life_;  // holders_ and joining
    int holders_ = 0;
    std::mutex m_;  // everything below
    std::condition_variable wake_, done_;
    Job* head_ = nullptr;
    Job* tail_ = nullptr;
    bool stop_ = false;
    int count_ = 0;
    std::atomic<uint64_t> pushes_{0};  // jobs ever queued, watched by idle threads
    union Slot {
        Slot() {}
        ~Slot() {}
        std::thread thread;
    };
    struct Slots {
        Slot slot[kMaxThreads];
        std::thread& operator[](int i) { return slot[i].thread; }
    };
    Slots threads_;
};

// Destroyed when the library is unloaded or the process exits, which joins
// whatever threads are left.
Pool& Pool::Instance() {
    static Pool pool;
    return pool;
}

}  // namespace

void RunParts(int parts, void (*fn)(void* context, int part), void* context) {
    if (parts <= 1) {
        if (parts == 1) fn(context, 0);
        return;
    }
    Pool::Instance().Run(parts, fn, context);
}

void HoldPool() { Pool::Instance().Hold(); }
void ReleasePool() { Pool::Instance().Release(); }
int PoolThreads() { return Pool::Instance().Threads(); }

#else

void RunParts(int parts, void (*fn)(void* context, int part), void* context) {
    for (int p = 0; p < parts; ++p) fn(context, p);
}
void HoldPool() {}
void ReleasePool() {}
int PoolThreads() { return 0; }

#endif

}  // namespace qz
