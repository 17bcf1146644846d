# Precompiled headers for the test programs and the application: the test
# framework, Qt, Boost.Asio and the standard library that nearly every one of
# their sources includes. A list names library headers only, so a change to a
# header of ours rebuilds only the sources that include it. Each list is
# compiled once in a host target; the programs of that kind reuse it, which
# needs their compile flags to be the same as the host's.

set(TDW_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cstdint> <filesystem> <fstream> <functional>
  <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view> <thread>
  <utility> <variant> <vector>)

set(TDW_PCH_CORE_TESTS ${TDW_PCH_STD}
  <gtest/gtest.h> <gmock/gmock.h>
  <boost/asio/any_io_executor.hpp> <boost/asio/awaitable.hpp> <boost/asio/co_spawn.hpp>
  <boost/asio/io_context.hpp> <boost/asio/post.hpp> <boost/asio/steady_timer.hpp>
  <boost/asio/use_awaitable.hpp>)

set(TDW_PCH_QT ${TDW_PCH_STD}
  <QApplication> <QColor> <QEvent> <QGuiApplication> <QHBoxLayout> <QLabel> <QLineEdit>
  <QMenu> <QObject> <QPainter> <QPalette> <QPointer> <QPushButton> <QString> <QTimer>
  <QToolButton> <QVBoxLayout> <QWidget>)

set(TDW_PCH_APP_TESTS ${TDW_PCH_QT}
  <gtest/gtest.h> <gmock/gmock.h> <QClipboard> <QSettings> <QSignalSpy> <QTest>)

# Gives TARGET the precompiled LIST, or reuses HOST's when HOST is given.
function(tdw_precompile target)
  cmake_parse_arguments(ARG "" "HOST" "HEADERS" ${ARGN})
  if(ARG_HOST)
    target_precompile_headers(${target} REUSE_FROM ${ARG_HOST})
  else()
    target_precompile_headers(${target} PRIVATE ${ARG_HEADERS})
  endif()
endfunction()
