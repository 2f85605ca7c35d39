// Hand-over from worker threads to the UI thread: a worker never touches a widget, it posts.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

namespace ui {

// Posts calls to run on the thread that made it (the UI thread). Calls still queued when it
// is destroyed are dropped. Workers that post must be joined before it goes.
class CUiPoster {
 public:
  CUiPoster();
  ~CUiPoster();
  CUiPoster(const CUiPoster&) = delete;
  CUiPoster& operator=(const CUiPoster&) = delete;

  // Safe from any thread; returns at once, never waits for the UI thread.
  void Post(std::function<void()> call) const;

 private:
  std::unique_ptr<QObject> m_context;
};

// A text channel: any thread sends, the receiver runs on the UI thread, in sending order.
class CTextChannel {
 public:
  using Receiver = std::function<void(const std::string&)>;
  CTextChannel(const CUiPoster& poster, Receiver receiver) : m_poster(poster), m_receiver(std::move(receiver)) {}
  void Send(std::string text) const;

 private:
  const CUiPoster& m_poster;
  Receiver m_receiver;
};

}  // namespace ui
