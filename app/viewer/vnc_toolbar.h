#pragma once

// The viewer window's toolbar: scaling, image quality, Ctrl+Alt+Del,
// clipboard, remote resolution, then (at the right) the statistics,
// reconnect and full screen. Every action goes to the window through
// VncToolbarActions.

#include <QToolBar>
#include <cstdint>
#include <functional>

class QLabel;
class QMenu;
class QToolButton;

namespace tdw::app {

struct VncToolbarActions {
  std::function<void(bool fit)> setScaleToFit;
  std::function<void(std::uint8_t quality)> setQuality;
  std::function<void()> sendCtrlAltDel;
  std::function<void()> sendClipboard;
  std::function<void()> typeClipboard;
  std::function<void()> resizeRemote;
  std::function<void()> reconnect;
  std::function<void()> toggleFullScreen;
};

class VncToolbar final : public QToolBar {
  Q_OBJECT
 public:
  // Shows no scaling mode and no quality until told (showScale, showQuality).
  VncToolbar(VncToolbarActions actions, QWidget* parent);

  // Selects the segment of the scaling mode.
  void showScale(bool fit);
  // Checks the quality entry with that value (none for another value).
  void showQuality(std::uint8_t quality);
  void showStats(const QString& text);

  QToolButton* fitButton() const { return fit_; }
  QToolButton* pixelButton() const { return pixel_; }
  QMenu* qualityMenu() const { return quality_menu_; }
  QMenu* clipboardMenu() const { return clipboard_menu_; }
  QLabel* statsField() const { return stats_; }
  // The button of an item by its identifier ("cad", "resize", …).
  QToolButton* button(const char* item) const;

 private:
  QToolButton* addButton(const char* item, const QString& label, const char* symbol, const QString& tip);

  VncToolbarActions actions_;
  QToolButton* fit_ = nullptr;
  QToolButton* pixel_ = nullptr;
  QMenu* quality_menu_ = nullptr;
  QMenu* clipboard_menu_ = nullptr;
  QLabel* stats_ = nullptr;
};

} // namespace tdw::app
