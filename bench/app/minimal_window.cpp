// The yardstick for the start-up benchmark: the least Qt Widgets program
// that maps a main window of the same title and size showing one line of
// text (so it pays for loading fonts, as every real window does).
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Tidewell"));
  window.resize(1280, 760);
  window.setCentralWidget(new QLabel(QStringLiteral("Tidewell"), &window));
  window.show();
  return QApplication::exec();
}
