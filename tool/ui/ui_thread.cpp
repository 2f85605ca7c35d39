/*
 * Posts each call through a context object, so it runs later, from the event loop of the thread
 * that created the poster.
 */
#include "ui/ui_thread.h"

#include <QMetaObject>

namespace ui {

CUiPoster::CUiPoster() : m_context(std::make_unique<QObject>()) {}

CUiPoster::~CUiPoster() = default;

void CUiPoster::Post(std::function<void()> call) const {
  QMetaObject::invokeMethod(m_context.get(), std::move(call), Qt::QueuedConnection);
}

void CTextChannel::Send(std::string text) const {
  // The call holds its own copy of the receiver, so a queued text does not need the channel any
  // more.
  m_poster.Post([receiver = m_receiver, text = std::move(text)] { receiver(text); });
}

}  // namespace ui
