#pragma once

#include <functional>
#include <thread>

// The browser's preview loader: one background thread that runs a fetch
// and then reports, from that thread, that it is done (the receiver hands
// the result to the user-interface thread). At most one runs at a time;
// the browser starts the next one only after the last reported.
class TFetchThumbnailThread {
public:
  // Starts at once: work, then finished, both on the new thread.
  TFetchThumbnailThread(std::function<void()> work, std::function<void()> finished);
  // Waits for the thread.
  ~TFetchThumbnailThread();
  TFetchThumbnailThread(const TFetchThumbnailThread &) = delete;
  TFetchThumbnailThread &operator=(const TFetchThumbnailThread &) = delete;

  void Join();

private:
  std::thread FThread;
};
