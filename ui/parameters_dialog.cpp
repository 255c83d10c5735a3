#include "parameters_dialog.h"

#include "app_info.h"
#include "fonts.h"
#include "game_parameters.h"
#include "number_text.h"
#include "parameter_files.h"
#include "twips.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMoveEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QWheelEvent>

#include <array>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kClientWidth = 6660;   // twips
constexpr int kClientHeight = 7650;  // twips
constexpr int kRowPitch = 480;
constexpr int kCaptionLeft = 360;
constexpr int kCaptionHeight = 240;
constexpr int kValueWidth = 705;
constexpr int kValueHeight = 360;
constexpr int kSliderLeft = 4440;
constexpr int kSliderWidth = 1100;
constexpr int kSliderHeight = 375;

struct RowDesign {
    const char* captionName;
    const char* caption;
    const char* valueName;
    const char* sliderName;
    double GameParameters::*field;
    int minimum;
    int maximum;
    int largeStep;
    int valueLeft;  // twips
};

// In the order of the parameters file; the last two rows are hidden during a game.
constexpr std::array<RowDesign, GameParameters::kCount> kRows{{
    {"Label1", "Taxa de Juros % / período =", "ta", "tata", &GameParameters::taxa, 0, 10, 10, 3720},
    {"Label2", "Custo aéreo $ / trajeto =", "ae", "aeae", &GameParameters::aereo, 0, 20, 5, 3735},
    {"Label3", "Custo rodoviário $ / trajeto =", "ro", "roro", &GameParameters::rodo, 0, 20, 5,
     3735},
    {"Label4", "Custo ferroviário $ / trajeto =", "fe", "fefe", &GameParameters::ferro, 0, 20, 1,
     3735},
    {"Label5", "Custo hidroviário $ / trajeto =", "hi", "hihi", &GameParameters::hidro, 0, 20, 1,
     3735},
    {"Label6", "Custo fixo $ / trajeto =", "fi", "fifi", &GameParameters::fixo, 0, 30, 5, 3720},
    {"Label13", "Custo da falta $ / unidade =", "fa", "fafa", &GameParameters::falta, 0, 200, 5,
     3735},
    {"Label7", "Preço do produto $ / unidade =", "pr", "prpr", &GameParameters::preco, 0, 200, 50,
     3735},
    {"Label8", "Tendência  % / período =", "te", "tete", &GameParameters::tend, -5, 5, 1, 3735},
    {"Label12", "Probab. crise demanda  %=", "cr", "crcr", &GameParameters::crise, 0, 100, 5, 3735},
    {"Label10", "Probab. crise aérea  %=", "cra", "cracra", &GameParameters::cria, 0, 100, 5, 3735},
    {"Label14", "Probab. crise rodoviária  %=", "crr", "crrcrr", &GameParameters::crir, 0, 100, 5,
     3735},
    {"Label17", "Probab. crise ferroviária  %=", "crf", "crfcrf", &GameParameters::crif, 0, 100, 5,
     3735},
    {"Label19", "Probab. crise hidroviária  %=", "crh", "crhcrh", &GameParameters::crih, 0, 100, 5,
     3735},
    {"Label16", "no. de operadores (um) =", "op", "opop", &GameParameters::totoper, 1, 99, 5, 3735},
    {"Label9", "no. de rodadas (um) =", "rs", "noro", &GameParameters::rods, 2, 99, 5, 3735},
}};

// Keyboard focus after OK: the sliders in this order, by row index.
constexpr std::array<int, GameParameters::kCount> kTabOrder{0,  1,  2, 3, 4,  5,  7,  8,
                                                            14, 15, 9, 6, 10, 11, 12, 13};

// The value a slider shows for a field: whole and within the slider's range. Only a parameters
// file edited by hand holds anything else.
int SliderValue(double field, const RowDesign& design) {
    if (std::isnan(field)) return design.minimum;
    const double whole = std::round(field);
    if (whole < design.minimum) return design.minimum;
    if (whole > design.maximum) return design.maximum;
    return static_cast<int>(whole);
}

