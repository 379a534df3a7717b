/*
 * Speaks a text through a synthesizer made on demand. speakString stops any speech, takes a
 * synthesizer from the installed factory or falls back on the QTextToSpeech one, connects its two
 * signals to the manager's handlers and starts it. Both handlers act only for the current
 * synthesizer and let it go through ditchSpeaker. The unavailable handler also alerts the user.
 * The shared manager is made on first use and never deleted.
 */
#include "ui/shell/CSSpeechManager.h"

#include <QTextToSpeech>

#include "support/CSCore.h"
#include "support/TextUtilities.h"

namespace {

// QTextToSpeech: finished when it goes from speaking back to ready, broken
// off when its engine fails (or there is none).
class TextToSpeechSynthesizer : public CSSpeechSynthesizer {
 public:
  TextToSpeechSynthesizer() {
    // Speech has ended only when the engine reaches Ready after Speaking, so m_started is set on
    // Speaking; the Ready an engine reports at start-up emits nothing.
    connect(&m_speech, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
      switch (state) {
        case QTextToSpeech::Speaking:
          m_started = true;
          break;
        case QTextToSpeech::Ready:
          if (m_started) {
            m_started = false;
            emit didFinishSpeaking(true);
          }
          break;
        case QTextToSpeech::Error:
          // An engine that fails before it ever spoke cannot speak here.
          if (m_started) {
            m_started = false;
            emit didFinishSpeaking(false);
          } else {
            reportUnavailable();
          }
          break;
        default:
          break;
      }
    });
  }

  void startSpeaking(const QString& text) override {
    // An engine without an audio output comes up ready and fails only once
    // it is asked to speak; its reason is known from the start.
    const QTextToSpeech::ErrorReason reason = m_speech.errorReason();
    if (m_speech.state() == QTextToSpeech::Error || reason == QTextToSpeech::ErrorReason::Initialization ||
        reason == QTextToSpeech::ErrorReason::Configuration || reason == QTextToSpeech::ErrorReason::Playback) {
      reportUnavailable();
      return;
    }
    m_speech.say(text);
  }
  void stopSpeaking() override {
    m_started = false;
    m_speech.stop();
  }
  bool isSpeaking() const override { return m_speech.state() == QTextToSpeech::Speaking; }

 private:
  // Said once the caller has finished starting, never from inside the
  // engine, and once for the failures of one start.
  void reportUnavailable() {
    if (m_unavailableReported) return;
    m_unavailableReported = true;
    // The reason is read now, while the failure is current. The flag is cleared in the queued
    // call, so a later start can report again.
    const QString reason = m_speech.errorString();
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
          m_unavailableReported = false;
          emit speechUnavailable(reason);
        },
        Qt::QueuedConnection);
  }

  QTextToSpeech m_speech;
  bool m_started = false;
  bool m_unavailableReported = false;
};

// A static local, so it exists on first use. While it is empty the default synthesizer is made.
CSSpeechManager::SynthesizerFactory& Factory() {
  static CSSpeechManager::SynthesizerFactory factory;
  return factory;
}

}  // namespace

CSSpeechManager& CSSpeechManager::sharedInstance() {
  static CSSpeechManager* manager = new CSSpeechManager;
  return *manager;
}

void CSSpeechManager::setSynthesizerFactory(SynthesizerFactory factory) {
  Factory() = std::move(factory);
}

void CSSpeechManager::speakString(const QString& text) {
  // An unkept synthesizer is let go here, so each call makes a fresh one; a kept one is reused.
  stopSpeaking();
  if (text.isEmpty()) return;
  if (!m_speaker) {
    const SynthesizerFactory& factory = Factory();
    // A factory may return null: nothing is spoken, and the next call asks the factory again.
    m_speaker = factory ? factory() : new TextToSpeechSynthesizer;
    if (!m_speaker) return;
    // The lambdas carry the synthesizer that sent the signal, so the handlers can tell it from
    // whichever one m_speaker holds by then.
    CSSpeechSynthesizer* speaker = m_speaker;
    connect(speaker, &CSSpeechSynthesizer::didFinishSpeaking, this,
            [this, speaker](bool finished) { speechSynthesizerDidFinishSpeaking(speaker, finished); });
    connect(speaker, &CSSpeechSynthesizer::speechUnavailable, this,
            [this, speaker](const QString& reason) { speechSynthesizerIsUnavailable(speaker, reason); });
  }
  m_speaker->startSpeaking(text);
}

void CSSpeechManager::stopSpeaking() {
  if (m_speaker) m_speaker->stopSpeaking();
  ditchSpeaker();
}

bool CSSpeechManager::isSpeaking() const {
  if (!m_speaker) return false;
  // An unkept synthesizer exists only between its start and its end or stop, so its presence alone
  // means speaking.
  return m_keepSpeaker ? m_speaker->isSpeaking() : true;
}

void CSSpeechManager::ditchSpeaker() {
  if (m_keepSpeaker || !m_speaker) return;
  CSSpeechSynthesizer* speaker = m_speaker;
  m_speaker = nullptr;
  // m_speaker is cleared and the signals cut before the deferred delete, so nothing the
  // synthesizer sends meanwhile reaches the handlers.
  disconnect(speaker, nullptr, this, nullptr);
  speaker->deleteLater();
}

void CSSpeechManager::speechSynthesizerDidFinishSpeaking(CSSpeechSynthesizer* synthesizer, bool finished) {
  (void)finished;
  if (synthesizer && synthesizer == m_speaker) ditchSpeaker();
}

void CSSpeechManager::speechSynthesizerIsUnavailable(CSSpeechSynthesizer* synthesizer, const QString& reason) {
  // A report from a synthesizer already let go is ignored, with no alert.
  if (!synthesizer || synthesizer != m_speaker) return;
  ditchSpeaker();
  GiveSimpleAlert(QStringLiteral("Speech is not available."),
                  reason.isEmpty() ? QStringLiteral("There is no speech engine or no audio output to speak with.")
                                   : WithFullStop(reason));
}
