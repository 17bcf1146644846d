// The yardstick for the start-up benchmark: the least Qt Widgets program
// that maps a main window of the same title and size.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Tidewell"));
  window.resize(1280, 760);
  window.show();
  return QApplication::exec();
}
