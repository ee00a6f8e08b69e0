// The real program started where no display can be used: it says why and
// exits with status 1, never with the toolkit's abort.
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

// Runs the built executable as a child process, once for each row of a data table, and checks its
// exit and output. Qt Test pairs the two slots by name: the _data slot fills the rows, then the
// other runs per row, turning it into an environment and comparing what the child printed.
class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void noUsableDisplay_data() {
    QTest::addColumn<QString>("variable");  // the one display variable set, if any
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("no display set") << QString() << QString()
                                    << QStringLiteral("no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    QTest::newRow("local display that does not answer")
        << QStringLiteral("DISPLAY") << QStringLiteral(":5599")
        << QStringLiteral("the display cannot be reached (DISPLAY=:5599): could not connect to display :5599");
    // The expected text stops before the display name because it is compared only as a prefix of
    // the error output.
    QTest::newRow("remote display that does not answer")
        << QStringLiteral("DISPLAY") << QStringLiteral("127.0.0.1:5599")
        << QStringLiteral("the display cannot be reached (DISPLAY=127.0.0.1:5599): could not connect to display");
    QTest::newRow("Wayland display without a compositor")
        << QStringLiteral("WAYLAND_DISPLAY") << QStringLiteral("velkaro-test-none")
        << QStringLiteral("the display cannot be reached (WAYLAND_DISPLAY=velkaro-test-none)");
  }
  void noUsableDisplay() {
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QFETCH(QString, message);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Settings inherited from the session running the test would otherwise reach the child and
    // could give it a working display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
      env.remove(QString::fromLatin1(name));
    }
    // The first row has a null variable, so both display variables stay unset.
    if (!variable.isEmpty()) env.insert(variable, value);
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VELKARO_PROGRAM), {});
    // This also fails when the program could not be started at all.
    QVERIFY(program.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    // An abort would give CrashExit, and the exit code means something only after a normal exit.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QVERIFY2(err.startsWith(QStringLiteral("Velkaro_Widescreen: ") + message), qPrintable(err));
    QVERIFY2(err.endsWith(QStringLiteral("; the program needs a graphical session.\n")), qPrintable(err));
    QCOMPARE(err.count(QLatin1Char('\n')), 1);
    QVERIFY(out.isEmpty());
  }
};

// The guiless main creates no GUI application, so the test itself needs no display.
QTEST_GUILESS_MAIN(StartupTest)
#include "startup_test.moc"