// Whether a slider shows the field as it stands once rounded to a whole number.
bool SliderTakes(double field, const RowDesign& design) {
    const double whole = std::round(field);
    return whole >= design.minimum && whole <= design.maximum;  // false for NaN
}

// A new game starts from the parameters saved in the working folder, so that values tuned for a
// course come back every lecture: when the file reads whole and the sliders can show every one
// of its sixteen values. Otherwise it starts from the setup defaults.
GameParameters SetupValues(ParameterFiles& files) {
    GameParameters saved;
    if (!files.LoadParameters(saved)) {
        const auto values = saved.Values();
        bool shown = true;
        for (std::size_t i = 0; i < kRows.size(); ++i) {
            shown = shown && SliderTakes(values[i], kRows[i]);
        }
        if (shown) return saved;
    }
    return GameParameters::SetupDefaults();
}

// A scroll bar whose wheel moves the value by one small step a notch, as its arrow buttons do; a
// scroll bar's own wheel moves by as many steps as the desktop scrolls lines (3, as a rule).
class ParameterSlider final : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void wheelEvent(QWheelEvent* event) override {
        constexpr int kNotch = 120;  // eighths of a degree
        // Up, or right on a sideways wheel, raises the value, as on Qt's own sliders.
        const QPoint angle = event->angleDelta();
        int delta = angle.y() != 0 ? angle.y() : -angle.x();
        if (event->inverted()) delta = -delta;
        // A finer wheel or a touchpad sends parts of a notch: they add up to whole steps.
        if ((pending_ < 0 && delta > 0) || (pending_ > 0 && delta < 0)) pending_ = 0;
        pending_ += delta;
        const int steps = pending_ / kNotch;
        pending_ -= steps * kNotch;
        for (int i = 0; i < std::abs(steps); ++i) {
            triggerAction(steps > 0 ? SliderSingleStepAdd : SliderSingleStepSub);
        }
        event->accept();
    }

private:
    int pending_ = 0;
};

}  // namespace

