// SPDX-License-Identifier: BSD-2-Clause
// The process's one pool of worker threads, shared by every video process
// object: a frame's steps split into parts that run on it at once.
#pragma once

#include <cstdint>

namespace qz {

// The most threads a process object may ask for.
constexpr int kMaxThreads = 64;

// What the automatic setting (0) gives for an output of samples luma
// samples: one thread per half megapixel, at most the processors this
// process may use and 8, at least 1.
int AutomaticThreads(int64_t samples);

// Runs fn(context, part) for every part in [0, parts) and returns when all
// have run: on the calling thread and the pool's, never more threads at
// once than processors. One part, or a system without threads, runs on the
// calling thread alone and starts nothing. An exception thrown by a part is
// thrown again here once every part has finished.
void RunParts(int parts, void (*fn)(void* context, int part), void* context);

template <class Fn>
void RunParts(int parts, Fn& fn) {
    RunParts(parts, [](void* c, int part) { (*static_cast<Fn*>(c))(part); }, &fn);
}

// Every process object holds the pool while it lives; when the last one
// lets go, the pool's threads are joined.
void HoldPool();
void ReleasePool();
// The hold of one object, for its whole life.
struct PoolHold {
    PoolHold() { HoldPool(); }
    ~PoolHold() { ReleasePool(); }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;
};

// Threads the pool has running now (for tests).
int PoolThreads();

}  // namespace qz
