#pragma once

#include "toolkit/form.h"

#include <QScopedPointer>

#include <array>

class QTimer;

namespace Ui {
class Form4;
}

namespace toolkit {
class Image;
}

// Form4, "PVDについて": an animated title of eight frames that loops every 800 ms, the logo
// strip and OK. Reads and writes no settings and no launcher state.
class AboutBox final : public toolkit::Dialog
{
    Q_OBJECT

public:
    // Loads the box from its layout, all eight frames with it; the display is empty and
    // Timer1 is running. OK, Enter and the title bar's Close close it.
    explicit AboutBox(QWidget* parent = nullptr);
    ~AboutBox() override;
    Q_DISABLE_COPY_MOVE(AboutBox)

private:
    void onOk();
    void onTick();

    QScopedPointer<Ui::Form4> m_ui;
    QTimer* m_timer1;
    std::array<toolkit::Image*, 8> m_frameHolders; // Image2 .. Image9 hold frames 1 .. 8
};