ParametersDialog::ParametersDialog(GameParameters& parameters, ParameterFiles& files,
                                   QWidget* parent)
    // A title bar with a close button only: a fixed border (its size is fixed below) and no
    // button to minimize or maximize it. (Qt adds the system menu hint to a window with a
    // button.)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      parameters_(parameters),
      files_(files) {
    setObjectName(QStringLiteral("Dialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("TarVok parâmetros - KDRV - ") + QLatin1String(kWebAddress));

    const TwipScale scale(*this);

    const QFont captionFont = SansSerifFont(9.75, true);
    const QFont valueFont = SansSerifFont(12, true);
    QPalette valuePalette = palette();
    valuePalette.setColor(QPalette::Window, QColor(255, 255, 255));
    valuePalette.setColor(QPalette::WindowText, QColor(0, 0, 0));

    rows_.reserve(kRows.size());
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        const RowDesign& design = kRows[i];
        const int top = static_cast<int>(i) * kRowPitch;

        auto* caption = new QLabel(QString::fromUtf8(design.caption), this);
        caption->setObjectName(QLatin1String(design.captionName));
        caption->setFont(captionFont);
        caption->setGeometry(scale.X(kCaptionLeft), scale.Y(top), caption->sizeHint().width(),
                             scale.Y(kCaptionHeight));

        auto* value = new QLabel(this);
        value->setObjectName(QLatin1String(design.valueName));
        value->setFont(valueFont);
        value->setFrameShape(QFrame::Box);
        value->setFrameShadow(QFrame::Plain);
        value->setLineWidth(1);
        value->setAutoFillBackground(true);
        value->setPalette(valuePalette);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setGeometry(scale.X(design.valueLeft), scale.Y(top), scale.X(kValueWidth),
                           scale.Y(kValueHeight));

        // A scroll bar, for its arrow buttons: they step by 1, a click in the track by the
        // row's large step.
        auto* slider = new ParameterSlider(Qt::Horizontal, this);
        slider->setObjectName(QLatin1String(design.sliderName));
        // Scroll bars take no focus of their own accord; these are reached with Tab and
        // stepped with the arrow keys.
        slider->setFocusPolicy(Qt::StrongFocus);
        // A slider has no menu of its own; a scroll bar's would move it in ways of its own.
        slider->setContextMenuPolicy(Qt::NoContextMenu);
        // Right, Up, PageUp and the wheel raise the value, as on a slider; a scroll bar's own
        // keys would run the other way.
        slider->setInvertedControls(false);
        slider->setRange(design.minimum, design.maximum);
        slider->setSingleStep(1);
        slider->setPageStep(design.largeStep);
        // A dragged thumb changes the value, and so the label, only when it is let go.
        slider->setTracking(false);
        slider->setGeometry(scale.X(kSliderLeft), scale.Y(top), scale.X(kSliderWidth),
                            scale.Y(kSliderHeight));
        connect(slider, &QScrollBar::valueChanged, value,
                [value](int v) { value->setText(QString::fromStdString(IntegerText(v))); });

        rows_.push_back({caption, value, slider});
    }

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("OKButton"));
    ok_->setFont(SansSerifFont(13.5, true));
    ok_->setGeometry(scale.X(5880), scale.Y(7200), scale.X(735), scale.Y(375));
    connect(ok_, &QPushButton::clicked, this, &ParametersDialog::Confirm);

    QWidget* previous = ok_;
    for (int index : kTabOrder) {
        QWidget* next = rows_[static_cast<std::size_t>(index)].slider;
        setTabOrder(previous, next);
        previous = next;
    }

    if (parameters_.opcao == 1) {
        // During a game the number of operators and of rounds cannot change.
        for (const Row* row : {&rows_[15], &rows_[14]}) {
            row->slider->hide();
            row->value->hide();
            row->caption->hide();
        }
    } else {
        const GameParameters start = SetupValues(files_);
        for (const RowDesign& design : kRows) {
            parameters_.*design.field = SliderValue(start.*design.field, design);
        }
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i].slider->setValue(SliderValue(parameters_.*kRows[i].field, kRows[i]));
        // A slider already at the value announces no change, so every label is written here.
        rows_[i].value->setText(QString::fromStdString(IntegerText(rows_[i].slider->value())));
    }

    setFixedSize(scale.X(kClientWidth), scale.Y(kClientHeight));
    CentreOnScreen();
    ok_->setFocus();
}

void ParametersDialog::reject() {}

void ParametersDialog::closeEvent(QCloseEvent* event) {
    event->accept();
    if (event->spontaneous()) emit Dismissed();
}

void ParametersDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (centring_ == Centring::NotShown) {
        CentreOnScreen();
        // Under a window manager the frame comes later, with a move.
        centring_ = frameGeometry() == geometry() ? Centring::AwaitingFrame : Centring::Done;
    }
}

void ParametersDialog::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    if (centring_ == Centring::AwaitingFrame && frameGeometry() != geometry()) {
        centring_ = Centring::Done;
        CentreOnScreen();
    }
}

void ParametersDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        // Not from inside the window system's own state change: restore once it is done. A
        // dialog minimized along with its main window comes back with it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
                if (!isMinimized() || (owner && owner->isMinimized())) return;
                showNormal();
                raise();
                activateWindow();
            },
            Qt::QueuedConnection);
    }
}

void ParametersDialog::CentreOnScreen() {
    const QScreen* screen =
        parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->geometry().center());
    move(frame.topLeft());
}

void ParametersDialog::Confirm() {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        parameters_.*kRows[i].field = NumberFromText(rows_[i].value->text().toStdString());
    }
    const Fault fault = files_.SaveParameters(parameters_);
    emit Confirmed(fault ? QString::fromStdString(*fault) : QString());
    setResult(QDialog::Accepted);
    close();
}
