#pragma once
// Spin locks a miniport keeps in its context. Taken on any thread, with or
// without a host: they order the miniport's own queues, nothing of NDIS's.

#include <mutex>

struct NdisSpinLock {
  std::mutex lock;
};

void NdisAllocateSpinLock(NdisSpinLock* spin_lock);
void NdisFreeSpinLock(NdisSpinLock* spin_lock);
void NdisAcquireSpinLock(NdisSpinLock* spin_lock);
void NdisReleaseSpinLock(NdisSpinLock* spin_lock);

// Holds a spin lock for a scope.
class NdisSpinLockHeld {
 public:
  explicit NdisSpinLockHeld(NdisSpinLock& spin_lock) : spin_lock_(spin_lock) { NdisAcquireSpinLock(&spin_lock_); }
  ~NdisSpinLockHeld() { NdisReleaseSpinLock(&spin_lock_); }
  NdisSpinLockHeld(const NdisSpinLockHeld&) = delete;
  NdisSpinLockHeld& operator=(const NdisSpinLockHeld&) = delete;

 private:
  NdisSpinLock& spin_lock_;
};
