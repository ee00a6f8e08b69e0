// A whole run through the dialog (worker thread, every view call carried to
// the UI thread and waited for) against the engine alone on the same
// page-cached 64 MiB file, in one process. Runs offscreen.
// The dialog run is timed from the Go! press until the run's progress reaches
// its end on the dialog's bar (the engine's work is done then); the result box
// that follows is a fixed cost whatever the file, reported on its own as
// `box_ms`, and then waits for the user, whom the benchmark stands in for by
// closing it at once.
// Environment: VELKARO_BENCH_MIB (file size), TMPDIR.

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <chrono>
#include <memory>
#include <optional>

#include "bench_support.h"
#include "qt/velkaro_widescreen_dlg.h"

namespace {

using velkaro::bench::BenchFile;

const BenchFile& File() {
  static const BenchFile file(64);
  return file;
}

using Clock = std::chrono::steady_clock;

// Notes when the result box shows and closes it, and ends the waiting loop
// when the run enables Cancel again, its last view call.
class RunWatcher : public QObject {
 public:
  void Arm(QPushButton* cancel, QEventLoop* loop) {
    cancel_ = cancel;
    loop_ = loop;
    shown_.reset();
  }
  std::optional<Clock::time_point> Shown() const { return shown_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (auto* box = qobject_cast<QMessageBox*>(watched)) {
        shown_ = Clock::now();
        QMetaObject::invokeMethod(box, &QDialog::accept, Qt::QueuedConnection);
      }
    } else if (event->type() == QEvent::EnabledChange && watched == cancel_ && cancel_->isEnabled()) {
      QMetaObject::invokeMethod(loop_, &QEventLoop::quit, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  QPushButton* cancel_ = nullptr;
  QEventLoop* loop_ = nullptr;
  std::optional<Clock::time_point> shown_;
};

void BM_EngineAlone(benchmark::State& state) {
  velkaro::bench::SilentView view;
  for (auto _ : state) {
    if (!velkaro::RunPatch(File().Path(), velkaro::GameEdition::Edition1, velkaro::ResolutionPreset::Res1280x720,
                           view)) {
      state.SkipWithError("the engine did not patch");
    }
    state.PauseTiming();
    File().RestoreSignature();
    state.ResumeTiming();
  }
}

void BM_DialogRun(benchmark::State& state) {
  RunWatcher watcher;
  qApp->installEventFilter(&watcher);
  const QString path = QString::fromStdString(File().Path().string());
  double boxSeconds = 0;
  for (auto _ : state) {
    auto dlg = std::make_unique<CVelkaro_WidescreenDlg>();
    dlg->SetFileChooser([&](QWidget*) { return std::optional<QString>(path); });
    // On the dialog's thread, as the run's last position is carried out.
    std::optional<Clock::time_point> resultAt;
    QObject::connect(dlg->m_progress, &QProgressBar::valueChanged, dlg.get(), [&](int value) {
      if (value == 255) resultAt = Clock::now();
    });
    dlg->show();
    QEventLoop loop;
    watcher.Arm(dlg->m_btnCancel, &loop);

    const auto pressed = Clock::now();
    dlg->m_btnGo->click();
    loop.exec();

    const auto shown = watcher.Shown();
    if (!shown || !resultAt || dlg->m_progress->value() != 255) {
      state.SkipWithError("the run did not finish");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(*resultAt - pressed).count());
    boxSeconds += std::chrono::duration<double>(*shown - *resultAt).count();
    dlg.reset();  // joins the finished worker
    File().RestoreSignature();
  }
  qApp->removeEventFilter(&watcher);
  state.counters["box_ms"] = benchmark::Counter(boxSeconds * 1000, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_EngineAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DialogRun)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  File();
  velkaro::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nfile: %llu MiB\n", static_cast<unsigned long long>(File().Size() >> 20));
  reporter.PrintRatio("dialog run / engine alone", "BM_DialogRun", "BM_EngineAlone", "< 1.2");
  return 0;
}
