/*
 * Starts the thread in the constructor. One lambda owns both callbacks and runs work, then
 * finished. The destructor joins, and Join does nothing once the thread is no longer joinable.
 */
#include "designer/TFetchThumbnailThread.h"

#include <utility>

TFetchThumbnailThread::TFetchThumbnailThread(std::function<void()> work,
                                             std::function<void()> finished)
    : FThread([work = std::move(work), finished = std::move(finished)] {
        work();
        finished();
      }) {}

TFetchThumbnailThread::~TFetchThumbnailThread() {
  Join();
}

void TFetchThumbnailThread::Join() {
  if (FThread.joinable())
    FThread.join();
}
