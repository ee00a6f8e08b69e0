// A whole run through the dialog (worker thread, every view call carried to
// the UI thread and waited for, the result box) against the engine alone on
// the same page-cached 64 MiB file, in one process. Runs offscreen.
// Environment: VELKARO_BENCH_MIB (file size), TMPDIR.

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <memory>
#include <optional>

#include "bench/bench_support.h"
#include "ui/velkaro_widescreen_dlg.h"

namespace {

using velkaro::bench::BenchFile;

const BenchFile& File() {
  static const BenchFile file(64);
  return file;
}

// Closes each result box as soon as it shows, and ends the waiting loop when
// the run enables Cancel again, its last view call.
class RunWatcher : public QObject {
 public:
  void Arm(QPushButton* cancel, QEventLoop* loop) {
    cancel_ = cancel;
    loop_ = loop;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (auto* box = qobject_cast<QMessageBox*>(watched)) {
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
  for (auto _ : state) {
    state.PauseTiming();
    auto dlg = std::make_unique<CVelkaro_WidescreenDlg>();
    dlg->SetFileChooser([&](QWidget*) { return std::optional<QString>(path); });
    dlg->show();
    QEventLoop loop;
    watcher.Arm(dlg->m_btnCancel, &loop);
    state.ResumeTiming();

    dlg->m_btnGo->click();
    loop.exec();

    state.PauseTiming();
    if (dlg->m_progress->value() != 255) state.SkipWithError("the run did not finish");
    dlg.reset();  // joins the finished worker
    File().RestoreSignature();
    state.ResumeTiming();
  }
  qApp->removeEventFilter(&watcher);
}

BENCHMARK(BM_EngineAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DialogRun)->Unit(benchmark::kMillisecond)->UseRealTime();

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
