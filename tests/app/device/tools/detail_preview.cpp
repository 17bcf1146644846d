// Shows the device inspector of one demo device in a window of the
// inspector column's width, for the end-to-end screenshots:
//   tdw_detail_preview KEY [TAB] [WIDTH] [TOAST]
// TAB is overview, access, notes or admin; TOAST, when given, is shown as
// an information toast ("!" in front: an error toast). TDW_PREVIEW_ALIAS, when
// set, is stored as the device's alias first (a long name, for instance).
// Runs in demo mode only; the window's title is "Inspektor-Vorschau" once the
// first refresh is in.

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QVBoxLayout>
#include <cstdio>

#include "device/device_detail_view.h"
#include "kit/toast_overlay.h"
#include "model/app_model.h"
#include "model/user_defaults.h"
#include "shell/real_model_parts.h"
#include "shell/resources.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s KEY [TAB] [WIDTH] [TOAST]\n", argv[0]);
    return 2;
  }
  qputenv("TDW_DEMO", "1");
  QApplication::setOrganizationName(QStringLiteral("Tidewell"));
  QApplication::setApplicationName(QStringLiteral("Tidewell"));
  QApplication app(argc, argv);
  tdw::app::initResources();
  app.setWindowIcon(QIcon(QStringLiteral(":/app.tidewell.Tidewell.svg")));
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
    QIcon::setThemeName(QStringLiteral("Adwaita"));
  }
  QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  QTranslator translator;
  if (translator.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&translator);
  }

  const std::string key = argv[1];
  if (argc > 2) tdw::app::defaults::rememberText(tdw::app::defaults::kInspectorTab, QString::fromUtf8(argv[2]));
  const int width = argc > 3 ? std::atoi(argv[3]) : 340;

  const auto process_model = tdw::app::AppModel::create(
      tdw::app::realModelParts(tdw::app::AppModel::startRealCore()));
  tdw::app::AppModel& model = *process_model;
  if (!model.core()) {
    std::fprintf(stderr, "no core: %s\n", model.startupError().value_or("?").c_str());
    return 1;
  }
  QWidget window;
  window.setWindowTitle(QStringLiteral("Inspektor (lädt)"));
  window.resize(width, 780);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  tdw::app::ToastOverlay::install(model, window);
  window.show();

  if (const QByteArray alias = qgetenv("TDW_PREVIEW_ALIAS"); !alias.isEmpty()) {
    tdw::bindings::DeviceMeta meta = model.core()->device_meta(key);
    meta.alias = alias.toStdString();
    model.core()->save_device_meta(key, meta);
  }
  model.refresh(true, [&] {
    if (!model.device(key)) {
      std::fprintf(stderr, "no device %s\n", key.c_str());
      QCoreApplication::exit(1);
      return;
    }
    layout->addWidget(new tdw::app::DeviceDetailView(model, key, &window));
    if (argc > 4) {
      const std::string toast = argv[4];
      const bool error = !toast.empty() && toast[0] == '!';
      model.showToast(error ? toast.substr(1) : toast, error);
    }
    window.setWindowTitle(QStringLiteral("Inspektor-Vorschau"));
  });
  return QApplication::exec();
}
