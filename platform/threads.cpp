#include <atomic>
#include <thread>

#include "platform/threads.h"

namespace plat {
namespace {
std::atomic<bool> gMultiThread{false};
}

struct ThreadHandle::Impl {
  std::thread Thread;
};

bool IsMultiThread() {
  return gMultiThread.load();
}

ThreadHandle::ThreadHandle(ThreadHandle&& other) noexcept : FImpl(other.FImpl) {
  other.FImpl = nullptr;
}

ThreadHandle& ThreadHandle::operator=(ThreadHandle&& other) noexcept {
  if (this != &other) {
    Join();
    FImpl = other.FImpl;
    other.FImpl = nullptr;
  }
  return *this;
}

ThreadHandle::~ThreadHandle() {
  Join();
}

void ThreadHandle::Join() {
  if (!FImpl) return;
  if (FImpl->Thread.joinable()) FImpl->Thread.join();
  delete FImpl;
  FImpl = nullptr;
}

ThreadHandle StartThread(std::function<void()> fn) {
  // Set before the thread exists, as the run-time does, so that code on either thread
  // that checks the flag sees it.
  gMultiThread.store(true);
  ThreadHandle handle;
  handle.FImpl = new ThreadHandle::Impl{std::thread(std::move(fn))};
  return handle;
}

}  // namespace plat
