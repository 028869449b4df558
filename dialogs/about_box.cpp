#include "dialogs/about_box.h"

#include "ui_form4.h"

#include "toolkit/image.h"

#include <QTimer>

namespace {

// The frame last shown, 1 to 7, or 0 at start-up and after frame 8. It belongs to no
// opening of the box, so the next opening goes on with the frame after the last one shown.
qint16 FrameCounter = 0;

} // namespace

AboutBox::AboutBox(QWidget* parent) : toolkit::Dialog(parent), m_ui(new Ui::Form4), m_timer1(new QTimer(this))
{
    m_ui->setupUi(this);
    toolkit::setUpFixedFrame(this, toolkit::twipsToPixels(1755, 2040), false);
    m_frameHolders = {m_ui->Image2, m_ui->Image3, m_ui->Image4, m_ui->Image5,
                      m_ui->Image6, m_ui->Image7, m_ui->Image8, m_ui->Image9};

    connect(m_ui->Command1, &QPushButton::clicked, this, &AboutBox::onOk);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(100);
    connect(m_timer1, &QTimer::timeout, this, &AboutBox::onTick);
    connect(this, &QDialog::finished, m_timer1, &QTimer::stop);
    m_timer1->start();
}

AboutBox::~AboutBox() = default;

void AboutBox::onOk()
{
    accept();
}

void AboutBox::onTick()
{
    ++FrameCounter;
    if (FrameCounter >= 1 && FrameCounter <= 8)
        m_ui->Image1->setPicture(m_frameHolders[static_cast<std::size_t>(FrameCounter - 1)]->picture());
    if (FrameCounter == 8)
        FrameCounter = 0;
}
